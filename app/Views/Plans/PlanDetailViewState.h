#pragma once

#include "Localization/AppLanguage.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/RepositoryProfile.h"
#include "PlanDetailActivityLogState.h"
#include "PlanDetailBannersState.h"
#include "PlanDetailFlowState.h"
#include "PlanDetailHeaderState.h"
#include "PlanDetailPolicyStripState.h"
#include "PlanDetailProgressCardState.h"
#include "Localization/LocalizedText.h"
#include "Services/GuardDecision.h"
#include "ViewModels/ActiveSheet.h"
#include "ViewModels/ActivityLogEntry.h"
#include "ViewModels/AsyncTask.h"
#include "ViewModels/DestinationProgressStatus.h"
#include "ViewModels/LocationConnectionStatus.h"
#include "ViewModels/PlanEditorTab.h"
#include "ViewModels/SkippedRetention.h"
#include "Views/Components/PartInputReaders.h"
#include "Views/Components/ScreenServices.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

namespace halvet {

class ActivityFeed;
class BackupRunsModel;
class LocationOperations;
class NavigationModel;
class PlanOperations;
class SchedulerLoop;
class SettingsModel;
class SnapshotBrowserModel;
class SystemStatusModel;
class WorkspaceModel;
class PathProbeCache;
struct ScreenParts;

// The rules of a plan's detail page: its header, the runtime banners with the live progress
// card, the flow from sources to destinations, the policy strip and the activity log, each in a
// state of its own. It reads a copy of the view model's state (Inputs) and calls the view model
// (Actions); a new copy redraws only the sections whose inputs changed.
class PlanDetailViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window gives the plan page its state.")

    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY planChanged)
    Q_PROPERTY(PlanDetailHeaderState *header READ header CONSTANT)
    Q_PROPERTY(PlanDetailBannersState *banners READ banners CONSTANT)
    Q_PROPERTY(PlanDetailProgressCardState *progress READ progress CONSTANT)
    Q_PROPERTY(PlanDetailFlowState *flow READ flow CONSTANT)
    Q_PROPERTY(PlanDetailPolicyStripState *policy READ policy CONSTANT)
    Q_PROPERTY(PlanDetailActivityLogState *activityLog READ activityLog CONSTANT)

public:
    struct Inputs
    {
        AppLanguage language = AppLanguage::en;
        // The plan shown, as stored.
        std::optional<BackupPlan> plan;
        QList<RepositoryProfile> repositories;
        std::function<LocationConnectionStatus(const RepositoryProfile &)> connectionStatus;
        // Changes whenever a location's status may have (drives, secrets, connection errors).
        int statusRevision = 0;
        std::optional<QDateTime> schedulerPausedUntil;
        // The running backup.
        bool isBackingUp = false;
        std::optional<QUuid> activeBackupPlanID;
        double backupPercentDone = 0;
        qint64 backupFilesDone = 0;
        qint64 backupTotalFiles = 0;
        QString backupCurrentFile;
        QList<DestinationProgressStatus> destinationStatuses;
        // The scheduler's deferral of this plan, if any.
        std::optional<GuardDecision> deferral;
        bool hasFullDiskAccess = true;
        // The full-disk-access banner was dismissed for this plan.
        bool fullDiskAccessBannerDismissed = false;
        QString homeDirectory;
        std::optional<QString> activeErrorMessage;
        bool isRepositoryLockedError = false;
        std::optional<QUuid> lockedRepositoryID;
        std::optional<QUuid> missingCredentialsErrorRepoID;
        // The warning of this plan's last run, if it completed with warnings.
        std::optional<QString> lastBackupWarning;
        // The retentions this plan's last run skipped, in destination order.
        QList<SkippedRetention> skippedRetentions;
        // The locations whose backup of the plan Halvet's last stop cut off.
        QStringList interruptedLocations;
        // Newest first.
        QList<ActivityLogEntry> activityLog;
        // A time relative to now in words, in the language setting.
        std::function<QString(const QDateTime &)> formatRelativeDate;
        std::function<QDateTime()> now;
    };

    struct Actions
    {
        std::function<void()> togglePlanEnabled;
        std::function<void(PlanEditorTab)> openEditPlanEditor;
        // Starts this plan's backup, the system guard not asked; whether it started.
        std::function<bool()> startBackup;
        std::function<void()> cancelActiveBackup;
        std::function<void()> dismissFullDiskAccessBanner;
        std::function<void(const ActiveSheet &)> openSheet;
        // Clears the location's stale locks; whether that worked.
        std::function<AsyncTask<bool>(QUuid)> unlockRepository;
        // Clears the error message and the lock flag.
        std::function<void()> dismissError;
        // Removes this plan's last-run warning.
        std::function<void()> dismissWarning;
        // Removes the retentions this plan's last run skipped.
        std::function<void()> dismissSkippedRetentions;
        std::function<void()> dismissInterruptedBackup;
        std::function<void(const QUuid &)> selectLocation;
        // The snapshot browser on the location, the newest snapshot of this plan there chosen.
        std::function<void(const QUuid &)> openRestoreBrowser;
    };

    // The parts the page shows and calls, and the mount table's changes (the sources' probes
    // follow them).
    struct Parts
    {
        SettingsModel &settings;
        WorkspaceModel &workspace;
        SystemStatusModel &systemStatus;
        SchedulerLoop &scheduler;
        BackupRunsModel &backups;
        ActivityFeed &activity;
        PlanOperations &plans;
        NavigationModel &navigation;
        LocationOperations &locations;
        SnapshotBrowserModel &browser;
        ScreenServices::Follow followMountTable;

        static Parts from(const ScreenParts &screen);
    };

    explicit PlanDetailViewState(QObject *parent = nullptr);
    ~PlanDetailViewState() override;

    // Shows the plan with that identifier: takes the parts' state as inputs (again whenever a
    // part the page reads changes) and acts through the parts.
    void attach(Parts parts, const QUuid &planID);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }
    const Actions &actions() const { return m_actions; }

    bool hasPlan() const { return m_inputs.plan.has_value(); }
    // The plan shown, or an empty one while there is none.
    const BackupPlan &plan() const;
    QDateTime now() const;
    LocalizedText text{[this] { return m_inputs.language; }};
    // The stored location with that identifier.
    std::optional<RepositoryProfile> location(const QUuid &id) const;
    LocationConnectionStatus connectionStatus(const RepositoryProfile &location) const;
    // Whether the running backup is this plan's.
    bool isRunningThisPlan() const;

    PathProbeCache &pathProbes() { return *m_pathProbes; }

    PlanDetailHeaderState *header() const { return m_header; }
    PlanDetailBannersState *banners() const { return m_banners; }
    PlanDetailProgressCardState *progress() const { return m_progress; }
    PlanDetailFlowState *flow() const { return m_flow; }
    PlanDetailPolicyStripState *policy() const { return m_policy; }
    PlanDetailActivityLogState *activityLog() const { return m_activityLog; }

signals:
    void planChanged();
    // One per section: its inputs changed.
    void headerInputsChanged();
    void bannerInputsChanged();
    void progressInputsChanged();
    void flowInputsChanged();
    void policyInputsChanged();
    void activityLogInputsChanged();

private:
    Inputs m_inputs;
    Actions m_actions;
    BackupPlan m_noPlan;
    // What attach() reads of the parts, each into its fields of the inputs.
    PartInputReaders<Inputs> m_readers;
    int m_statusRevision = 0;
    bool m_progressReadPending = false;
    PathProbeCache *m_pathProbes = nullptr;
    // Relative times and the end of a pause change with the clock alone.
    QTimer m_clockTick;
    PlanDetailHeaderState *m_header = nullptr;
    PlanDetailBannersState *m_banners = nullptr;
    PlanDetailProgressCardState *m_progress = nullptr;
    PlanDetailFlowState *m_flow = nullptr;
    PlanDetailPolicyStripState *m_policy = nullptr;
    PlanDetailActivityLogState *m_activityLog = nullptr;
};

} // namespace halvet
