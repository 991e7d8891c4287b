#include "Coordinator/CoordinatorOperationLog.h"
#include "Coordinator/InProcessCoordinatorService_Core.h"

#include "Coordinator/BackupRunOptions.h"
#include "Coordinator/CoordinatorError.h"

// Backup plans' records: saving and deleting a plan, and the switches of plans and locations.

namespace halvet {

PersistedWorkspaceState InProcessCoordinatorService::saveBackupPlan(const BackupPlan &plan)
{
    const CoordinatorOperationLog operationLog("saveBackupPlan", plan.id);
    // A plan whose every backup restic would refuse is not stored. Where its links lead is read
    // outside the lock.
    QStringList repositoryFolders;
    {
        std::lock_guard lock(m_core->mutex);
        repositoryFolders = RepositoryProfile::localFolders(m_core->profileStore->load().repositories);
    }
    coordinator::requireRulesResticTakes(plan, BackupRunOptions::sourcesOf(plan), repositoryFolders);
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();

    // A paused entry means something only for one of the plan's own destinations; entries for
    // locations the plan no longer uses are dropped, the others keep their order.
    BackupPlan cleaned = plan;
    cleaned.pausedDestinationIDs.clear();
    for (const QUuid &paused : plan.pausedDestinationIDs) {
        if (plan.destinationIDs.contains(paused))
            cleaned.pausedDestinationIDs.append(paused);
    }

    if (BackupPlan *stored = coordinator::firstWithID(workspace.plans, cleaned.id)) {
        // The caller's copy of the plan may predate its last run: the newer time of the two stays.
        if (stored->lastRunAt && (!cleaned.lastRunAt || *cleaned.lastRunAt < *stored->lastRunAt))
            cleaned.lastRunAt = stored->lastRunAt;
        *stored = cleaned;
    } else
        workspace.plans.append(cleaned);
    m_core->profileStore->save(workspace);
    return workspace;
}

PersistedWorkspaceState InProcessCoordinatorService::setWorkspaceSwitch(WorkspaceSwitch which, const QUuid &recordID,
                                                                         bool on)
{
    const CoordinatorOperationLog operationLog("setWorkspaceSwitch", recordID);
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();
    if (which == WorkspaceSwitch::planEnabled) {
        BackupPlan *plan = coordinator::firstWithID(workspace.plans, recordID);
        if (!plan)
            throw CoordinatorError::planNotFound(recordID);
        plan->isEnabled = on;
    } else {
        RepositoryProfile *location = coordinator::firstWithID(workspace.repositories, recordID);
        if (!location)
            throw CoordinatorError::repositoryNotFound(recordID);
        if (which == WorkspaceSwitch::autoBackupOnMount)
            location->autoBackupOnMount = on;
        else
            location->autoCheckEnabled = on;
    }
    m_core->profileStore->save(workspace);
    return workspace;
}

PersistedWorkspaceState InProcessCoordinatorService::deleteBackupPlan(const QUuid &id)
{
    const CoordinatorOperationLog operationLog("deleteBackupPlan", id);
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();
    workspace.plans.removeIf([&](const BackupPlan &plan) { return plan.id == id; });
    m_core->profileStore->save(workspace);
    return workspace;
}

} // namespace halvet
