/*
 * Keeps the snapshot list's row model in step with the screen's inputs and turns a picked row's id
 * back into the snapshot that the callback expects.
 */
#include "SnapshotListPaneState.h"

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
    , m_rows(new SnapshotListModel(this))
{
}

void SnapshotListPaneState::setInputs(SnapshotBrowserInputs inputs)
{
    const bool same = readOf(inputs) == readOf(m_inputs);
    m_inputs = std::move(inputs);
    // The list goes in before the selection, so a snapshot that arrives already selected is found
    // in the new rows. Both precede the signal below, because selectedIndex is read from the row
    // model.
    m_rows->setSnapshots(m_inputs.snapshots, m_inputs.language);
    m_rows->setSelectedID(m_inputs.selectedSnapshotID);
    if (!same)
        emit changed();
}

QString SnapshotListPaneState::titleText() const
{
    return localized(m_inputs.language, QStringLiteral("快照时间线"), QStringLiteral("Snapshots"));
}

void SnapshotListPaneState::pick(const QString &snapshotID)
{
    // With nothing selected the comparison is false, so a first pick goes through.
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
