// The scheduler loop, the evaluation of due plans, background maintenance and the pause of
// automatic work.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "SchedulerLoop.h"

#include "Platform/BootTimeTimer.h"
#include "Services/PlanScheduler.h"
#include "Services/UserNotificationService.h"

#include <vector>

namespace halvet {

namespace {

// 15 minutes, counted from a plan's last failed scheduled backup.
constexpr qint64 kFailureBackOffSeconds = 900;
constexpr int kStaleThresholdDays = 3;
constexpr int kCheckIntervalDays = 14;
// 6 hours, as 6 × 3600 seconds, between automatic check attempts on one location.
constexpr qint64 kCheckAttemptSpacingSeconds = 21600;

} // namespace

// May be called again: the old handle is cancelled and replaced, while the timer is reused and its
// period starts over.
void BackupWorkbenchViewModel::startSchedulerLoop()
{
    if (m_schedulerLoop->m_schedulerTimerTask)
        m_schedulerLoop->m_schedulerTimerTask->cancel();
    m_schedulerLoop->setSchedulerTimerTask(TaskHandle::make());
    // Created and connected once only. A second connection would run the tick twice for each
    // timeout.
    if (!m_schedulerLoop->m_schedulerTimer) {
        // Counts through suspend: a machine that slept past the period evaluates on waking.
        m_schedulerLoop->m_schedulerTimer = new BootTimeTimer(this);
        connect(m_schedulerLoop->m_schedulerTimer, &BootTimeTimer::timeout, this, [this] { runSchedulerTick().detach(); });
    }
    m_schedulerLoop->m_schedulerTimer->start(m_dependencies.schedulerPeriod);
}

// Does one evaluation and then arms the timer again, so timer ticks do not overlap however long a
// check takes.
AsyncTask<> BackupWorkbenchViewModel::runSchedulerTick()
{
    // The next sleep begins only when this evaluation has ended.
    m_schedulerLoop->m_schedulerTimer->stop();
    // Remembered across the await below, to notice whether the loop was restarted in the meantime.
    const TaskHandlePtr loop = m_schedulerLoop->m_schedulerTimerTask;
    if (!loop || loop->isCancelled())
        co_return;
    co_await evaluateDueSchedules(false);
    // After a restart the handles differ, and startSchedulerLoop has already armed the timer; a
    // cancelled loop must stay stopped.
    if (loop == m_schedulerLoop->m_schedulerTimerTask && !loop->isCancelled())
        m_schedulerLoop->m_schedulerTimer->start(m_dependencies.schedulerPeriod);
}

// Records which due plans are held back, starts at most one backup and turns to maintenance only
// if none started.
AsyncTask<> BackupWorkbenchViewModel::evaluateDueSchedules(bool isWakeCatchUp)
{
    // No second backup is started beside a running one. The maintenance step still sends its
    // notice about stale plans, then stops at its own busy test.
    if (m_isBackingUp) {
        co_await evaluateMaintenanceTasks();
        co_return;
    }
    m_systemStatus->refreshSystemSnapshot();
    const QHash<QUuid, bool> completeness = m_credentialCompletenessByRepoID;
    const auto reachable = [this, completeness](const RepositoryProfile &location) {
        // A location without an entry counts as complete, so only one known to lack credentials is
        // ruled out.
        return isVolumeAvailable(location) && completeness.value(location.id, true);
    };
    // One reading of the clock serves both the due plans and the back-off below.
    const QDateTime current = now();
    const QList<PlanScheduling::DuePlan> due = m_schedulerLoop->m_scheduler->duePlans(m_workspaceState, current, m_systemStatus->systemSnapshot(),
                                                                     isWakeCatchUp, reachable);

    // Built anew and set even when nothing is due, so that a plan which is allowed again or no
    // longer due loses its old reason.
    QHash<QUuid, GuardDecision> deferrals;
    for (const PlanScheduling::DuePlan &plan : due) {
        if (plan.decision.kind != GuardDecision::Kind::allow)
            deferrals.insert(plan.planID, plan.decision);
    }
    m_schedulerLoop->setRuntimeDeferralByPlanID(deferrals);
    if (due.isEmpty()) {
        co_await evaluateMaintenanceTasks();
        co_return;
    }

    // At most one plan starts; a plan that is held back, backed off or refused lets the next
    // due plan have its turn.
    for (const PlanScheduling::DuePlan &plan : due) {
        if (plan.decision.kind != GuardDecision::Kind::allow)
            continue;
        const auto failedAt = m_schedulerLoop->m_lastScheduledBackupFailureByPlanID.constFind(plan.planID);
        // A failure 600 seconds ago skips the plan; from 900 seconds on it may start again. A plan
        // with no recorded failure passes.
        if (failedAt != m_schedulerLoop->m_lastScheduledBackupFailureByPlanID.cend()
            && failedAt->secsTo(current) < kFailureBackOffSeconds) {
            continue;
        }
        if (startBackup(plan.planID, false))
            co_return;
    }
    co_await evaluateMaintenanceTasks();
}

// Sends the notice about stale plans, then runs at most one integrity check. The notice comes
// before the busy test and so goes out during a backup too.
AsyncTask<> BackupWorkbenchViewModel::evaluateMaintenanceTasks()
{
    if (m_settings->notifyOnFailure()) {
        const QList<BackupPlan> stale = m_schedulerLoop->m_scheduler->stalePlans(m_workspaceState, now(), kStaleThresholdDays);
        m_notificationService->notifyStalePlansIfNeeded(std::vector<BackupPlan>(stale.cbegin(), stale.cend()),
                                                        m_settings->appLanguage(), now());
    }
    // Integrity checks wait until no backup, check or prune is running.
    if (m_isBackingUp || m_isCheckingIntegrity || m_isApplyingRetentionPrune)
        co_return;

    const QHash<QUuid, bool> completeness = m_credentialCompletenessByRepoID;
    const auto reachable = [this, completeness](const RepositoryProfile &location) {
        return isVolumeAvailable(location) && completeness.value(location.id, true);
    };
    const QDateTime current = now();
    const QList<QUuid> due = m_schedulerLoop->m_scheduler->dueIntegrityChecks(m_workspaceState, current, kCheckIntervalDays,
                                                             m_systemStatus->systemSnapshot(), reachable);
    for (const QUuid &locationID : due) {
        // An attempt 2 hours ago, 7200 seconds, is below the spacing, so the next due location
        // gets its turn.
        const auto attempted = m_schedulerLoop->m_lastAutoCheckAttemptByRepoID.constFind(locationID);
        if (attempted != m_schedulerLoop->m_lastAutoCheckAttemptByRepoID.cend()
            && attempted->secsTo(current) < kCheckAttemptSpacingSeconds) {
            continue;
        }
        // Recorded before the check, so a location that fails is tried again 6 hours later at
        // the earliest.
        m_schedulerLoop->m_lastAutoCheckAttemptByRepoID.insert(locationID, current);
        appendLog(ActivityLogEntry::Level::info, QStringLiteral("正在后台执行定期抽样数据校验 (5%)…"),
                  QStringLiteral("Running scheduled background integrity check (5% data subset)…"));
        // Awaited, and followed by a return: other due locations wait for a later evaluation.
        // Called from the scheduler tick, this also holds back the next tick until the check has
        // ended.
        co_await runIntegrityCheck(locationID, QStringLiteral("5%"));
        co_return;
    }
}

} // namespace halvet
