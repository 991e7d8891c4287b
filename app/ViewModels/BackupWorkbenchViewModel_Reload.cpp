// Following the workspace file: reloads, pruning of per-item state, secrets completeness, the
// sidebar selection, location status and a few small operations.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "SchedulerLoop.h"

namespace halvet {

namespace {

template <typename V>
QHash<QUuid, V> onlyKeys(const QHash<QUuid, V> &map, const QSet<QUuid> &keys)
{
    QHash<QUuid, V> kept;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (keys.contains(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

} // namespace

AsyncTask<> BackupWorkbenchViewModel::reloadWorkspace()
{
    // The locations' drives are read with them, so that the workspace shows with its drives
    // from the start.
    const auto load = [coordinator = m_coordinator, readAbsent = absentVolumeReader()](std::stop_token) {
        PersistedWorkspaceState state = coordinator->loadWorkspaceState();
        QSet<QUuid> absent = readAbsent(state.repositories);
        return std::pair{std::move(state), std::move(absent)};
    };
    const int reading = ++m_volumeReadingsStarted;
    const auto loaded = co_await onWorkerReportingFailure(load);
    if (!loaded)
        co_return;
    const auto &[state, absent] = *loaded;
    if (adoptVolumeReading(reading, absent))
        m_volumeKeys = volumeKeysOf(state.repositories);
    co_await adoptWorkspace(state);
}

AsyncTask<> BackupWorkbenchViewModel::adoptWorkspace(PersistedWorkspaceState state)
{
    setWorkspaceState(state);
    pruneStaleStateDictionaries(state);
    co_await refreshCredentialCompleteness();
    reconcileSidebarSelection();
}

AsyncTask<PersistedWorkspaceState> BackupWorkbenchViewModel::loadWorkspaceState()
{
    const auto load = [coordinator = m_coordinator](std::stop_token) { return coordinator->loadWorkspaceState(); };
    co_return co_await onWorker(load);
}

void BackupWorkbenchViewModel::pruneStaleStateDictionaries(const PersistedWorkspaceState &state)
{
    const QSet<QUuid> planIDs = planIDsOf(state);
    const QSet<QUuid> locationIDs = locationIDsOf(state);

    m_backups->forgetRemovedPlans(planIDs);
    m_schedulerLoop->forgetRemovedRecords(planIDs, locationIDs);

    setRuntimeConnectionErrorByRepoID(onlyKeys(m_runtimeConnectionErrorByRepoID, locationIDs));
    setCredentialCompletenessByRepoID(onlyKeys(m_credentialCompletenessByRepoID, locationIDs));
    setLastRetentionSummaryByRepoID(onlyKeys(m_lastRetentionSummaryByRepoID, locationIDs));

    if (m_missingCredentialsErrorRepoID && !locationIDs.contains(*m_missingCredentialsErrorRepoID))
        setMissingCredentialsErrorRepoID(std::nullopt);
    if (m_lockedRepositoryID && !locationIDs.contains(*m_lockedRepositoryID)) {
        setLockedRepositoryID(std::nullopt);
        setIsRepositoryLockedError(false);
    }
    if (m_restoreRepositoryID && !locationIDs.contains(*m_restoreRepositoryID))
        setRestoreRepositoryID(std::nullopt);
}

AsyncTask<> BackupWorkbenchViewModel::refreshCredentialCompleteness()
{
    QHash<QUuid, bool> completeness;
    try {
        const auto loadCompleteness = [coordinator = m_coordinator](std::stop_token) {
            return coordinator->loadRepositoryCredentialCompleteness();
        };
        completeness = co_await onWorker(loadCompleteness);
    } catch (...) {
        co_return; // the coordinator answers every location; nothing to go on otherwise
    }
    setCredentialCompletenessByRepoID(completeness);
    if (m_missingCredentialsErrorRepoID && completeness.value(*m_missingCredentialsErrorRepoID, false))
        setMissingCredentialsErrorRepoID(std::nullopt);
}

void BackupWorkbenchViewModel::reconcileSidebarSelection()
{
    if (const std::optional<SidebarSelection> &selection = m_navigation->sidebarSelection()) {
        const bool exists = selection->isPlan() ? planWithID(selection->id()).has_value()
                                                : locationWithID(selection->id()).has_value();
        if (exists)
            return;
    }
    if (!m_workspaceState.plans.isEmpty())
        m_navigation->moveSidebarSelection(SidebarSelection::plan(m_workspaceState.plans.constFirst().id));
    else if (!m_workspaceState.repositories.isEmpty())
        m_navigation->moveSidebarSelection(SidebarSelection::location(m_workspaceState.repositories.constFirst().id));
    else
        m_navigation->moveSidebarSelection(std::nullopt);
}

LocationConnectionStatus BackupWorkbenchViewModel::connectionStatus(const RepositoryProfile &location) const
{
    if (!isVolumeAvailable(location))
        return LocationConnectionStatus::unmounted();
    if (!m_credentialCompletenessByRepoID.value(location.id, true))
        return LocationConnectionStatus::credentialsIncomplete();
    const QString runtimeError = m_runtimeConnectionErrorByRepoID.value(location.id);
    if (!runtimeError.isEmpty())
        return LocationConnectionStatus::connectionError(runtimeError);
    if (location.lastCheckHealthy)
        return LocationConnectionStatus::connected();
    return LocationConnectionStatus::connectionError(
        text(QStringLiteral("最近一次数据完整性校验未通过"), QStringLiteral("Last integrity check failed")));
}

} // namespace halvet
