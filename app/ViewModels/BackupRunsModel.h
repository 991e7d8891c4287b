#pragma once

#include "AsyncTask.h"
#include "BackupStart.h"
#include "BackupStallWatch.h"
#include "DestinationProgressStatus.h"
#include "PartFields.h"
#include "SkippedRetention.h"
#include "TaskHandle.h"
#include "WorkbenchContext.h"

#include "Engine/BackupProgressEvent.h"
#include "Engine/BackupSummaryEvent.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Services/GuardDecision.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <optional>
#include <utility>

namespace halvet {

class ActivityFeed;
class NavigationModel;
class OperationGate;
class SettingsModel;
class WorkspaceModel;

class SystemStatusModel;
class UserNotificationService;

// A backup run and its progress: which plan runs and on which of its destinations, the rows of
// its destinations, the figures of the destination being written, the run's summary, and each
// plan's warnings and error of its last run. One run at a time; whether one runs is the
// operation gate's, which this part marks at a run's start and end.
//
// The ending of a run that a newer one replaced changes nothing.
class BackupRunsModel : public QObject
{
    Q_OBJECT

public:
    // `system` is read again before a plan's guards decide; `notifications` tells the outcome of a
    // run; the navigation's primary plan is the plan a start without a plan means.
    BackupRunsModel(const WorkbenchContext &context, SettingsModel &settings, ActivityFeed &activity,
                    WorkspaceModel &workspace, OperationGate &gate, SystemStatusModel &system,
                    UserNotificationService &notifications, const NavigationModel &navigation,
                    QObject *parent = nullptr);

    // Whether a run goes on, and the destination it writes to now (none before its first).
    bool isBackingUp() const;
    std::optional<QUuid> activeBackupRepositoryID() const;
    const std::optional<QUuid> &activeBackupPlanID() const { return m_activeBackupPlanID; }
    const QList<DestinationProgressStatus> &destinationStatuses() const { return m_destinationStatuses; }
    double backupPercentDone() const { return m_backupPercentDone; }
    qint64 backupFilesDone() const { return m_backupFilesDone; }
    qint64 backupTotalFiles() const { return m_backupTotalFiles; }
    const QString &backupCurrentFile() const { return m_backupCurrentFile; }
    const std::optional<BackupSummaryEvent> &lastBackupSummary() const { return m_lastBackupSummary; }
    int skippedFileLogCountInCurrentRun() const { return m_skippedFileLogCountInCurrentRun; }
    const QHash<QUuid, QString> &lastBackupWarningByPlanID() const { return m_lastBackupWarningByPlanID; }
    const QHash<QUuid, QString> &lastBackupErrorByPlanID() const { return m_lastBackupErrorByPlanID; }
    // The retentions each plan's last run skipped, in destination order.
    const QHash<QUuid, QList<SkippedRetention>> &skippedRetentionsByPlanID() const
    {
        return m_skippedRetentionsByPlanID;
    }
    // The locations whose backup of each plan Halvet's own stop cut off, as found at this start,
    // in the workspace's order; until the plan runs again or the notice is closed.
    const QHash<QUuid, QStringList> &interruptedLocationsByPlanID() const { return m_interruptedLocationsByPlanID; }

    // At start, before any run: the backups Halvet's stop cut off are told once, in the activity
    // log and on their plans' pages, and kept as failures of their locations from then on.
    AsyncTask<> settleInterruptedBackups();
    // Closes the plan's notice of its cut-off backup.
    void dismissInterruptedBackup(const QUuid &planID);

    // Starts a run of the plan (the primary plan when none is given): whether a run started, or
    // the guard's decision that held it back, or that it was refused.
    BackupStart startBackup(const std::optional<QUuid> &planID, bool ignoreEnvironmentGuards);
    void cancelActiveBackup();
    // One event of the plan's run: each kind has its handler.
    void handleBackupEvent(const BackupProgressEvent &event, const QUuid &planID);
    // Closes the plan's banner of its last run's warnings.
    void dismissBackupWarning(const QUuid &planID);
    // Closes the plan's banner of the retentions its last run skipped.
    void dismissSkippedRetentions(const QUuid &planID);
    // The location was unlocked: the retentions skipped for its lock have their way out.
    void forgetRetentionsSkippedForLockAt(const QUuid &locationID);
    // A deleted plan's last error and warnings go with it.
    void forgetPlan(const QUuid &planID);
    // Drops the warnings and errors of plans the workspace no longer has.
    void forgetRemovedPlans(const PersistedWorkspaceState &state);
    // Clears the last run's error of the plans: what made them fail was repaired.
    void clearErrorsOfPlans(const QSet<QUuid> &planIDs);

    // The destinations of the plan that are not paused.
    static QList<QUuid> activeDestinationIDs(const BackupPlan &plan);

signals:
    void isBackingUpChanged();
    void activeBackupRepositoryIDChanged();
    void activeBackupPlanIDChanged();
    void destinationStatusesChanged();
    void backupPercentDoneChanged();
    void backupFilesDoneChanged();
    void backupTotalFilesChanged();
    void backupCurrentFileChanged();
    void lastBackupWarningByPlanIDChanged();
    void lastBackupErrorByPlanIDChanged();
    void skippedRetentionsByPlanIDChanged();
    void interruptedLocationsByPlanIDChanged();
    // Any of the part's fields changed.
    void changed();
    // The plan's guards held its run back for now.
    void runDeferred(const QUuid &planID, const halvet::GuardDecision &decision);
    // A run of the plan starts.
    void runStarting(const QUuid &planID);
    // The plan's run ended: it succeeded, or it failed. A cancelled run tells neither.
    void runSucceeded(const QUuid &planID);
    void runFailed(const QUuid &planID);

private:
    using Self = BackupRunsModel;
    using Event = BackupProgressEvent;

    // The handlers of a run's events, one per kind (BackupRunsModel_Events.cpp).
    void handle(const Event::Status &payload, const QUuid &planID);
    void handle(const Event::Summary &payload, const QUuid &planID);
    void handle(const Event::VerboseStatus &payload, const QUuid &planID);
    void handle(const Event::Error &payload, const QUuid &planID);
    void handle(const Event::CompletedWithWarnings &payload, const QUuid &planID);
    void handle(const Event::DestinationStarted &payload, const QUuid &planID);
    void handle(const Event::DestinationCompleted &payload, const QUuid &planID);
    void handle(const Event::DestinationSkippedUnmounted &payload, const QUuid &planID);
    void handle(const Event::DestinationFailed &payload, const QUuid &planID);
    void handle(const Event::RetentionStarted &payload, const QUuid &planID);
    void handle(const Event::RetentionSkipped &payload, const QUuid &planID);
    void handle(const Event::RetentionPruned &payload, const QUuid &planID);
    void handle(const Event::BackendRetrying &payload, const QUuid &planID);
    void handle(const Event::BackendResumed &payload, const QUuid &planID);
    void handle(const Event::LockWaiting &payload, const QUuid &planID);
    void handle(const Event::StaleLockRemoved &payload, const QUuid &planID);
    void handle(const Event::Unknown &payload, const QUuid &planID);
    // Changes the row of a location, when the run has one.
    void updateRow(const QUuid &locationID, const std::optional<DestinationProgressStatus::State> &state,
                   std::optional<double> percent);
    // The notice of the destination being written; none when no row is being written.
    std::optional<DestinationProgressStatus::Notice> activeNotice() const;
    // Sets the notice of the destination being written; a notice that begins or changes goes to
    // the activity log.
    void setActiveNotice(const DestinationProgressStatus::Notice &notice);
    // The destination being written holds its lock: it waits for it no more.
    void endLockWait();
    // The destination being written says its server does not answer once its progress has stood
    // still for a minute, and how long; it ends when the progress moves again.
    void noticeStall();
    // A wait on the server (a retry or a silence) ended: the row no longer says so, the log does.
    void endServerWait(DestinationProgressStatus::Notice::Kind kind);

    AsyncTask<> runBackupTask(TaskHandlePtr task, BackupPlan plan, int generation);
    // After a change of language: the warnings that still show a text written in both languages
    // show it in the new one.
    void relocalizeWarnings();
    void settleBackupRun(int generation);

    void setActiveBackupPlanID(const std::optional<QUuid> &value)
    {
        PartFields::assign(*this, m_activeBackupPlanID, value, &Self::activeBackupPlanIDChanged);
    }
    // Also tells the workspace which locations' servers do not answer now.
    void setDestinationStatuses(const QList<DestinationProgressStatus> &value);
    void setBackupPercentDone(double value)
    {
        PartFields::assign(*this, m_backupPercentDone, value, &Self::backupPercentDoneChanged);
    }
    void setBackupFilesDone(qint64 value)
    {
        PartFields::assign(*this, m_backupFilesDone, value, &Self::backupFilesDoneChanged);
    }
    void setBackupTotalFiles(qint64 value)
    {
        PartFields::assign(*this, m_backupTotalFiles, value, &Self::backupTotalFilesChanged);
    }
    void setBackupCurrentFile(const QString &value)
    {
        PartFields::assign(*this, m_backupCurrentFile, value, &Self::backupCurrentFileChanged);
    }
    void setLastBackupSummary(const std::optional<BackupSummaryEvent> &value)
    {
        PartFields::assign(*this, m_lastBackupSummary, value);
    }
    void setSkippedFileLogCountInCurrentRun(int value)
    {
        PartFields::assign(*this, m_skippedFileLogCountInCurrentRun, value);
    }
    void setLastBackupWarningByPlanID(const QHash<QUuid, QString> &value)
    {
        PartFields::assign(*this, m_lastBackupWarningByPlanID, value, &Self::lastBackupWarningByPlanIDChanged);
    }
    void setLastBackupWarning(const QUuid &planID, const std::optional<QString> &value)
    {
        PartFields::assignEntry(*this, m_lastBackupWarningByPlanID, planID, value,
                                &Self::lastBackupWarningByPlanIDChanged);
    }
    void setLastBackupErrorByPlanID(const QHash<QUuid, QString> &value)
    {
        PartFields::assign(*this, m_lastBackupErrorByPlanID, value, &Self::lastBackupErrorByPlanIDChanged);
    }
    void setLastBackupError(const QUuid &planID, const std::optional<QString> &value)
    {
        PartFields::assignEntry(*this, m_lastBackupErrorByPlanID, planID, value, &Self::lastBackupErrorByPlanIDChanged);
    }
    void setSkippedRetentionsByPlanID(const QHash<QUuid, QList<SkippedRetention>> &value)
    {
        PartFields::assign(*this, m_skippedRetentionsByPlanID, value, &Self::skippedRetentionsByPlanIDChanged);
    }
    void setSkippedRetentions(const QUuid &planID, const std::optional<QList<SkippedRetention>> &value)
    {
        PartFields::assignEntry(*this, m_skippedRetentionsByPlanID, planID, value,
                                &Self::skippedRetentionsByPlanIDChanged);
    }
    void setInterruptedLocationsByPlanID(const QHash<QUuid, QStringList> &value)
    {
        PartFields::assign(*this, m_interruptedLocationsByPlanID, value, &Self::interruptedLocationsByPlanIDChanged);
    }
    void setInterruptedLocations(const QUuid &planID, const std::optional<QStringList> &value)
    {
        PartFields::assignEntry(*this, m_interruptedLocationsByPlanID, planID, value,
                                &Self::interruptedLocationsByPlanIDChanged);
    }

    WorkbenchContext m_context;
    SettingsModel &m_settings;
    ActivityFeed &m_activity;
    WorkspaceModel &m_workspace;
    OperationGate &m_gate;
    SystemStatusModel &m_system;
    UserNotificationService &m_notifications;
    const NavigationModel &m_navigation;

    std::optional<QUuid> m_activeBackupPlanID;
    QList<DestinationProgressStatus> m_destinationStatuses;
    double m_backupPercentDone = 0;
    qint64 m_backupFilesDone = 0;
    qint64 m_backupTotalFiles = 0;
    QString m_backupCurrentFile;
    std::optional<BackupSummaryEvent> m_lastBackupSummary;
    int m_skippedFileLogCountInCurrentRun = 0;
    QHash<QUuid, QString> m_lastBackupWarningByPlanID;
    // The Chinese and English forms of each plan's warning written in both languages.
    QHash<QUuid, std::pair<QString, QString>> m_backupWarningForms;
    QHash<QUuid, QString> m_lastBackupErrorByPlanID;
    QHash<QUuid, QList<SkippedRetention>> m_skippedRetentionsByPlanID;
    QHash<QUuid, QStringList> m_interruptedLocationsByPlanID;
    // Bookkeeping no screen shows, written directly: the running task and the counter that drops
    // the ending of a run a newer one replaced.
    TaskHandlePtr m_activeBackupTask;
    int m_backupGeneration = 0;
    // Whether the destination being written has stood still long enough to say that its server
    // does not answer, looked at on the clock's time at each tick while a run goes on.
    BackupStallWatch m_stallWatch;
    QTimer m_stallTick;
};

} // namespace halvet
