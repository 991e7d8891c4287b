// Start-up, the system's state, and the wake and drive events.
#include "BackupWorkbenchViewModel.h"
#include "SchedulerLoop.h"
#include "ActivityFeed.h"

#include "Platform/LogindSleepMonitor.h"
#include "Platform/MountInfoWatcher.h"
#include "Services/DiagnosticLogStore.h"
#include "Services/SystemGuarding.h"
#include "Services/UserNotificationService.h"

#include <utility>

namespace halvet {

// Brings the program up in a fixed order: activity log, system state, workspace, observers and
// scheduler, then onboarding and a first evaluation of the plans.
AsyncTask<> BackupWorkbenchViewModel::bootstrap()
{
    if (m_hasBootstrapped)
        co_return;
    // Set before the first co_await, so a second call made while loading is still under way
    // returns at once.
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
    // The workspace is loaded before the observers and the timer exist; otherwise an early event
    // would be evaluated against an empty list of plans.
    co_await m_workspace->reloadWorkspace();
    setupWorkspaceObservers();
    m_schedulerLoop->startSchedulerLoop();
    // Both conditions are needed: someone who already has a location is not sent through
    // onboarding, even if it was never marked as completed.
    if (!m_workspace->workspaceState().onboardingCompleted && m_workspace->workspaceState().repositories.isEmpty()
        && m_navigation->surface() != WorkspaceSurface::onboarding) {
        m_navigation->showSurface(WorkspaceSurface::onboarding);
    }
    if (m_settings->notifyOnFailure() || m_settings->notifyOnSuccess())
        askForNotificationPermissionOnce();
    // Passes true, as the wake handler below does, because time spent not running can leave
    // backups overdue just as sleep can.
    co_await m_schedulerLoop->evaluateDueSchedules(true);
}

void BackupWorkbenchViewModel::askForNotificationPermissionOnce()
{
    // The desktop's notification service asks the user nothing: asking comes down to marking
    // that it was done, once per run and only for an installed program.
    if (!m_dependencies.runsFromApplicationBundle.value_or(false) || m_notificationService->hasRequestedAuthorization())
        return;
    m_notificationService->setHasRequestedAuthorization(true);
}

// The kernel's list of mounts as seen by this process, unless the dependencies name another file.
QString BackupWorkbenchViewModel::mountInfoPath() const
{
    return m_dependencies.mountInfoPath.value_or(QStringLiteral("/proc/self/mountinfo"));
}

// Connects the wake and mount events. The sleep monitor's pointer stands for both observers: a
// second call stops there, as duplicates would handle every event twice. Both have this object as
// their Qt parent and are deleted with it.
void BackupWorkbenchViewModel::setupWorkspaceObservers()
{
    if (m_sleepMonitor)
        return;
    m_sleepMonitor = new LogindSleepMonitor(m_dependencies.systemBus.value_or(QDBusConnection::systemBus()), this);
    connect(m_sleepMonitor, &LogindSleepMonitor::resumedFromSleep, this, [this] {
        m_systemStatus->refreshSystemSnapshot();
        appendLog(ActivityLogEntry::Level::info, QStringLiteral("检测到电脑从休眠唤醒，正在检查错过的备份计划…"),
                  QStringLiteral("Computer woke from sleep; checking overdue backup schedules…"));
        m_schedulerLoop->evaluateDueSchedules(true).detach();
    });
    m_mountWatcher = new MountInfoWatcher(mountInfoPath(), this);
    connect(m_mountWatcher, &MountInfoWatcher::volumeMounted, this,
            [this](const QString &mountPoint) {
                // Announced before the detached work begins, so listeners need not wait for it.
                emit mountTableChanged();
                m_schedulerLoop->handleVolumeMounted(mountPoint).detach();
            });
    connect(m_mountWatcher, &MountInfoWatcher::volumeUnmounted, this, [this] {
        emit mountTableChanged();
        // A removed drive makes no backup due, so only availability is read again and no plans are
        // evaluated.
        m_workspace->refreshVolumeAvailability().detach();
    });
}

} // namespace halvet
