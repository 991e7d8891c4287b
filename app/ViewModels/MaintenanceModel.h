#pragma once

#include "AsyncTask.h"
#include "TaskHandle.h"
#include "WorkbenchContext.h"

#include "Engine/IntegrityCheckResult.h"
#include "Engine/RetentionPreset.h"
#include "Engine/ResticLockNotice.h"
#include "Engine/RetentionPreview.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace halvet {

class ActivityFeed;
class OperationGate;
class SettingsModel;
class WorkspaceModel;

class SystemStatusModel;
class UserNotificationService;

// The upkeep of the repositories and of restic's cache: integrity checks, manual retention
// prunes, purging the cache and holding it under its cap. Whether a check or a prune runs, and
// on which repository, is the operation gate's: the readers ask it, and their signals follow it.
// A location's last prune summary is kept in both languages and shows in the language chosen at
// any time.
class MaintenanceModel : public QObject
{
    Q_OBJECT

public:
    // `systemStatus` reads the cache's size again after the work that changes it;
    // `notifications` posts the failure of a check.
    MaintenanceModel(const WorkbenchContext &context, const SettingsModel &settings, ActivityFeed &activity,
                     WorkspaceModel &workspace, OperationGate &gate, SystemStatusModel &systemStatus,
                     UserNotificationService &notifications, QObject *parent = nullptr);

    // Whether a check or a prune runs, and on which repository (the gate's marks).
    bool isCheckingIntegrity() const;
    std::optional<QUuid> checkingRepositoryID() const;
    bool isApplyingRetentionPrune() const;
    std::optional<QUuid> pruningRepositoryID() const;
    // The summary of each location's last manual prune, in the language chosen.
    const QHash<QUuid, QString> &lastRetentionSummaryByRepoID() const { return m_lastRetentionSummaryByRepoID; }
    const std::optional<IntegrityCheckResult> &lastIntegrityResult() const { return m_lastIntegrityResult; }
    // The engine's notice of another program's lock that the running prune waits for (restic's
    // words cleared of secrets, and the holder they name); none while it waits for none.
    const std::optional<ResticLockNotice> &pruneLockWait() const { return m_pruneLockWait; }

    AsyncTask<> runIntegrityCheck(QUuid repositoryID, std::optional<QString> readDataSubset);
    // Refused, with an error message, while a check or another prune runs or a backup writes to
    // the location.
    AsyncTask<> runManualRetentionPrune(QUuid repositoryID, RetentionPreset preset);
    // The dry run of a prune of the location by the preset (CoordinatorService::previewRetentionPolicy),
    // for a view to run on a thread of its own: it may wait for a server that does not answer.
    std::function<RetentionPreview(std::stop_token)> retentionPreviewer(const QUuid &repositoryID,
                                                                        RetentionPreset preset) const;
    // Deletes restic's cache on a worker thread; the coordinator refuses while a repository is busy.
    void purgeCache();
    // Trims restic's cache to the cap (best effort), then reads its size again.
    AsyncTask<> runCacheCapMaintenance(qint64 maxBytes);
    // Where restic's cache lies (no disk is read).
    QString cacheDirectory() const;

    // Stops the running check: restic ends at once, the location keeps its last verdict.
    void cancelIntegrityCheck();
    // Stops the running prune: restic ends at once; what it removed already stays removed.
    void cancelRetentionPrune();
    // Stops the running check and prune (termination).
    void cancelTasks();
    // Forgets the summaries of locations not among these (they left the workspace).
    void forgetRemovedLocations(const QSet<QUuid> &locationIDs);

signals:
    void isCheckingIntegrityChanged();
    void checkingRepositoryIDChanged();
    void isApplyingRetentionPruneChanged();
    void pruningRepositoryIDChanged();
    void lastRetentionSummaryByRepoIDChanged();
    void pruneLockWaitChanged();
    // Any of the part's fields changed.
    void changed();

private:
    AsyncTask<> runCachePurge();
    // After a change of language: the summaries still shown in one of their forms take the new one.
    void relocalize();
    void setLastIntegrityResult(const std::optional<IntegrityCheckResult> &value);
    void setPruneLockWait(const std::optional<ResticLockNotice> &value);
    // The summary of the location's last prune in both forms; none removes it.
    void setRetentionSummary(const QUuid &repositoryID, const std::optional<std::pair<QString, QString>> &forms);

    WorkbenchContext m_context;
    const SettingsModel &m_settings;
    ActivityFeed &m_activity;
    WorkspaceModel &m_workspace;
    OperationGate &m_gate;
    SystemStatusModel &m_systemStatus;
    UserNotificationService &m_notifications;
    QHash<QUuid, QString> m_lastRetentionSummaryByRepoID;
    // The Chinese and English forms of each summary shown.
    QHash<QUuid, std::pair<QString, QString>> m_retentionSummaryForms;
    std::optional<IntegrityCheckResult> m_lastIntegrityResult;
    // Bookkeeping no screen shows, written directly: the running tasks.
    TaskHandlePtr m_activeIntegrityTask;
    TaskHandlePtr m_activePruneTask;
    std::optional<ResticLockNotice> m_pruneLockWait;
};

} // namespace halvet
