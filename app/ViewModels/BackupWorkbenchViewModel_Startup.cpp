// Start-up, the system's state, and the wake and drive events.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "SchedulerLoop.h"
#include "ActivityFeed.h"

#include "Platform/LogindSleepMonitor.h"
#include "Platform/MountInfoWatcher.h"
#include "Platform/MountTable.h"
#include "Services/DiagnosticLogStore.h"
#include "Services/PlanScheduler.h"
#include "Services/SystemGuarding.h"
#include "Services/UserNotificationService.h"

#include <utility>

namespace halvet {

AsyncTask<> BackupWorkbenchViewModel::bootstrap()
{
    if (m_hasBootstrapped)
        co_return;
    m_hasBootstrapped = true;

    if (m_activity->activityLog().isEmpty()) {
        QList<DiagnosticLogRecord> records;
        try {
            const auto loadRecords = [store = m_diagnosticLogStore](std::stop_token) {
                return store->loadRecordsForReport(false, int(ActivityFeed::maximumLength));
            };
            records = co_await onWorker(loadRecords);
        } catch (...) {
            // an unreadable log starts the activity log empty
        }
        // Lines logged while the file was read stay in front.
        m_activity->seed(records);
    }

    m_systemStatus->refreshSystemSnapshot();
    co_await m_systemStatus->loadEngineInfo();
    co_await reloadWorkspace();
    setupWorkspaceObservers();
    startSchedulerLoop();
    if (!m_workspaceState.onboardingCompleted && m_workspaceState.repositories.isEmpty()
        && m_navigation->surface() != WorkspaceSurface::onboarding) {
        m_navigation->showSurface(WorkspaceSurface::onboarding);
    }
    if (m_settings->notifyOnFailure() || m_settings->notifyOnSuccess())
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

AsyncTask<> BackupWorkbenchViewModel::refreshVolumeAvailability()
{
    const QList<RepositoryProfile> locations = m_workspaceState.repositories;
    m_volumeKeys = volumeKeysOf(locations);
    const int reading = ++m_volumeReadingsStarted;
    const auto read = [readAbsent = absentVolumeReader(), locations](std::stop_token) { return readAbsent(locations); };
    QSet<QUuid> absent;
    try {
        absent = co_await onWorker(read);
    } catch (...) {
        co_return; // nothing new to go on
    }
    adoptVolumeReading(reading, absent);
}

bool BackupWorkbenchViewModel::adoptVolumeReading(int reading, const QSet<QUuid> &absent)
{
    if (reading <= m_volumeReadingTaken)
        return false;
    m_volumeReadingTaken = reading;
    if (absent != m_absentVolumeIDs) {
        m_absentVolumeIDs = absent;
        m_systemStatus->drivesChanged();
    }
    return true;
}

std::function<QSet<QUuid>(const QList<RepositoryProfile> &)> BackupWorkbenchViewModel::absentVolumeReader() const
{
    return [isAvailable = m_dependencies.volumeAvailability, mountInfo = mountInfoPath()](
               const QList<RepositoryProfile> &locations) {
        std::optional<MountTable> mounts;
        const auto isMountPoint = [&](const QString &folder) {
            if (!mounts)
                mounts = MountTable::fromFile(mountInfo);
            return mounts->isMountPoint(folder);
        };
        QSet<QUuid> absent;
        for (const RepositoryProfile &location : locations) {
            if (!(isAvailable ? isAvailable(location) : location.isVolumeAvailable(isMountPoint)))
                absent.insert(location.id);
        }
        return absent;
    };
}

QList<std::pair<QUuid, RepositoryBackend>> BackupWorkbenchViewModel::volumeKeysOf(const QList<RepositoryProfile> &locations)
{
    QList<std::pair<QUuid, RepositoryBackend>> keys;
    for (const RepositoryProfile &location : locations)
        keys.append({location.id, location.backend});
    return keys;
}

QString BackupWorkbenchViewModel::mountInfoPath() const
{
    return m_dependencies.mountInfoPath.value_or(QStringLiteral("/proc/self/mountinfo"));
}

void BackupWorkbenchViewModel::setupWorkspaceObservers()
{
    if (m_sleepMonitor)
        return;
    m_sleepMonitor = new LogindSleepMonitor(m_dependencies.systemBus.value_or(QDBusConnection::systemBus()), this);
    connect(m_sleepMonitor, &LogindSleepMonitor::resumedFromSleep, this, [this] {
        m_systemStatus->refreshSystemSnapshot();
        appendLog(ActivityLogEntry::Level::info, QStringLiteral("检测到电脑从休眠唤醒，正在检查错过的备份计划…"),
                  QStringLiteral("Computer woke from sleep; checking overdue backup schedules…"));
        evaluateDueSchedules(true).detach();
    });
    m_mountWatcher = new MountInfoWatcher(mountInfoPath(), this);
    connect(m_mountWatcher, &MountInfoWatcher::volumeMounted, this,
            [this](const QString &mountPoint) { handleVolumeMounted(mountPoint).detach(); });
    connect(m_mountWatcher, &MountInfoWatcher::volumeUnmounted, this, [this] {
        emit mountTableChanged();
        refreshVolumeAvailability().detach();
    });
    // Queued: the work that ended finishes its own bookkeeping first.
    for (auto signal : {&Self::isBackingUpChanged, &Self::isCheckingIntegrityChanged,
                        &Self::isApplyingRetentionPruneChanged})
        connect(this, signal, this, &Self::startBackupsOfWaitingMounts, Qt::QueuedConnection);
}

AsyncTask<> BackupWorkbenchViewModel::handleVolumeMounted(QString mountPoint)
{
    emit mountTableChanged();
    co_await refreshVolumeAvailability();
    m_systemStatus->refreshSystemSnapshot();
    startBackupForMountedVolume(mountPoint, false);
}

void BackupWorkbenchViewModel::startBackupForMountedVolume(const QString &mountPoint, bool waited)
{
    if (m_schedulerLoop->isPaused())
        return;
    const QList<QUuid> planIDs = m_schedulerLoop->m_scheduler->plansTriggeredByMount(mountPoint, m_workspaceState,
                                                                     m_systemStatus->systemSnapshot());
    if (planIDs.isEmpty())
        return;
    // A backup would be refused now: the drive's plans get their turn when the running work
    // ends. A manual plan has no other turn, and the scheduler's only at its next tick.
    if (m_isBackingUp || m_isCheckingIntegrity || m_isApplyingRetentionPrune) {
        if (m_schedulerLoop->m_mountsWaitingForIdle.contains(mountPoint))
            return;
        m_schedulerLoop->m_mountsWaitingForIdle.append(mountPoint);
        if (!waited) {
            appendLog(ActivityLogEntry::Level::info,
                      QStringLiteral("已检测到移动硬盘接入 (") + mountPoint
                          + QStringLiteral(")，当前任务结束后将自动触发增量备份。"),
                      QStringLiteral("External drive mounted (") + mountPoint
                          + QStringLiteral("); the auto-backup starts when the running task ends."));
        }
        return;
    }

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
            appendLog(ActivityLogEntry::Level::info,
                      QStringLiteral("已检测到移动硬盘接入 (") + mountPoint + QStringLiteral(")，自动触发增量备份。"),
                      QStringLiteral("External drive mounted (") + mountPoint
                          + QStringLiteral("); starting auto-backup."));
            return;
        }
    }
}

void BackupWorkbenchViewModel::startBackupsOfWaitingMounts()
{
    if (m_schedulerLoop->m_mountsWaitingForIdle.isEmpty() || m_isBackingUp || m_isCheckingIntegrity || m_isApplyingRetentionPrune)
        return;
    const QStringList waiting = std::exchange(m_schedulerLoop->m_mountsWaitingForIdle, {});
    m_systemStatus->refreshSystemSnapshot();
    // The first drive's backup makes the others wait again, for it.
    for (const QString &mountPoint : waiting)
        startBackupForMountedVolume(mountPoint, true);
}

} // namespace halvet
