// Following the workspace file: reloads, pruning of per-item state, secrets completeness, the
// sidebar selection, location status and a few small operations.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "MaintenanceModel.h"
#include "SnapshotBrowserModel.h"
#include "SchedulerLoop.h"

namespace halvet {

// Passes the state to each model that keeps entries per plan or location, so that entries of
// removed items are dropped. Plans and scheduler records are judged by the whole state, the others
// by the set of location IDs alone.
void BackupWorkbenchViewModel::pruneStaleStateDictionaries(const PersistedWorkspaceState &state)
{
    const QSet<QUuid> locationIDs = WorkspaceModel::locationIDsOf(state);
    m_backups->forgetRemovedPlans(state);
    m_schedulerLoop->forgetRemovedRecords(state);
    m_workspace->forgetRemovedLocations(locationIDs);
    m_maintenance->forgetRemovedLocations(locationIDs);

    m_activity->forgetRemovedLocations(locationIDs);
    m_browser->forgetRemovedLocations(locationIDs);
}

// Keeps a selection whose item still exists. Otherwise, and also when nothing was selected, it
// takes the first plan, then the first location, then none. With no plans and two locations, a
// deleted plan's selection moves to the first location.
void BackupWorkbenchViewModel::reconcileSidebarSelection()
{
    if (const std::optional<SidebarSelection> &selection = m_navigation->sidebarSelection()) {
        const bool exists = selection->isPlan() ? m_workspace->planWithID(selection->id()).has_value()
                                                : m_workspace->locationWithID(selection->id()).has_value();
        if (exists)
            return;
    }
    if (!m_workspace->workspaceState().plans.isEmpty())
        m_navigation->moveSidebarSelection(SidebarSelection::plan(m_workspace->workspaceState().plans.constFirst().id));
    else if (!m_workspace->workspaceState().repositories.isEmpty())
        m_navigation->moveSidebarSelection(SidebarSelection::location(m_workspace->workspaceState().repositories.constFirst().id));
    else
        m_navigation->moveSidebarSelection(std::nullopt);
}

} // namespace halvet
