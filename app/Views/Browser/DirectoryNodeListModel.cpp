#include "DirectoryNodeListModel.h"

#include "Services/ByteCountFormatter.h"

#include <QPointer>

namespace halvet {

DirectoryNodeListModel::Row DirectoryNodeListModel::rowOf(const ResticNode &node, AppLanguage language)
{
    Row row;
    row.name = node.name;
    row.path = node.path;
    row.isFolder = node.isDirectory();
    row.canPreview = node.isFile();
    if (!row.isFolder && node.size)
        row.sizeText = ByteCountFormatter::fileStyle(*node.size, language);
    return row;
}

DirectoryNodeListModel::DirectoryNodeListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

DirectoryNodeListModel::~DirectoryNodeListModel()
{
    m_workers.stopAll();
}

void DirectoryNodeListModel::setNodes(const QList<ResticNode> &nodes, AppLanguage language)
{
    if (m_hasRequest && language == m_requestedLanguage
        && (nodes.isSharedWith(m_requestedNodes) || (nodes.isEmpty() && m_requestedNodes.isEmpty())))
        return;
    m_hasRequest = true;
    m_requestedNodes = nodes;
    m_requestedLanguage = language;
    const quint64 generation = ++m_generation;
    // No rows to build: the rows shown go at once (they may belong to a snapshot no longer browsed).
    if (nodes.isEmpty()) {
        showRows(generation, {}, {});
        return;
    }
    // The language is resolved here: the worker does not read the system's preferences.
    const AppLanguage resolvedLanguage =
        resolved(language) == ResolvedLanguage::en ? AppLanguage::en : AppLanguage::zhHans;
    QPointer<DirectoryNodeListModel> guard(this);
    m_workers.start([guard, generation, nodes, resolvedLanguage](std::stop_token stop) {
        std::vector<Row> rows;
        rows.reserve(size_t(nodes.size()));
        for (const ResticNode &node : nodes) {
            if (stop.stop_requested())
                return;
            rows.push_back(rowOf(node, resolvedLanguage));
        }
        WorkerThreads::post(guard, [generation, nodes, rows = std::move(rows)](DirectoryNodeListModel &model) mutable {
            model.showRows(generation, nodes, std::move(rows));
        });
    });
}

void DirectoryNodeListModel::showRows(quint64 generation, QList<ResticNode> nodes, std::vector<Row> rows)
{
    if (generation != m_generation)
        return;
    beginResetModel();
    m_shownNodes = std::move(nodes);
    m_rows.swap(rows);
    endResetModel();
    findSelectedRow();
    emit rowsReady();
}

void DirectoryNodeListModel::findSelectedRow()
{
    const int row = m_selectedPath ? indexOfPath(*m_selectedPath) : -1;
    if (row == m_selectedRow)
        return;
    m_selectedRow = row;
    emit selectedRowChanged();
}

void DirectoryNodeListModel::setCheckedPaths(const QSet<QString> &paths)
{
    if (paths == m_checkedPaths)
        return;
    m_checkedPaths = paths;
    notifyRole(CheckedRole);
}

void DirectoryNodeListModel::setSelectedPath(const std::optional<QString> &path)
{
    if (path == m_selectedPath)
        return;
    m_selectedPath = path;
    notifyRole(SelectedRole);
    findSelectedRow();
}

void DirectoryNodeListModel::notifyRole(int role)
{
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {role});
}

std::optional<ResticNode> DirectoryNodeListModel::nodeAt(int row) const
{
    if (row < 0 || row >= m_shownNodes.size())
        return std::nullopt;
    return m_shownNodes[row];
}

int DirectoryNodeListModel::indexOfPath(const QString &path) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].path == path)
            return int(i);
    }
    return -1;
}

int DirectoryNodeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DirectoryNodeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_rows.size())
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case NameRole:
        return row.name;
    case PathRole:
        return row.path;
    case IsFolderRole:
        return row.isFolder;
    case CanPreviewRole:
        return row.canPreview;
    case SizeTextRole:
        return row.sizeText;
    case CheckedRole:
        return m_checkedPaths.contains(row.path);
    case SelectedRole:
        return m_selectedPath == row.path;
    default:
        return {};
    }
}

QHash<int, QByteArray> DirectoryNodeListModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {PathRole, "path"},
        {IsFolderRole, "isFolder"},
        {CanPreviewRole, "canPreview"},
        {SizeTextRole, "sizeText"},
        {CheckedRole, "ticked"},
        {SelectedRole, "isSelected"},
    };
}

} // namespace halvet
