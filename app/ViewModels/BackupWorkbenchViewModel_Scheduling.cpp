// The scheduler loop, the evaluation of due plans, background maintenance and the pause of
// automatic work.
#include "BackupWorkbenchViewModel.h"

#include "Platform/BootTimeTimer.h"
#include "Services/PlanScheduler.h"
#include "Services/UserNotificationService.h"

#include <vector>

namespace halvet {

namespace {

constexpr qint64 kFailureBackOffSeconds = 900;
constexpr int kStaleThresholdDays = 3;
constexpr int kCheckIntervalDays = 14;
constexpr qint64 kCheckAttemptSpacingSeconds = 21600;
constexpr qint64 kMorningFallbackSeconds = 28800;
constexpr int kQuickPauseMinutes = 1440;

} // namespace

void BackupWorkbenchViewModel::startSchedulerLoop()
{
    if (m_schedulerTimerTask)
        m_schedulerTimerTask->cancel();
    setSchedulerTimerTask(TaskHandle::make());
    if (!m_schedulerTimer) {
        // Counts through suspend: a machine that slept past the period evaluates on waking.
        m_schedulerTimer = new BootTimeTimer(this);
        connect(m_schedulerTimer, &BootTimeTimer::timeout, this, [this] { runSchedulerTick().detach(); });
    }
    m_schedulerTimer->start(m_dependencies.schedulerPeriod);
}

AsyncTask<> BackupWorkbenchViewModel::runSchedulerTick()
{
    // The next sleep begins only when this evaluation has ended.
    m_schedulerTimer->stop();
    const TaskHandlePtr loop = m_schedulerTimerTask;
    if (!loop || loop->isCancelled())
        co_return;
    co_await evaluateDueSchedules(false);
    if (loop == m_schedulerTimerTask && !loop->isCancelled())
        m_schedulerTimer->start(m_dependencies.schedulerPeriod);
}

AsyncTask<> BackupWorkbenchViewModel::evaluateDueSchedules(bool isWakeCatchUp)
{
    if (m_gate->isRunning(OperationGate::Operation::backup)) {
        co_await evaluateMaintenanceTasks();
        co_return;
    }
    m_systemStatus->refreshSystemSnapshot();
    const QHash<QUuid, bool> completeness = m_workspace->credentialCompletenessByRepoID();
    const auto reachable = [this, completeness](const RepositoryProfile &location) {
        return m_workspace->isVolumeAvailable(location) && completeness.value(location.id, true);
    };
    const QDateTime current = now();
    const QList<PlanScheduling::DuePlan> due = m_scheduler->duePlans(m_workspace->workspaceState(), current, m_systemStatus->systemSnapshot(),
                                                                     isWakeCatchUp, reachable);

    QHash<QUuid, GuardDecision> deferrals;
    for (const PlanScheduling::DuePlan &plan : due) {
        if (plan.decision.kind != GuardDecision::Kind::allow)
            deferrals.insert(plan.planID, plan.decision);
    }
    setRuntimeDeferralByPlanID(deferrals);
    if (due.isEmpty()) {
        co_await evaluateMaintenanceTasks();
        co_return;
    }

    // At most one plan starts; a plan that is held back, backed off or refused lets the next
    // due plan have its turn.
    for (const PlanScheduling::DuePlan &plan : due) {
        if (plan.decision.kind != GuardDecision::Kind::allow)
            continue;
        const auto failedAt = m_lastScheduledBackupFailureByPlanID.constFind(plan.planID);
        if (failedAt != m_lastScheduledBackupFailureByPlanID.cend()
            && failedAt->secsTo(current) < kFailureBackOffSeconds) {
            continue;
        }
        if (startBackup(plan.planID, false))
            co_return;
    }
    co_await evaluateMaintenanceTasks();
}

AsyncTask<> BackupWorkbenchViewModel::evaluateMaintenanceTasks()
{
    if (m_settings->notifyOnFailure()) {
        const QList<BackupPlan> stale = m_scheduler->stalePlans(m_workspace->workspaceState(), now(), kStaleThresholdDays);
        m_notificationService->notifyStalePlansIfNeeded(std::vector<BackupPlan>(stale.cbegin(), stale.cend()),
                                                        m_settings->appLanguage(), now());
    }
    if (m_gate->isBackupOrMaintenanceRunning())
        co_return;

    const QHash<QUuid, bool> completeness = m_workspace->credentialCompletenessByRepoID();
    const auto reachable = [this, completeness](const RepositoryProfile &location) {
        return m_workspace->isVolumeAvailable(location) && completeness.value(location.id, true);
    };
    const QDateTime current = now();
    const QList<QUuid> due = m_scheduler->dueIntegrityChecks(m_workspace->workspaceState(), current, kCheckIntervalDays,
                                                             m_systemStatus->systemSnapshot(), reachable);
    for (const QUuid &locationID : due) {
        const auto attempted = m_lastAutoCheckAttemptByRepoID.constFind(locationID);
        if (attempted != m_lastAutoCheckAttemptByRepoID.cend()
            && attempted->secsTo(current) < kCheckAttemptSpacingSeconds) {
            continue;
        }
        // Recorded before the check, so a location that fails is tried again 6 hours later at
        // the earliest.
        m_lastAutoCheckAttemptByRepoID.insert(locationID, current);
        appendLog(ActivityLogEntry::Level::info, QStringLiteral("正在后台执行定期抽样数据校验 (5%)…"),
                  QStringLiteral("Running scheduled background integrity check (5% data subset)…"));
        co_await runIntegrityCheck(locationID, QStringLiteral("5%"));
        co_return;
    }
}

void BackupWorkbenchViewModel::setPauseDuration(std::optional<int> minutes)
{
    if (!minutes) {
        setSchedulerPausedUntil(std::nullopt);
        m_scheduler->setPausedUntil(std::nullopt);
        appendLog(ActivityLogEntry::Level::info, QStringLiteral("已恢复自动备份调度。"),
                  QStringLiteral("Scheduled backups resumed."));
        return;
    }
    const QDateTime end = now().addSecs(qint64(*minutes) * 60);
    setSchedulerPausedUntil(end);
    m_scheduler->setPausedUntil(end);
    const QString count = QString::number(*minutes);
    appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已暂停自动调度 ") + count + QStringLiteral(" 分钟。"),
              QStringLiteral("Scheduled backups paused for ") + count + QStringLiteral(" minutes."));
}

void BackupWorkbenchViewModel::pauseUntilMorning8AM()
{
    // 08:00 on the local calendar, today or (once that has passed) the next day; a calendar day
    // later stays 08:00 also across a change of daylight-saving time.
    const QDateTime current = now();
    const QTimeZone zone = m_clock->timeZone();
    const QDate today = current.toTimeZone(zone).date();
    QDateTime end(today, QTime(8, 0), zone);
    if (!end.isValid()) {
        end = current.addSecs(kMorningFallbackSeconds);
    } else if (end <= current) {
        const QDateTime tomorrow(today.addDays(1), QTime(8, 0), zone);
        end = tomorrow.isValid() ? tomorrow : current.addSecs(kMorningFallbackSeconds);
    }
    setSchedulerPausedUntil(end);
    m_scheduler->setPausedUntil(end);
    appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已暂停自动调度至明早 08:00。"),
              QStringLiteral("Scheduled backups paused until 08:00."));
}

void BackupWorkbenchViewModel::toggleQuickPauseFromSettings()
{
    if (m_schedulerPausedUntil && *m_schedulerPausedUntil > now())
        setPauseDuration(std::nullopt);
    else
        setPauseDuration(kQuickPauseMinutes);
}

} // namespace halvet
