// Following the workspace file: reloads, pruning of per-item state, secrets completeness, the
// sidebar selection, location status, the engine's details and a few small operations.
#include "BackupWorkbenchViewModel.h"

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

void BackupWorkbenchViewModel::pruneStaleStateDictionaries(const PersistedWorkspaceState &state)
{
    const QSet<QUuid> planIDs = WorkspaceModel::planIDsOf(state);
    const QSet<QUuid> locationIDs = WorkspaceModel::locationIDsOf(state);

    setLastBackupErrorByPlanID(onlyKeys(m_lastBackupErrorByPlanID, planIDs));
    setLastBackupWarningByPlanID(onlyKeys(m_lastBackupWarningByPlanID, planIDs));
    setRuntimeDeferralByPlanID(onlyKeys(m_runtimeDeferralByPlanID, planIDs));
    m_lastScheduledBackupFailureByPlanID = onlyKeys(m_lastScheduledBackupFailureByPlanID, planIDs);

    m_workspace->forgetRemovedLocations(locationIDs);
    setLastRetentionSummaryByRepoID(onlyKeys(m_lastRetentionSummaryByRepoID, locationIDs));
    m_lastAutoCheckAttemptByRepoID = onlyKeys(m_lastAutoCheckAttemptByRepoID, locationIDs);

    m_activity->forgetRemovedLocations(locationIDs);
    if (m_restoreRepositoryID && !locationIDs.contains(*m_restoreRepositoryID))
        setRestoreRepositoryID(std::nullopt);
}

void BackupWorkbenchViewModel::reconcileSidebarSelection()
{
    if (m_sidebarSelection) {
        const bool exists = m_sidebarSelection->isPlan() ? m_workspace->planWithID(m_sidebarSelection->id()).has_value()
                                                         : m_workspace->locationWithID(m_sidebarSelection->id()).has_value();
        if (exists)
            return;
    }
    if (!m_workspace->workspaceState().plans.isEmpty())
        setSidebarSelection(SidebarSelection::plan(m_workspace->workspaceState().plans.constFirst().id));
    else if (!m_workspace->workspaceState().repositories.isEmpty())
        setSidebarSelection(SidebarSelection::location(m_workspace->workspaceState().repositories.constFirst().id));
    else
        setSidebarSelection(std::nullopt);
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
        const QString description = ActivityFeed::describeError(failure);
        setEngineLoadError(SecretRedactor::redactPatterns(description, {}));
        appendLog(ActivityLogEntry::Level::error, QStringLiteral("内置引擎校验失败：") + description,
                  QStringLiteral("Binary verification failed: ") + description);
    }
    co_await refreshCacheSize();
}

} // namespace halvet
