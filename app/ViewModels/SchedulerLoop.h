#pragma once

#include "AsyncTask.h"
#include "PartFields.h"
#include "TaskHandle.h"
#include "WorkbenchContext.h"

#include "Persistence/PersistedWorkspaceState.h"
#include "Services/GuardDecision.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace halvet {

class ActivityFeed;
class MaintenanceModel;
class OperationGate;
class SettingsModel;
class WorkspaceModel;

class BackupRunsModel;
class BootTimeTimer;
class PlanScheduler;
class SystemStatusModel;
class UserNotificationService;

// The automatic work: the loop that starts due plans and background checks, its pause, the plans
// the environment holds back, and the backups a mounted drive starts. Backups start through the
// backup runs' part, which tells this one when a plan is held back and how its run ended.
class SchedulerLoop : public QObject
{
    Q_OBJECT

public:
    // Starts a background check of a location with a subset of its data.

    // `system` is read again before plans are weighed; `notifications` reminds of plans that have
    // not run for long; the loop evaluates every `period`.
    SchedulerLoop(const WorkbenchContext &context, const SettingsModel &settings, ActivityFeed &activity,
                  WorkspaceModel &workspace, OperationGate &gate, SystemStatusModel &system,
                  UserNotificationService &notifications, BackupRunsModel &backups, MaintenanceModel &maintenance,
                  std::chrono::milliseconds period, QObject *parent = nullptr);
    ~SchedulerLoop() override;

    const std::optional<QDateTime> &schedulerPausedUntil() const { return m_schedulerPausedUntil; }
    const QHash<QUuid, GuardDecision> &runtimeDeferralByPlanID() const { return m_runtimeDeferralByPlanID; }
    // Bookkeeping that no screen shows: when a plan's last run failed (it waits before it starts
    // automatically again).
    const QHash<QUuid, QDateTime> &lastScheduledBackupFailureByPlanID() const
    {
        return m_lastScheduledBackupFailureByPlanID;
    }
    // Whether automatic work is paused now (by the clock: a pause runs out without a change of
    // `schedulerPausedUntil`, and pausedChanged() tells when).
    bool isPaused() const;

    // Starts the loop (again): the first evaluation comes after a period.
    void startSchedulerLoop();
    // Stops the loop: its task is cancelled and its timer stops.
    void stop();
    // Starts the first due plan that may run, else a due background check.
    AsyncTask<> evaluateDueSchedules(bool isWakeCatchUp);
    // Pauses automatic work for that many minutes; none resumes it.
    void setPauseDuration(std::optional<int> minutes);
    void pauseUntilMorning8AM();
    void toggleQuickPauseFromSettings();
    // A drive was mounted: its drives are read again and the plans it triggers start.
    AsyncTask<> handleVolumeMounted(QString mountPoint);
    // A deleted plan's deferral goes with it.
    void forgetPlan(const QUuid &planID);
    // Drops what is kept of plans and locations the workspace no longer has.
    void forgetRemovedRecords(const PersistedWorkspaceState &state);

signals:
    void schedulerPausedUntilChanged();
    // isPaused() turned: a pause began, was lifted or ran out (noticed when its end passes on the
    // clock, and at the latest at the loop's next evaluation).
    void pausedChanged();
    void runtimeDeferralByPlanIDChanged();
    // Any of the part's fields changed.
    void changed();

private:
    using Self = SchedulerLoop;

    AsyncTask<> runSchedulerTick();
    AsyncTask<> evaluateMaintenanceTasks();
    // Whether a mounted, active destination of the plan has secrets the keyring has not told yet.
    bool waitsForKeyring(const QUuid &planID) const;
    // The wait of a due plan while a check or a prune runs; none while neither runs.
    std::optional<GuardDecision> runningMaintenance() const;
    // A check or a prune ended: the plans held back for it are evaluated at once.
    void startPlansThatWaitedForMaintenance();
    // Starts the first plan the mounted drive triggers that can run; while a backup, check or
    // prune runs, the drive waits for it to end (`waited`: it waited already and was logged).
    void startBackupForMountedVolume(const QString &mountPoint, bool waited);
    // The drives mounted while other work ran, once that work has ended.
    void startBackupsOfWaitingMounts();
    void setDeferral(const QUuid &planID, const std::optional<GuardDecision> &decision)
    {
        PartFields::assignEntry(*this, m_runtimeDeferralByPlanID, planID, decision,
                                &Self::runtimeDeferralByPlanIDChanged);
    }

    void setSchedulerPausedUntil(const std::optional<QDateTime> &value)
    {
        PartFields::assign(*this, m_schedulerPausedUntil, value, &Self::schedulerPausedUntilChanged);
        notePauseState();
    }
    // Tells whether isPaused() turned since last told, and waits for the pause's end.
    void notePauseState();
    void setRuntimeDeferralByPlanID(const QHash<QUuid, GuardDecision> &value)
    {
        PartFields::assign(*this, m_runtimeDeferralByPlanID, value, &Self::runtimeDeferralByPlanIDChanged);
    }

    WorkbenchContext m_context;
    const SettingsModel &m_settings;
    ActivityFeed &m_activity;
    WorkspaceModel &m_workspace;
    OperationGate &m_gate;
    SystemStatusModel &m_system;
    UserNotificationService &m_notifications;
    BackupRunsModel &m_backups;
    MaintenanceModel &m_maintenance;
    std::chrono::milliseconds m_period;
    std::shared_ptr<PlanScheduler> m_scheduler;
    // Counts through suspend: a machine that slept past the period evaluates on waking.
    BootTimeTimer *m_schedulerTimer = nullptr;
    // Mount points whose backup waits for the running backup, check or prune to end.
    QStringList m_mountsWaitingForIdle;
    // Fires when the pause's end has come by the clock.
    QTimer m_pauseEnd;
    // isPaused() as pausedChanged() last told it.
    bool m_pausedAsTold = false;

    std::optional<QDateTime> m_schedulerPausedUntil;
    QHash<QUuid, GuardDecision> m_runtimeDeferralByPlanID;
    // Bookkeeping no screen shows, written directly: the loop's task.
    TaskHandlePtr m_schedulerTimerTask;
    // When a background check of each location was last tried.
    QHash<QUuid, QDateTime> m_lastAutoCheckAttemptByRepoID;
    QHash<QUuid, QDateTime> m_lastScheduledBackupFailureByPlanID;
};

} // namespace halvet
