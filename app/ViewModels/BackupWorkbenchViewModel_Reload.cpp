// Following the workspace file: reloads, pruning of per-item state, secrets completeness, the
// sidebar selection, location status, the engine's details and a few small operations.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "SchedulerLoop.h"

#include "Security/SecretRedactor.h"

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
    if (m_sidebarSelection) {
        const bool exists = m_sidebarSelection->isPlan() ? planWithID(m_sidebarSelection->id()).has_value()
                                                         : locationWithID(m_sidebarSelection->id()).has_value();
        if (exists)
            return;
    }
    if (!m_workspaceState.plans.isEmpty())
        setSidebarSelection(SidebarSelection::plan(m_workspaceState.plans.constFirst().id));
    else if (!m_workspaceState.repositories.isEmpty())
        setSidebarSelection(SidebarSelection::location(m_workspaceState.repositories.constFirst().id));
    else
        setSidebarSelection(std::nullopt);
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

AsyncTask<> BackupWorkbenchViewModel::loadEngineInfo()
{
    std::optional<EngineBinaryInfo> info;
    std::exception_ptr failure;
    try {
        const auto loadInfo = [coordinator = m_coordinator](std::stop_token stopToken) {
            return coordinator->loadEngineInfo(stopToken);
        };
        info = co_await onWorker(loadInfo);
    } catch (...) {
        failure = std::current_exception();
    }
    if (info) {
        setBinaryInfo(info);
        setEngineLoadError(std::nullopt);
        if (info->matchesRecordedSHA256() == false) {
            // The executable is not the one installed: no "verified" for it.
            appendLog(ActivityLogEntry::Level::error,
                      QStringLiteral("内置引擎校验失败：SHA-256 与安装时记录的校验和不一致"),
                      QStringLiteral("Binary verification failed: its SHA-256 differs from the checksum "
                                     "recorded at installation"));
            co_await refreshCacheSize();
            co_return;
        }
        const QString details = info->version + QStringLiteral(" (") + info->architectures.join(QStringLiteral(" + "))
            + QStringLiteral(")");
        appendLog(ActivityLogEntry::Level::success, QStringLiteral("已完成内置引擎校验：restic v") + details,
                  QStringLiteral("Verified restic v") + details);
    } else {
        const QString description = describeError(failure);
        setEngineLoadError(SecretRedactor::redactPatterns(description, {}));
        appendLog(ActivityLogEntry::Level::error, QStringLiteral("内置引擎校验失败：") + description,
                  QStringLiteral("Binary verification failed: ") + description);
    }
    co_await refreshCacheSize();
}

} // namespace halvet
