/*
 * Serves the snapshots to a list view as rows whose texts are built on first read and then kept.
 * The snapshots, the id lookup and the row cache share one index and are replaced together in a
 * model reset. The selection is kept as an id, and its row is looked up again whenever the id or
 * the list changes.
 */
#include "SnapshotListModel.h"

#include "Services/DateTimeFieldsFormatter.h"

namespace halvet {

SnapshotListModel::SnapshotListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

SnapshotListModel::Row SnapshotListModel::rowOf(const ResticSnapshot &snapshot, AppLanguage language)
{
    Row row;
    row.id = snapshot.id;
    row.timeText =
        DateTimeFieldsFormatter::format(snapshot.time, DateTimeFieldsFormatter::Fields::monthDayTime, language);
    row.shortID = snapshot.shortID;
    // Both the summary and its count may be missing; then the text stays empty. A count of 1234
    // gives "1234 files" in English.
    if (snapshot.summary && snapshot.summary->totalFilesProcessed) {
        row.filesText = QString::number(*snapshot.summary->totalFilesProcessed) + QLatin1Char(' ')
            + localized(language, QStringLiteral("个文件"), QStringLiteral("files"));
    }
    return row;
}

void SnapshotListModel::setSnapshots(const QList<ResticSnapshot> &snapshots, AppLanguage language)
{
    if (language == m_language && snapshots == m_snapshots)
        return;
    beginResetModel();
    m_snapshots = snapshots;
    m_language = language;
    m_rowOfID.clear();
    m_rowOfID.reserve(m_snapshots.size());
    // If an id occurs twice, the later row replaces the earlier one in the lookup.
    for (qsizetype index = 0; index < m_snapshots.size(); ++index)
        m_rowOfID.insert(m_snapshots[index].id, int(index));
    m_rows.assign(size_t(m_snapshots.size()), std::nullopt);
    // The selected id outlives the reset: one not listed before gets its row as soon as a list
    // contains it.
    m_selectedRow = rowOfID(m_selectedID);
    endResetModel();
}

void SnapshotListModel::setSelectedID(const std::optional<QString> &id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    const int before = m_selectedRow;
    m_selectedRow = rowOfID(id);
    // Moving from row 2 to row 5 updates just those two; -1 stands for no row and is skipped.
    for (const int row : {before, m_selectedRow}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {SelectedRole});
    }
}

int SnapshotListModel::rowOfID(const std::optional<QString> &id) const
{
    return id ? m_rowOfID.value(*id, -1) : -1;
}

const SnapshotListModel::Row &SnapshotListModel::rowAt(int index) const
{
    // Fills the cache from a const read. The index is not checked here, so callers must pass a
    // listed row, as data() does.
    std::optional<Row> &row = m_rows[size_t(index)];
    if (!row)
        row = rowOf(m_snapshots[index], m_language);
    return *row;
}

int SnapshotListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_snapshots.size());
}

QVariant SnapshotListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_snapshots.size())
        return {};
    switch (role) {
    case SnapshotIDRole:
        return m_snapshots[index.row()].id;
    case TimeTextRole:
        return rowAt(index.row()).timeText;
    case ShortIDRole:
        return m_snapshots[index.row()].shortID;
    case FilesTextRole:
        return rowAt(index.row()).filesText;
    case SelectedRole:
        return index.row() == m_selectedRow;
    default:
        return {};
    }
}

QHash<int, QByteArray> SnapshotListModel::roleNames() const
{
    return {
        {SnapshotIDRole, "snapshotID"},
        {TimeTextRole, "timeText"},
        {ShortIDRole, "shortID"},
        {FilesTextRole, "filesText"},
        {SelectedRole, "selected"},
    };
}

} // namespace halvet
