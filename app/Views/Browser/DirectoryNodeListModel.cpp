/*
 * Offers the nodes of a directory to a view as rows, built on a worker and inserted in pieces, so
 * that a long listing does not cost one frame all its delegates. setNodes() takes the rows from a
 * small store or has them built, showRows() swaps them in, and insertNextRows() adds the rest
 * until finishRows() reports them. m_rowCount is what the view has been told and may be less than
 * the rows held, so lookups stop at it. A generation counter keeps late results of older requests
 * off the screen.
 */
#include "DirectoryNodeListModel.h"

#include "Services/ByteCountFormatter.h"

#include <QPointer>

#include <algorithm>

namespace halvet {

namespace {

// A screenful of rows comes in pieces, each a few delegates' work for the frame after it; the
// rest (out of sight) at once.
constexpr int kPieceRows = 6;
constexpr int kScreenfulRows = 30;
// The lists whose rows are kept.
constexpr qsizetype kKeptLists = 2;

} // namespace

DirectoryNodeListModel::Row DirectoryNodeListModel::rowOf(const ResticNode &node, AppLanguage language)
{
    Row row;
    row.name = node.name;
    row.path = node.path;
    row.isFolder = node.isDirectory();
    row.canPreview = node.isFile();
    // The size text stays empty for folders and for nodes without a known size.
    if (!row.isFolder && node.size)
        row.sizeText = ByteCountFormatter::fileStyle(*node.size, language);
    return row;
}

DirectoryNodeListModel::DirectoryNodeListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_pieceTimer(new QTimer(this))
{
    m_pieceTimer->setSingleShot(true);
    m_pieceTimer->setTimerType(Qt::PreciseTimer);
    // About one frame at 60 Hz. If frameLaidOut() comes first, it inserts the piece itself and
    // insertNextRows() stops the timer.
    m_pieceTimer->setInterval(16);
    connect(m_pieceTimer, &QTimer::timeout, this, &DirectoryNodeListModel::insertNextRows);
}

DirectoryNodeListModel::~DirectoryNodeListModel()
{
    m_workers.stopAll();
}

void DirectoryNodeListModel::setNodes(const QList<ResticNode> &nodes, AppLanguage language)
{
    // Compares storage, not content, which is cheap for long lists; an equal list with storage of
    // its own is built again. Two empty lists need the extra test because they may share no
    // storage.
    if (m_hasRequest && language == m_requestedLanguage
        && (nodes.isSharedWith(m_requestedNodes) || (nodes.isEmpty() && m_requestedNodes.isEmpty())))
        return;
    m_hasRequest = true;
    m_requestedNodes = nodes;
    m_requestedLanguage = language;
    const quint64 generation = ++m_generation;
    // No rows to build: the rows shown go at once (they may belong to a snapshot no longer browsed).
    if (nodes.isEmpty()) {
        showRows(generation, {}, std::make_shared<const std::vector<Row>>());
        return;
    }
    // The language is resolved here: the worker does not read the system's preferences.
    const AppLanguage resolvedLanguage =
        resolved(language) == ResolvedLanguage::en ? AppLanguage::en : AppLanguage::zhHans;
    // A hit needs the same storage and the same resolved language, since the size texts are
    // written in that language.
    for (const BuiltRows &built : std::as_const(m_builtRows)) {
        if (built.language == resolvedLanguage && built.nodes.isSharedWith(nodes)) {
            showRows(generation, nodes, built.rows);
            return;
        }
    }
    QPointer<DirectoryNodeListModel> guard(this);
    m_workers.start([guard, generation, nodes, resolvedLanguage](std::stop_token stop) {
        std::vector<Row> rows;
        rows.reserve(size_t(nodes.size()));
        for (const ResticNode &node : nodes) {
            if (stop.stop_requested())
                return;
            rows.push_back(rowOf(node, resolvedLanguage));
        }
        Rows built = std::make_shared<const std::vector<Row>>(std::move(rows));
        WorkerThreads::post(guard, [generation, nodes, resolvedLanguage, built = std::move(built)](DirectoryNodeListModel &model) {
            // A result that comes too late for display is stored all the same; showRows() then
            // turns it away by its generation. The oldest entry goes first: after lists A, B and
            // C, A is dropped.
            model.m_builtRows.append({nodes, resolvedLanguage, built});
            if (model.m_builtRows.size() > kKeptLists)
                model.m_builtRows.removeFirst();
            model.showRows(generation, nodes, built);
        });
    });
}

void DirectoryNodeListModel::showRows(quint64 generation, QList<ResticNode> nodes, Rows rows)
{
    if (generation != m_generation)
        return;
    m_pieceTimer->stop();
    // May be only part of the previous list, if its pieces were still coming.
    const int oldCount = m_rowCount;
    const int newCount = int(rows->size());
    if (newCount <= oldCount) {
        // The view has all the delegates it needs: no row is inserted.
        if (newCount == 0) {
            beginResetModel();
            m_shownNodes.clear();
            m_rows = std::move(rows);
            m_rowCount = 0;
            endResetModel();
        } else {
            // From 40 rows to 25, rows 25 to 39 are removed while the old data is still in place,
            // then the data is swapped and rows 0 to 24 are announced as changed.
            if (newCount < oldCount) {
                beginRemoveRows({}, newCount, oldCount - 1);
                m_rowCount = newCount;
                endRemoveRows();
            }
            m_shownNodes = std::move(nodes);
            m_rows = std::move(rows);
            emit dataChanged(index(0), index(newCount - 1));
            emit listReplaced();
        }
        finishRows();
        return;
    }
    m_shownNodes = std::move(nodes);
    m_rows = std::move(rows);
    if (oldCount == 0) {
        // Into an empty list, the first piece comes in a reset, as a whole list would.
        beginResetModel();
        m_rowCount = std::min(newCount, kPieceRows);
        endResetModel();
        if (m_rowCount < newCount)
            m_pieceTimer->start();
        else
            finishRows();
        return;
    }
    // From 4 rows to 50, the 4 known rows are announced with their new content, and the others
    // follow as insertions starting at row 4.
    emit dataChanged(index(0), index(oldCount - 1));
    emit listReplaced();
    insertNextRows();
}

void DirectoryNodeListModel::frameLaidOut()
{
    if (m_pieceTimer->isActive())
        insertNextRows();
}

void DirectoryNodeListModel::insertNextRows()
{
    m_pieceTimer->stop();
    const int total = int(m_rows->size());
    if (m_rowCount >= total)
        return;
    // With 100 rows the count goes 6, 12, 18, 24, 30 and then straight to 100.
    const int last = m_rowCount < kScreenfulRows ? std::min(total, m_rowCount + kPieceRows) : total;
    beginInsertRows({}, m_rowCount, last - 1);
    m_rowCount = last;
    endInsertRows();
    if (m_rowCount < total) {
        // The view makes the delegates of the piece when it lays out its next frame.
        m_pieceTimer->start();
        return;
    }
    finishRows();
}

void DirectoryNodeListModel::finishRows()
{
    m_readyNodes = m_shownNodes;
    // Done before rowsReady(), so that listeners find the selected row already matched to the new
    // list.
    findSelectedRow();
    emit rowsReady();
}

void DirectoryNodeListModel::findSelectedRow()
{
    // Finds only rows already inserted; for one in a later piece the result is -1 until
    // finishRows() searches again.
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
    // Names the one role that changed, so the view need not read the others again. An empty list
    // has no valid index range to announce.
    if (m_rowCount > 0)
        emit dataChanged(index(0), index(m_rowCount - 1), {role});
}

std::optional<ResticNode> DirectoryNodeListModel::nodeAt(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return std::nullopt;
    return m_shownNodes[row];
}

int DirectoryNodeListModel::indexOfPath(const QString &path) const
{
    // Walks the rows in order, so the first of two equal paths wins.
    for (int i = 0; i < m_rowCount; ++i) {
        if ((*m_rows)[size_t(i)].path == path)
            return int(i);
    }
    return -1;
}

int DirectoryNodeListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : m_rowCount;
}

QVariant DirectoryNodeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rowCount)
        return {};
    const Row &row = (*m_rows)[size_t(index.row())];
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
        // With nothing selected the optional is empty and equals no path, so no row reports itself
        // as selected.
        return m_selectedPath == row.path;
    default:
        return {};
    }
}

QHash<int, QByteArray> DirectoryNodeListModel::roleNames() const
{
    // Delegates use these names; CheckedRole and SelectedRole appear there as "ticked" and
    // "isSelected".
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
