// The scheduler loop, the evaluation of due plans, background checks, the pause of automatic
// work, and the backups a mounted drive starts.
#include "SchedulerLoop.h"

#include "ActivityFeed.h"
#include "BackupRunsModel.h"
#include "MaintenanceModel.h"
#include "OperationGate.h"
#include "SettingsModel.h"
#include "SystemStatusModel.h"
#include "WorkspaceModel.h"

#include "Platform/BootTimeTimer.h"
#include "Platform/Clock.h"
#include "Platform/LoggingCategories.h"
#include "Services/PlanScheduler.h"
#include "Services/UserNotificationService.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace halvet {

namespace {

constexpr qint64 kFailureBackOffSeconds = 900;
constexpr int kStaleThresholdDays = 3;
constexpr int kCheckIntervalDays = 14;
constexpr qint64 kCheckAttemptSpacingSeconds = 21600;
constexpr qint64 kMorningFallbackSeconds = 28800;
constexpr int kQuickPauseMinutes = 1440;

QString idForLog(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// What came of asking for a run, for the scheduler's log.
QString startForLog(const BackupStart &start)
{
    switch (start.kind) {
    case BackupStart::Kind::started:
        return QStringLiteral("started");
    case BackupStart::Kind::deferred:
        return QStringLiteral("held back by its guards (") + start.decision.logText() + QLatin1Char(')');
    case BackupStart::Kind::refused:
        return QStringLiteral("refused (other work runs, or the plan is gone)");
    }
    return QString();
}

} // namespace

SchedulerLoop::SchedulerLoop(const WorkbenchContext &context, const SettingsModel &settings, ActivityFeed &activity,
                             WorkspaceModel &workspace, OperationGate &gate, SystemStatusModel &system,
                             UserNotificationService &notifications, BackupRunsModel &backups,
                             MaintenanceModel &maintenance, std::chrono::milliseconds period, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_activity(activity)
    , m_workspace(workspace)
    , m_gate(gate)
    , m_system(system)
    , m_notifications(notifications)
    , m_backups(backups)
    , m_maintenance(maintenance)
    , m_period(period)
    , m_scheduler(std::make_shared<PlanScheduler>(std::nullopt, m_context.clock))
{
    // What the backup runs tell of a plan: held back by its guards, started, ended.
    connect(&m_backups, &BackupRunsModel::runDeferred, this,
            [this](const QUuid &planID, const GuardDecision &decision) { setDeferral(planID, decision); });
    connect(&m_backups, &BackupRunsModel::runStarting, this,
            [this](const QUuid &planID) { setDeferral(planID, std::nullopt); });
    connect(&m_backups, &BackupRunsModel::runSucceeded, this,
            [this](const QUuid &planID) { m_lastScheduledBackupFailureByPlanID.remove(planID); });
    connect(&m_backups, &BackupRunsModel::runFailed, this, [this](const QUuid &planID) {
        m_lastScheduledBackupFailureByPlanID.insert(planID, m_context.clock->now());
    });
    // A plan that waited for the keyring starts once it has answered.
    connect(&m_workspace, &WorkspaceModel::keyringAnswered, this, [this] {
        if (m_schedulerTimerTask && !m_schedulerTimerTask->isCancelled()) {
            qCDebug(halvetSchedulerLog) << "the keyring answered: evaluating the plans that waited for it";
            evaluateDueSchedules(false).detach();
        }
    });
    m_pauseEnd.setSingleShot(true);
    connect(&m_pauseEnd, &QTimer::timeout, this, &Self::notePauseState);
    // Queued: the work that ended finishes its own bookkeeping first.
    connect(&m_gate, &OperationGate::runningChanged, this, &Self::startBackupsOfWaitingMounts,
            Qt::QueuedConnection);
    // A plan that waited for a check or a prune starts once it has ended.
    connect(&m_gate, &OperationGate::runningChanged, this, &Self::startPlansThatWaitedForMaintenance,
            Qt::QueuedConnection);
}

SchedulerLoop::~SchedulerLoop()
{
    if (m_schedulerTimerTask)
        m_schedulerTimerTask->cancel();
}

bool SchedulerLoop::isPaused() const
{
    return m_schedulerPausedUntil && *m_schedulerPausedUntil > m_context.clock->now();
}

void SchedulerLoop::notePauseState()
{
    const bool paused = isPaused();
    m_pauseEnd.stop();
    if (paused) {
        // A timer may fire a little early (then it waits out the rest), and takes no more than
        // an int of milliseconds (a longer pause re-arms on the way).
        const qint64 remaining = m_context.clock->now().msecsTo(*m_schedulerPausedUntil);
        m_pauseEnd.start(int(std::clamp<qint64>(remaining + 1, 1, 24LL * 24 * 3600 * 1000)));
    }
    if (paused == m_pausedAsTold)
        return;
    m_pausedAsTold = paused;
    emit pausedChanged();
    emit changed();
}

void SchedulerLoop::startSchedulerLoop()
{
    if (m_schedulerTimerTask)
        m_schedulerTimerTask->cancel();
    m_schedulerTimerTask = TaskHandle::make();
    if (!m_schedulerTimer) {
        // Counts through suspend: a machine that slept past the period evaluates on waking.
        m_schedulerTimer = new BootTimeTimer(this);
        connect(m_schedulerTimer, &BootTimeTimer::timeout, this, [this] { runSchedulerTick().detach(); });
    }
    m_schedulerTimer->start(m_period);
}

void SchedulerLoop::stop()
{
    if (m_schedulerTimerTask) {
        m_schedulerTimerTask->cancel();
        m_schedulerTimerTask = nullptr;
    }
    if (m_schedulerTimer)
        m_schedulerTimer->stop();
}

AsyncTask<> SchedulerLoop::runSchedulerTick()
{
    // The next sleep begins only when this evaluation has ended.
    m_schedulerTimer->stop();
    const TaskHandlePtr loop = m_schedulerTimerTask;
    if (!loop || loop->isCancelled())
        co_return;
    co_await evaluateDueSchedules(false);
    if (loop == m_schedulerTimerTask && !loop->isCancelled())
        m_schedulerTimer->start(m_period);
}

AsyncTask<> SchedulerLoop::evaluateDueSchedules(bool isWakeCatchUp)
{
    // The clock may have jumped, or the machine slept past the pause's end.
    notePauseState();
    if (m_gate.isRunning(OperationGate::Operation::backup)) {
        qCDebug(halvetSchedulerLog) << "a backup is running: no plan starts now";
        co_await evaluateMaintenanceTasks();
        co_return;
    }
    m_system.refreshSystemSnapshot();
    const WorkspaceModel &workspace = m_workspace;
    const QHash<QUuid, bool> completeness = workspace.credentialCompletenessByRepoID();
    const auto reachable = [&workspace, completeness](const RepositoryProfile &location) {
        return workspace.isVolumeAvailable(location) && completeness.value(location.id, true);
    };
    const QDateTime current = m_context.clock->now();
    const QList<PlanScheduling::DuePlan> due = m_scheduler->duePlans(
        workspace.workspaceState(), current, m_system.systemSnapshot(), isWakeCatchUp, reachable);

    // A due plan whose destinations' secrets the keyring has not told yet waits for its answer:
    // read now, a silent keyring would fail the run once each read gave up.
    QList<PlanScheduling::DuePlan> evaluated = due;
    for (PlanScheduling::DuePlan &plan : evaluated) {
        if (plan.decision.kind == GuardDecision::Kind::allow && waitsForKeyring(plan.planID)) {
            qCDebug(halvetSchedulerLog).noquote()
                << "plan" << idForLog(plan.planID) << "is due but waits: the keyring has not answered for"
                << "the secrets of its destinations yet; it starts once the keyring answers";
            plan.decision = GuardDecision::deferKeyring();
        }
    }
    // No backup starts while a check or a prune runs: a due plan waits for it, and starts when it
    // has ended.
    if (const std::optional<GuardDecision> maintenance = runningMaintenance()) {
        for (PlanScheduling::DuePlan &plan : evaluated) {
            if (plan.decision.kind != GuardDecision::Kind::allow)
                continue;
            qCDebug(halvetSchedulerLog).noquote()
                << "plan" << idForLog(plan.planID) << "is due but waits:"
                << (maintenance->kind == GuardDecision::Kind::deferIntegrityCheck ? "an integrity check" : "a prune")
                << "of location" << idForLog(maintenance->locationID) << "runs; it starts when that ends";
            plan.decision = *maintenance;
        }
    }
    QHash<QUuid, GuardDecision> deferrals;
    for (const PlanScheduling::DuePlan &plan : std::as_const(evaluated)) {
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
    for (const PlanScheduling::DuePlan &plan : std::as_const(evaluated)) {
        if (plan.decision.kind != GuardDecision::Kind::allow)
            continue;
        const auto failedAt = m_lastScheduledBackupFailureByPlanID.constFind(plan.planID);
        if (failedAt != m_lastScheduledBackupFailureByPlanID.cend()
            && failedAt->secsTo(current) < kFailureBackOffSeconds) {
            qCDebug(halvetSchedulerLog).noquote()
                << "plan" << idForLog(plan.planID) << "waits: its last run failed at" << failedAt->toString(Qt::ISODate)
                << "and is tried again" << kFailureBackOffSeconds / 60 << "minutes later";
            continue;
        }
        const BackupStart start = m_backups.startBackup(plan.planID, false);
        qCDebug(halvetSchedulerLog).noquote() << "plan" << idForLog(plan.planID) << "is due:" << startForLog(start);
        if (start)
            co_return;
    }
    co_await evaluateMaintenanceTasks();
}

std::optional<GuardDecision> SchedulerLoop::runningMaintenance() const
{
    if (m_gate.isRunning(OperationGate::Operation::integrityCheck))
        return GuardDecision::deferIntegrityCheck(
            m_gate.runningOn(OperationGate::Operation::integrityCheck).value_or(QUuid()));
    if (m_gate.isRunning(OperationGate::Operation::retentionPrune))
        return GuardDecision::deferRetentionPrune(
            m_gate.runningOn(OperationGate::Operation::retentionPrune).value_or(QUuid()));
    return std::nullopt;
}

void SchedulerLoop::startPlansThatWaitedForMaintenance()
{
    if (m_gate.isBackupOrMaintenanceRunning() || !m_schedulerTimerTask || m_schedulerTimerTask->isCancelled())
        return;
    const bool waited = std::any_of(m_runtimeDeferralByPlanID.cbegin(), m_runtimeDeferralByPlanID.cend(),
                                    [](const GuardDecision &decision) {
                                        return decision.kind == GuardDecision::Kind::deferIntegrityCheck
                                            || decision.kind == GuardDecision::Kind::deferRetentionPrune;
                                    });
    if (!waited)
        return;
    qCDebug(halvetSchedulerLog) << "the check or prune ended: evaluating the plans that waited for it";
    evaluateDueSchedules(false).detach();
}

bool SchedulerLoop::waitsForKeyring(const QUuid &planID) const
{
    const std::optional<BackupPlan> plan = m_workspace.planWithID(planID);
    if (!plan)
        return false;
    for (const RepositoryProfile &location : m_workspace.workspaceState().repositories) {
        if (plan->destinationIDs.contains(location.id) && !plan->pausedDestinationIDs.contains(location.id)
            && m_workspace.isVolumeAvailable(location) && !m_workspace.areSecretsKnown(location.id))
            return true;
    }
    return false;
}

AsyncTask<> SchedulerLoop::evaluateMaintenanceTasks()
{
    const WorkspaceModel &workspace = m_workspace;
    const SettingsModel &settings = m_settings;
    if (settings.notifyOnFailure()) {
        const QDateTime current = m_context.clock->now();
        const QList<BackupPlan> stale = m_scheduler->stalePlans(workspace.workspaceState(), current, kStaleThresholdDays);
        m_notifications.notifyStalePlansIfNeeded(std::vector<BackupPlan>(stale.cbegin(), stale.cend()),
                                                 settings.appLanguage(), m_context.clock->now());
    }
    if (m_gate.isBackupOrMaintenanceRunning())
        co_return;

    // A check waits for the keyring's answer too: secrets not known yet count as out of reach.
    const QHash<QUuid, bool> completeness = workspace.credentialCompletenessByRepoID();
    const auto reachable = [&workspace, completeness](const RepositoryProfile &location) {
        return workspace.isVolumeAvailable(location) && completeness.value(location.id, false);
    };
    const QDateTime current = m_context.clock->now();
    const QList<QUuid> due = m_scheduler->dueIntegrityChecks(workspace.workspaceState(), current, kCheckIntervalDays,
                                                             m_system.systemSnapshot(), reachable);
    for (const QUuid &locationID : due) {
        const auto attempted = m_lastAutoCheckAttemptByRepoID.constFind(locationID);
        if (attempted != m_lastAutoCheckAttemptByRepoID.cend()
            && attempted->secsTo(current) < kCheckAttemptSpacingSeconds) {
            continue;
        }
        // Recorded before the check, so a location that fails is tried again 6 hours later at
        // the earliest.
        m_lastAutoCheckAttemptByRepoID.insert(locationID, current);
        qCDebug(halvetSchedulerLog).noquote() << "starts a background check of location" << idForLog(locationID);
        m_activity.appendLog(
            ActivityLogEntry::Level::info, QStringLiteral("正在后台执行定期抽样数据校验 (5%)…"),
            QStringLiteral("Running scheduled background integrity check (5% data subset)…"));
        co_await m_maintenance.runIntegrityCheck(locationID, QStringLiteral("5%"));
        co_return;
    }
}

void SchedulerLoop::setPauseDuration(std::optional<int> minutes)
{
    if (!minutes) {
        setSchedulerPausedUntil(std::nullopt);
        m_scheduler->setPausedUntil(std::nullopt);
        m_activity.appendLog(ActivityLogEntry::Level::info, QStringLiteral("已恢复自动备份调度。"),
                             QStringLiteral("Scheduled backups resumed."));
        return;
    }
    const QDateTime end = m_context.clock->now().addSecs(qint64(*minutes) * 60);
    setSchedulerPausedUntil(end);
    m_scheduler->setPausedUntil(end);
    const QString count = QString::number(*minutes);
    m_activity.appendLog(ActivityLogEntry::Level::warning,
                         QStringLiteral("已暂停自动调度 ") + count + QStringLiteral(" 分钟。"),
                         QStringLiteral("Scheduled backups paused for ") + count + QStringLiteral(" minutes."));
}

void SchedulerLoop::pauseUntilMorning8AM()
{
    // 08:00 on the local calendar, today or (once that has passed) the next day; a calendar day
    // later stays 08:00 also across a change of daylight-saving time.
    const QDateTime current = m_context.clock->now();
    const QTimeZone zone = m_context.clock->timeZone();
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
    m_activity.appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已暂停自动调度至明早 08:00。"),
                         QStringLiteral("Scheduled backups paused until 08:00."));
}

void SchedulerLoop::toggleQuickPauseFromSettings()
{
    if (isPaused())
        setPauseDuration(std::nullopt);
    else
        setPauseDuration(kQuickPauseMinutes);
}

AsyncTask<> SchedulerLoop::handleVolumeMounted(QString mountPoint)
{
    co_await m_workspace.refreshVolumeAvailability();
    m_system.refreshSystemSnapshot();
    startBackupForMountedVolume(mountPoint, false);
}

void SchedulerLoop::startBackupForMountedVolume(const QString &mountPoint, bool waited)
{
    // A drive that waited was promised a backup when the running work ended: when none starts
    // after all, the log says why.
    const auto notStarted = [&](const QString &chineseReason, const QString &englishReason) {
        if (!waited)
            return;
        m_activity.appendLog(ActivityLogEntry::Level::warning,
                             QStringLiteral("移动硬盘 (") + mountPoint
                                 + QStringLiteral(") 的自动增量备份未启动：") + chineseReason,
                             QStringLiteral("External drive (") + mountPoint
                                 + QStringLiteral("): the auto-backup did not start: ") + englishReason);
    };
    const auto heldBack = [&](const GuardDecision &decision) {
        switch (decision.kind) {
        case GuardDecision::Kind::deferNetworkOffline:
            notStarted(QStringLiteral("网络未连接。"), QStringLiteral("the network is offline."));
            return;
        case GuardDecision::Kind::deferPersonalHotspot:
            notStarted(QStringLiteral("当前连接为按流量计费的网络连接。"),
                       QStringLiteral("the network connection is metered."));
            return;
        case GuardDecision::Kind::deferLowBattery: {
            const QString level = QString::number(decision.batteryPercentage) + QStringLiteral("%");
            notStarted(QStringLiteral("电池电量低 (") + level + QStringLiteral(")。"),
                       QStringLiteral("the battery is low (") + level + QStringLiteral(")."));
            return;
        }
        case GuardDecision::Kind::deferKeyring:
            notStarted(QStringLiteral("密钥环尚未应答。"), QStringLiteral("the keyring has not answered yet."));
            return;
        case GuardDecision::Kind::deferIntegrityCheck:
        case GuardDecision::Kind::deferRetentionPrune:
            // A drive waits for a running check or prune before it asks for a run.
            return;
        case GuardDecision::Kind::allow:
            break;
        }
    };
    const auto unavailable = [&] {
        notStarted(QStringLiteral("该硬盘或其备份位置已不可用。"),
                   QStringLiteral("the drive or its backup locations are no longer available."));
    };

    if (isPaused()) {
        notStarted(QStringLiteral("自动调度已暂停。"), QStringLiteral("scheduled backups are paused."));
        return;
    }
    // The drive's plans with the guards left out: each plan's guard decides when its run is
    // asked for, and that decision is what the log tells.
    const WorkspaceModel &workspace = m_workspace;
    const QList<QUuid> planIDs = m_scheduler->plansTriggeredByMount(mountPoint, workspace.workspaceState());
    if (planIDs.isEmpty()) {
        unavailable();
        return;
    }
    // A backup would be refused now: the drive's plans get their turn when the running work
    // ends. A manual plan has no other turn, and the scheduler's only at its next tick.
    if (m_gate.isBackupOrMaintenanceRunning()) {
        if (m_mountsWaitingForIdle.contains(mountPoint))
            return;
        qCDebug(halvetSchedulerLog).noquote() << "drive" << mountPoint << "waits for the running backup, check or prune";
        m_mountsWaitingForIdle.append(mountPoint);
        if (!waited) {
            m_activity.appendLog(ActivityLogEntry::Level::info,
                                 QStringLiteral("已检测到移动硬盘接入 (") + mountPoint
                                     + QStringLiteral(")，当前任务结束后将自动触发增量备份。"),
                                 QStringLiteral("External drive mounted (") + mountPoint
                                     + QStringLiteral("); the auto-backup starts when the running task ends."));
        }
        return;
    }

    // The first guard that held a plan back, for the line of a drive that waited.
    std::optional<GuardDecision> deferred;
    for (const QUuid &planID : planIDs) {
        const std::optional<BackupPlan> plan = workspace.planWithID(planID);
        if (!plan)
            continue;
        const QList<QUuid> destinations = BackupRunsModel::activeDestinationIDs(*plan);
        const bool anyReachable
            = std::any_of(destinations.cbegin(), destinations.cend(), [&workspace](const QUuid &id) {
                  const std::optional<RepositoryProfile> location = workspace.locationWithID(id);
                  return location && workspace.isReachableDestination(*location);
              });
        if (!anyReachable)
            continue;
        const BackupStart start = m_backups.startBackup(planID, false);
        qCDebug(halvetSchedulerLog).noquote()
            << "drive" << mountPoint << "- plan" << idForLog(planID) << ":" << startForLog(start);
        if (start) {
            m_activity.appendLog(ActivityLogEntry::Level::info,
                                 QStringLiteral("已检测到移动硬盘接入 (") + mountPoint
                                     + QStringLiteral(")，自动触发增量备份。"),
                                 QStringLiteral("External drive mounted (") + mountPoint
                                     + QStringLiteral("); starting auto-backup."));
            return;
        }
        if (start.kind == BackupStart::Kind::deferred && !deferred)
            deferred = start.decision;
    }
    if (deferred)
        heldBack(*deferred);
    else
        unavailable();
}

void SchedulerLoop::startBackupsOfWaitingMounts()
{
    if (m_mountsWaitingForIdle.isEmpty() || m_gate.isBackupOrMaintenanceRunning())
        return;
    const QStringList waiting = std::exchange(m_mountsWaitingForIdle, {});
    m_system.refreshSystemSnapshot();
    // The first drive's backup makes the others wait again, for it.
    for (const QString &mountPoint : waiting)
        startBackupForMountedVolume(mountPoint, true);
}

void SchedulerLoop::forgetPlan(const QUuid &planID)
{
    setDeferral(planID, std::nullopt);
}

void SchedulerLoop::forgetRemovedRecords(const PersistedWorkspaceState &state)
{
    const QSet<QUuid> planIDs = WorkspaceModel::planIDsOf(state);
    setRuntimeDeferralByPlanID(PartFields::onlyKeys(m_runtimeDeferralByPlanID, planIDs));
    m_lastScheduledBackupFailureByPlanID = PartFields::onlyKeys(m_lastScheduledBackupFailureByPlanID, planIDs);
    m_lastAutoCheckAttemptByRepoID = PartFields::onlyKeys(m_lastAutoCheckAttemptByRepoID, WorkspaceModel::locationIDsOf(state));
}

} // namespace halvet
