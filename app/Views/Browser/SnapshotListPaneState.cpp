#include "SnapshotListPaneState.h"

#include "Services/DateTimeFieldsFormatter.h"

#include <tuple>

namespace halvet {

namespace {

// What the list reads of the inputs.
auto readOf(const SnapshotBrowserInputs &inputs)
{
    return std::tie(inputs.snapshots, inputs.selectedSnapshotID, inputs.language);
}

} // namespace

SnapshotListPaneState::SnapshotListPaneState(QObject *parent)
    : QObject(parent)
{
}

void SnapshotListPaneState::setInputs(SnapshotBrowserInputs inputs)
{
    const bool same = readOf(inputs) == readOf(m_inputs);
    m_inputs = std::move(inputs);
    if (!same)
        emit changed();
}

QList<SnapshotListPaneState::Row> SnapshotListPaneState::rowsOf(const SnapshotBrowserInputs &inputs)
{
    QList<Row> rows;
    rows.reserve(inputs.snapshots.size());
    for (const ResticSnapshot &snapshot : inputs.snapshots) {
        Row row;
        row.id = snapshot.id;
        row.timeText = DateTimeFieldsFormatter::format(snapshot.time, DateTimeFieldsFormatter::Fields::monthDayTime,
                                                       inputs.language);
        row.shortID = snapshot.shortID;
        if (snapshot.summary && snapshot.summary->totalFilesProcessed) {
            row.filesText = QString::number(*snapshot.summary->totalFilesProcessed) + QLatin1Char(' ')
                + localized(inputs.language, QStringLiteral("个文件"), QStringLiteral("files"));
        }
        row.selected = inputs.selectedSnapshotID == snapshot.id;
        rows.append(row);
    }
    return rows;
}

QString SnapshotListPaneState::titleText() const
{
    return localized(m_inputs.language, QStringLiteral("快照时间线"), QStringLiteral("Snapshots"));
}

QVariantList SnapshotListPaneState::rowMaps() const
{
    QVariantList maps;
    for (const Row &row : rowsOf(m_inputs)) {
        maps.append(QVariantMap{{QStringLiteral("id"), row.id},
                                {QStringLiteral("timeText"), row.timeText},
                                {QStringLiteral("shortID"), row.shortID},
                                {QStringLiteral("filesText"), row.filesText},
                                {QStringLiteral("selected"), row.selected}});
    }
    return maps;
}

int SnapshotListPaneState::selectedIndex() const
{
    for (qsizetype i = 0; i < m_inputs.snapshots.size(); ++i) {
        if (m_inputs.selectedSnapshotID == m_inputs.snapshots[i].id)
            return int(i);
    }
    return -1;
}

void SnapshotListPaneState::pick(const QString &snapshotID)
{
    if (snapshotID.isEmpty() || m_inputs.selectedSnapshotID == snapshotID)
        return;
    for (const ResticSnapshot &snapshot : m_inputs.snapshots) {
        if (snapshot.id == snapshotID) {
            if (m_actions.selectSnapshot)
                m_actions.selectSnapshot(snapshot);
            return;
        }
    }
}

void SnapshotListPaneState::refresh()
{
    if (m_actions.refreshSnapshots)
        m_actions.refreshSnapshots();
}

} // namespace halvet
