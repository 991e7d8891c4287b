#pragma once

#include "PartFields.h"
#include "TaskHandle.h"
#include "WorkbenchContext.h"

#include "Services/GuardDecision.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>

namespace halvet {

class BackupRunsModel;
class BootTimeTimer;
class PlanScheduler;

// The automatic work: the loop that starts due plans and background checks, the pause of it,
// the plans the environment holds back, and the backups that a mounted drive starts.
class SchedulerLoop : public QObject
{
    Q_OBJECT

public:
    SchedulerLoop(const WorkbenchContext &context, BackupRunsModel *backups, QObject *parent = nullptr);
    ~SchedulerLoop() override;

    const std::optional<QDateTime> &schedulerPausedUntil() const { return m_schedulerPausedUntil; }
    const QHash<QUuid, GuardDecision> &runtimeDeferralByPlanID() const { return m_runtimeDeferralByPlanID; }
    const TaskHandlePtr &schedulerTimerTask() const { return m_schedulerTimerTask; }
    bool hasSchedulerTimerTask() const { return m_schedulerTimerTask != nullptr; }
    // Bookkeeping that no screen shows: when a background check of a location was last tried,
    // when a plan's last run failed.
    const QHash<QUuid, QDateTime> &lastAutoCheckAttemptByRepoID() const { return m_lastAutoCheckAttemptByRepoID; }
    const QHash<QUuid, QDateTime> &lastScheduledBackupFailureByPlanID() const
    {
        return m_lastScheduledBackupFailureByPlanID;
    }

    // Pauses automatic work for that many minutes; none resumes it.
    void setPauseDuration(std::optional<int> minutes);
    void pauseUntilMorning8AM();
    void toggleQuickPauseFromSettings();
    // Whether automatic work is paused now.
    bool isPaused() const;
    // Stops the loop: its task is cancelled and its timer stops.
    void stop();

    // Drops what is kept of plans and locations the workspace no longer has.
    void forgetRemovedRecords(const QSet<QUuid> &planIDs, const QSet<QUuid> &locationIDs);

signals:
    void schedulerPausedUntilChanged();
    void runtimeDeferralByPlanIDChanged();
    void schedulerTimerTaskChanged();
    // Any of the fields above changed.
    void changed();

private:
    friend class BackupWorkbenchViewModel;
    using Self = SchedulerLoop;

    void setSchedulerPausedUntil(const std::optional<QDateTime> &value)
    {
        PartFields::assign(*this, m_schedulerPausedUntil, value, &Self::schedulerPausedUntilChanged);
    }
    void setRuntimeDeferralByPlanID(const QHash<QUuid, GuardDecision> &value)
    {
        PartFields::assign(*this, m_runtimeDeferralByPlanID, value, &Self::runtimeDeferralByPlanIDChanged);
    }
    void setSchedulerTimerTask(const TaskHandlePtr &value)
    {
        PartFields::assign(*this, m_schedulerTimerTask, value, &Self::schedulerTimerTaskChanged);
    }

    WorkbenchContext m_context;
    BackupRunsModel *m_backups = nullptr;
    std::shared_ptr<PlanScheduler> m_scheduler;
    // Made when the loop first starts.
    BootTimeTimer *m_schedulerTimer = nullptr;
    // Mount points whose backup waits for the running backup, check or prune to end.
    QStringList m_mountsWaitingForIdle;

    std::optional<QDateTime> m_schedulerPausedUntil;
    QHash<QUuid, GuardDecision> m_runtimeDeferralByPlanID;
    TaskHandlePtr m_schedulerTimerTask;
    QHash<QUuid, QDateTime> m_lastAutoCheckAttemptByRepoID;
    QHash<QUuid, QDateTime> m_lastScheduledBackupFailureByPlanID;
};

} // namespace halvet
