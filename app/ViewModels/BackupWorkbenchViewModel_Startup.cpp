// Start-up, the system's state, and the wake and drive events.
#include "BackupWorkbenchViewModel.h"
#include "WorkbenchSettingKeys.h"

#include "Platform/LogindSleepMonitor.h"
#include "Platform/MountInfoWatcher.h"
#include "Services/DiagnosticLogStore.h"
#include "Services/PlanScheduler.h"
#include "Services/SystemGuarding.h"
#include "Services/UserNotificationService.h"

namespace halvet {

namespace {

constexpr int kSeededActivityLogEntries = 200;

} // namespace

AsyncTask<> BackupWorkbenchViewModel::bootstrap()
{
    if (m_hasBootstrapped)
        co_return;
    m_hasBootstrapped = true;

    if (m_activityLog.isEmpty()) {
        QList<DiagnosticLogRecord> records;
        try {
            const auto loadRecords = [store = m_diagnosticLogStore.get()](std::stop_token) {
                return store->loadRecordsForReport(false, kSeededActivityLogEntries);
            };
            records = co_await onWorker(loadRecords);
        } catch (...) {
            // an unreadable log starts the activity log empty
        }
        // Lines logged while the file was read stay in front.
        QList<ActivityLogEntry> log = m_activityLog;
        QSet<QUuid> shown;
        for (const ActivityLogEntry &entry : std::as_const(log))
            shown.insert(entry.id());
        for (const DiagnosticLogRecord &record : std::as_const(records)) {
            if (log.size() >= kSeededActivityLogEntries)
                break;
            if (!shown.contains(record.id))
                log.append(ActivityLogEntry::fromRecord(record));
        }
        if (!records.isEmpty())
            setActivityLog(log);
    }

    refreshSystemSnapshot();
    co_await loadEngineInfo();
    co_await reloadWorkspace();
    setupWorkspaceObservers();
    startSchedulerLoop();
    if (!m_workspaceState.onboardingCompleted && m_workspaceState.repositories.isEmpty()
        && m_surface != WorkspaceSurface::onboarding) {
        setSurface(WorkspaceSurface::onboarding);
    }
    if (m_notifyOnFailure || m_notifyOnSuccess)
        askForNotificationPermissionOnce();
    co_await evaluateDueSchedules(true);
}

void BackupWorkbenchViewModel::askForNotificationPermissionOnce()
{
    // The desktop's notification service asks the user nothing: asking comes down to marking
    // that it was done, once per run and only for an installed program.
    if (!m_dependencies.runsFromApplicationBundle.value_or(false) || m_notificationService->hasRequestedAuthorization())
        return;
    m_notificationService->setHasRequestedAuthorization(true);
}

void BackupWorkbenchViewModel::refreshSystemSnapshot()
{
    const SystemEnvironmentSnapshot snapshot = m_systemGuard->currentSnapshot();
    QSet<QUuid> availableVolumes;
    for (const RepositoryProfile &location : m_workspaceState.repositories) {
        if (isVolumeAvailable(location))
            availableVolumes.insert(location.id);
    }
    // The views that show drives redraw when the system state or a drive changed, not on every
    // refresh: the file-access guide refreshes every second.
    const bool changed = snapshot != m_systemSnapshot || availableVolumes != m_availableVolumeIDs;
    m_availableVolumeIDs = availableVolumes;
    setSystemSnapshot(snapshot);
    if (snapshot.hasFullDiskAccess && !m_dismissedFDABannerPlanIDs.isEmpty()) {
        setDismissedFDABannerPlanIDs({});
        removeSetting(WorkbenchSettingKeys::dismissedFDABannerPlanIDs());
    }
    setLaunchAtLoginEnabled(m_loginItemManager.isEnabled());
    if (changed || !m_hasRefreshedSystemSnapshot)
        setMountRefreshGeneration(m_mountRefreshGeneration + 1);
    m_hasRefreshedSystemSnapshot = true;
}

void BackupWorkbenchViewModel::setupWorkspaceObservers()
{
    if (m_sleepMonitor)
        return;
    m_sleepMonitor = new LogindSleepMonitor(m_dependencies.systemBus.value_or(QDBusConnection::systemBus()), this);
    connect(m_sleepMonitor, &LogindSleepMonitor::resumedFromSleep, this, [this] {
        refreshSystemSnapshot();
        appendLog(ActivityLogEntry::Level::info,
                  text(QStringLiteral("检测到 Linux 从休眠唤醒，正在检查错过的备份计划…"),
                       QStringLiteral("Linux woke from sleep; checking overdue backup schedules…")));
        evaluateDueSchedules(true).detach();
    });
    m_mountWatcher = new MountInfoWatcher(m_dependencies.mountInfoPath.value_or(QStringLiteral("/proc/self/mountinfo")),
                                          this);
    connect(m_mountWatcher, &MountInfoWatcher::volumeMounted, this,
            [this](const QString &mountPoint) { handleVolumeMounted(mountPoint); });
    connect(m_mountWatcher, &MountInfoWatcher::volumeUnmounted, this, [this] { refreshSystemSnapshot(); });
}

void BackupWorkbenchViewModel::handleVolumeMounted(const std::optional<QString> &path)
{
    refreshSystemSnapshot();
    if (!path || m_isBackingUp || (m_schedulerPausedUntil && *m_schedulerPausedUntil > now()))
        return;

    const QList<QUuid> planIDs = m_scheduler->plansTriggeredByMount(*path, m_workspaceState, m_systemSnapshot);
    for (const QUuid &planID : planIDs) {
        const std::optional<BackupPlan> plan = planWithID(planID);
        if (!plan)
            continue;
        const QList<QUuid> destinations = activeDestinationIDs(*plan);
        const bool anyReachable = std::any_of(destinations.cbegin(), destinations.cend(), [this](const QUuid &id) {
            const std::optional<RepositoryProfile> location = locationWithID(id);
            return location && isReachableDestination(*location);
        });
        if (!anyReachable)
            continue;
        if (startBackup(planID, false)) {
            appendLog(
                ActivityLogEntry::Level::info,
                text(QStringLiteral("已检测到移动硬盘接入 (") + *path + QStringLiteral(")，自动触发增量备份。"),
                     QStringLiteral("External drive mounted (") + *path + QStringLiteral("); starting auto-backup.")));
            return;
        }
    }
}

} // namespace halvet
