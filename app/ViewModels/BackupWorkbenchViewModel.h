#pragma once

#include "ActivityLogEntry.h"
#include "AsyncTask.h"
#include "BreadcrumbComponent.h"
#include "DestinationProgressStatus.h"
#include "ErrorDescription.h"
#include "FolderListingCache.h"
#include "LocationConnectionStatus.h"
#include "MenuBarIndicatorState.h"
#include "NavigationModel.h"
#include "PlanDraft.h"
#include "PlanEditorTab.h"
#include "SettingsModel.h"
#include "SystemStatusModel.h"
#include "TaskHandle.h"
#include "WorkbenchContext.h"
#include "WorkerThreads.h"

#include "Coordinator/CoordinatorService.h"
#include "Engine/BackupProgressEvent.h"
#include "Engine/BackupSummaryEvent.h"
#include "Engine/ConnectionProbeResult.h"
#include "Engine/IntegrityCheckResult.h"
#include "Engine/ResticNode.h"
#include "Engine/ResticSnapshot.h"
#include "Engine/RestoreOverwriteBehavior.h"
#include "Engine/RetentionPreset.h"
#include "Engine/SnapshotFileVersion.h"
#include "Localization/LocalizedText.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Persistence/RepositoryProfile.h"
#include "Platform/Clock.h"
#include "Security/RecoveryKitPayload.h"
#include "Services/FilePreviewController.h"
#include "Services/GuardDecision.h"
#include "Storage/RepositoryBackend.h"
#include "Storage/RepositorySecrets.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace halvet {

class ActivityFeed;
class BackupRunsModel;
class DiagnosticLogStore;
class FilePanels;
class LogindSleepMonitor;
class MountInfoWatcher;
class SchedulerLoop;
class SystemGuarding;
class UserNotificationService;

// The application's state on the GUI thread and the composition root of its parts: the copy of
// the workspace, backup progress, maintenance, errors, and the operations the screens call; the
// activity log is the part ActivityFeed (activity()), the settings SettingsModel (settings()),
// navigation NavigationModel (navigation()), the machine and the engine as last read
// SystemStatusModel (systemStatus()). It reaches the core
// only through its coordinator; the coordinator's blocking calls run on worker threads and come
// back to the GUI thread.
//
// Every stored field has a reader and a change signal; only the view model's own operations
// write it. A write notifies only when the value changes (`activeSheet` notifies on every
// write), and writing a field has no further effect. Task fields hold the handle of a running
// cancellable task. Generation counters make late results of abandoned loads drop. Every change
// of a field also emits derivedStateChanged(), which the derived values (selected plan, tray
// state, ...) and the screens that read many fields follow.
//
// Operations that wait return an AsyncTask: a caller may co_await it or let it run on.
//
// The implementation is split by concern: BackupWorkbenchViewModel.cpp (construction, fields,
// the parts), _ActivityLog.cpp (errors), _Reload.cpp, _Derived.cpp, _BackupRun.cpp,
// _BackupEvents.cpp, _Startup.cpp, _Scheduling.cpp, _Maintenance.cpp, _Locations.cpp and
// _Plans.cpp; the snapshot browser in _RestoreBrowser.cpp and _BrowserLookups.cpp, restores in
// _Restore.cpp, the recovery-kit export task and the clipboard in _Exports.cpp, the report, log
// export and audit in _Diagnostics.cpp.
class BackupWorkbenchViewModel : public QObject
{
    Q_OBJECT

public:
    // What the view model is built with besides its coordinator. Every part left empty takes its
    // production form; tests give their own.
    struct Dependencies
    {
        // LinuxSystemGuard with its network monitor.
        std::shared_ptr<SystemGuarding> systemGuard;
        // The machine's clock.
        std::shared_ptr<const Clock> clock;
        // An INI file for the settings in place of the application's shared settings store.
        std::optional<QString> settingsFile;
        // The diagnostic log file in place of the default one.
        std::optional<QString> diagnosticLogFile;
        // The autostart folder of the login item in place of the user's.
        std::optional<QString> autostartDirectory;
        // Whether the program runs from an installed tree (the notification permission is asked
        // only then); detected when absent.
        std::optional<bool> runsFromApplicationBundle;
        // Tells whether a location's drive is present; asked on a worker thread. When absent, a
        // location on removable media is present when its drive is in the mount table below.
        std::function<bool(const RepositoryProfile &)> volumeAvailability;
        // Makes the notification service (given its parent); the service's plain form when absent.
        std::function<UserNotificationService *(QObject *parent)> makeNotificationService;
        // The bus logind's sleep signals come from: the system bus when absent.
        std::optional<QDBusConnection> systemBus;
        // The mount table whose changes are watched and whose drives count as present:
        // /proc/self/mountinfo when absent.
        std::optional<QString> mountInfoPath;
        // Between two evaluations of the scheduler loop.
        std::chrono::milliseconds schedulerPeriod = std::chrono::seconds(60);
        // How long termination waits for running work (and its restic processes) to end.
        std::chrono::milliseconds terminationGrace = std::chrono::seconds(8);
        // The open and save panels: Qt's file dialogs when absent.
        std::shared_ptr<FilePanels> filePanels;
        // Shows files selected in the file manager: FileManagerRevealer on the session bus when
        // absent.
        std::function<void(const QStringList &paths)> revealInFileManager;
        // The folder preview sessions are made in: the previews folder in the user's cache folder
        // when absent.
        std::optional<QString> previewFolder;
    };

    explicit BackupWorkbenchViewModel(std::shared_ptr<CoordinatorService> coordinator, QObject *parent = nullptr);
    BackupWorkbenchViewModel(std::shared_ptr<CoordinatorService> coordinator, Dependencies dependencies,
                             QObject *parent = nullptr);
    // Stops all running work and waits for it.
    ~BackupWorkbenchViewModel() override;

    // The service the view model posts desktop notifications through (the application routes
    // their clicks to the main window).
    UserNotificationService *notificationService() const { return m_notificationService; }

    // The user's settings and the language (settings()), where the user is (navigation()), the
    // machine and the engine as last read (systemStatus()).
    SettingsModel &settings() const { return *m_settings; }
    NavigationModel &navigation() const { return *m_navigation; }
    SystemStatusModel &systemStatus() const { return *m_systemStatus; }
    // Workspace
    const PersistedWorkspaceState &workspaceState() const { return m_workspaceState; }
    const QHash<QUuid, bool> &credentialCompletenessByRepoID() const { return m_credentialCompletenessByRepoID; }
    const QHash<QUuid, QString> &runtimeConnectionErrorByRepoID() const { return m_runtimeConnectionErrorByRepoID; }
    // System
    // Backup
    bool isBackingUp() const { return m_isBackingUp; }
    const std::optional<QUuid> &activeBackupRepositoryID() const { return m_activeBackupRepositoryID; }
    bool isRepositoryLockedError() const { return m_isRepositoryLockedError; }
    const std::optional<QUuid> &lockedRepositoryID() const { return m_lockedRepositoryID; }
    // Maintenance
    bool isCheckingIntegrity() const { return m_isCheckingIntegrity; }
    const std::optional<QUuid> &checkingRepositoryID() const { return m_checkingRepositoryID; }
    bool isApplyingRetentionPrune() const { return m_isApplyingRetentionPrune; }
    const std::optional<QUuid> &pruningRepositoryID() const { return m_pruningRepositoryID; }
    const QHash<QUuid, QString> &lastRetentionSummaryByRepoID() const { return m_lastRetentionSummaryByRepoID; }
    const std::optional<IntegrityCheckResult> &lastIntegrityResult() const { return m_lastIntegrityResult; }
    // Restore
    const std::optional<QUuid> &restoreRepositoryID() const { return m_restoreRepositoryID; }
    const QList<ResticSnapshot> &snapshots() const { return m_snapshots; }
    const std::optional<QString> &selectedSnapshotID() const { return m_selectedSnapshotID; }
    const QString &currentDirectoryPath() const { return m_currentDirectoryPath; }
    const QList<ResticNode> &directoryNodes() const { return m_directoryNodes; }
    const std::optional<ResticNode> &selectedNode() const { return m_selectedNode; }
    const QSet<QString> &checkedNodePaths() const { return m_checkedNodePaths; }
    RestoreOverwriteBehavior restoreConflictPolicy() const { return m_restoreConflictPolicy; }
    double restorePercentDone() const { return m_restorePercentDone; }
    qint64 restoreFilesRestored() const { return m_restoreFilesRestored; }
    bool isPreviewingQuickLook() const { return m_isPreviewingQuickLook; }
    const QList<SnapshotFileVersion> &fileVersions() const { return m_fileVersions; }
    bool isLoadingFileVersions() const { return m_isLoadingFileVersions; }
    const QString &searchQuery() const { return m_searchQuery; }
    const std::optional<QList<ResticNode>> &searchResults() const { return m_searchResults; }
    bool isLoadingSnapshots() const { return m_isLoadingSnapshots; }
    bool isLoadingNodes() const { return m_isLoadingNodes; }
    bool isSearching() const { return m_isSearching; }
    bool isRestoring() const { return m_isRestoring; }
    const std::optional<QUrl> &lastRestoredFileURL() const { return m_lastRestoredFileURL; }
    // Errors
    const std::optional<QString> &activeErrorMessage() const { return m_activeErrorMessage; }
    const std::optional<QUuid> &missingCredentialsErrorRepoID() const { return m_missingCredentialsErrorRepoID; }
    const QList<BackupPlan> &soleDestinationAlertPlans() const { return m_soleDestinationAlertPlans; }
    const QString &soleDestinationBlockedRepoName() const { return m_soleDestinationBlockedRepoName; }
    bool isShowingSoleDestinationAlert() const { return m_isShowingSoleDestinationAlert; }
    bool isStopping() const { return m_isStopping; }
    // Tasks
    const TaskHandlePtr &activeIntegrityTask() const { return m_activeIntegrityTask; }
    bool hasActiveIntegrityTask() const { return m_activeIntegrityTask != nullptr; }
    const TaskHandlePtr &activePruneTask() const { return m_activePruneTask; }
    bool hasActivePruneTask() const { return m_activePruneTask != nullptr; }
    const TaskHandlePtr &activeRestoreTask() const { return m_activeRestoreTask; }
    bool hasActiveRestoreTask() const { return m_activeRestoreTask != nullptr; }
    const TaskHandlePtr &activeQuickLookTask() const { return m_activeQuickLookTask; }
    bool hasActiveQuickLookTask() const { return m_activeQuickLookTask != nullptr; }
    const TaskHandlePtr &activeBrowseTask() const { return m_activeBrowseTask; }
    bool hasActiveBrowseTask() const { return m_activeBrowseTask != nullptr; }
    const TaskHandlePtr &activeVersionTask() const { return m_activeVersionTask; }
    bool hasActiveVersionTask() const { return m_activeVersionTask != nullptr; }
    const TaskHandlePtr &activeSearchTask() const { return m_activeSearchTask; }
    bool hasActiveSearchTask() const { return m_activeSearchTask != nullptr; }
    int quickLookGeneration() const { return m_quickLookGeneration; }
    int snapshotListGeneration() const { return m_snapshotListGeneration; }
    int directoryLoadGeneration() const { return m_directoryLoadGeneration; }
    int searchGeneration() const { return m_searchGeneration; }
    int versionGeneration() const { return m_versionGeneration; }

    // Derived state, computed at every read.
    // The plan the sidebar selects, when it exists.
    std::optional<BackupPlan> selectedPlan() const;
    // The location the sidebar selects, when it exists.
    std::optional<RepositoryProfile> selectedLocation() const;
    // The selected plan, else the first plan: what a backup start without a plan means.
    std::optional<BackupPlan> primaryPlan() const;
    bool hasRecentOrActiveFailure() const;
    bool hasAnyOperationInFlight() const;
    MenuBarIndicatorState menuBarIndicatorState() const;
    QString menuBarToolTip() const;
    // The location the snapshot browser shows.
    std::optional<RepositoryProfile> restoreRepository() const;
    // The snapshot browser's path bar for currentDirectoryPath.
    QList<BreadcrumbComponent> breadcrumbComponents() const;

    // The current time of the view model's clock.
    QDateTime currentTime() const { return now(); }

    // Activity log and errors.
    // The activity log.
    ActivityFeed &activity() const { return *m_activity; }
    // The error banner's message in both languages: it follows a later change of language.
    void showError(const QString &zh, const QString &en);
    // Shows the error: its (redacted) text in the error banner, the markers of incomplete
    // secrets or a locked repository, and a log line. A lock is marked on the repository the
    // failed operation worked on (none when it named none).
    void reportError(const std::exception_ptr &error, const std::optional<QUuid> &repositoryID = std::nullopt);
    // Closes the error banner: its message and the mark of a locked repository go together.
    void dismissError();
    // Closes the alert that a location is the only destination of plans.
    void dismissSoleDestinationAlert();

    // Workspace.
    AsyncTask<> reloadWorkspace();
    AsyncTask<> refreshCredentialCompleteness();
    LocationConnectionStatus connectionStatus(const RepositoryProfile &location) const;
    void pruneStaleStateDictionaries(const PersistedWorkspaceState &state);
    void reconcileSidebarSelection();
    // The workspace as stored now (the throwing pass-through of the onboarding wizard).
    AsyncTask<PersistedWorkspaceState> loadWorkspaceState();

    // Start-up, system events and termination.
    AsyncTask<> bootstrap();
    // Reads again, on a worker thread, which locations' drives are present. The answers are
    // kept: the screens and the scheduler read them without waiting. A location not read yet
    // counts as present. Called when the mount table or the workspace's locations change.
    AsyncTask<> refreshVolumeAvailability();
    void cleanupTransientPreviews();
    // The live diagnostic-log file, created (empty, private) when it does not exist yet.
    QString ensureDiagnosticLogFile();
    // Stops every task once and waits, a bounded time, for the work they run (and its restic
    // processes) to end, then finishes the shutdown. The termination path does the same in
    // steps, so that the windows go on while the work ends: beginTermination() cancels every
    // task and returns at once (the view model is stopping from then on), hasUnfinishedWork()
    // tells when the work has ended, and finishTermination() runs the last steps once.
    void prepareForTermination();
    void beginTermination();
    bool hasUnfinishedWork() const;
    void finishTermination();

    // Backups.
    // A backup run, its progress and each plan's outcome of its last run.
    BackupRunsModel &backups() const { return *m_backups; }
    // Starts a run of the plan (the primary plan when none is given); whether a run started.
    bool startBackup(const std::optional<QUuid> &planID, bool ignoreEnvironmentGuards);
    void handleBackupEvent(const BackupProgressEvent &event, const QUuid &planID);

    // Scheduling.
    // The scheduler loop, its pause and the backups a mounted drive starts.
    SchedulerLoop &scheduler() const { return *m_schedulerLoop; }
    AsyncTask<> evaluateDueSchedules(bool isWakeCatchUp);

    // Maintenance.
    AsyncTask<> runIntegrityCheck(QUuid repositoryID, std::optional<QString> readDataSubset);
    // Refused, with an error message, while a check or another prune runs or a backup writes to
    // the location.
    AsyncTask<> runManualRetentionPrune(QUuid repositoryID, RetentionPreset preset);
    // Deletes restic's cache on a worker thread; the coordinator refuses while a repository is busy.
    void purgeCache();
    // Where restic's cache lies (no disk is read).
    QString cacheDirectory() const { return m_coordinator->cacheDirectory(); }

    // Storage locations.
    // The coordinator's probe, unchanged (its error reaches the caller); a stop of `cancel` stops
    // restic and ends it with the engine's cancellation.
    AsyncTask<ConnectionProbeResult> probeConnection(RepositoryBackend backend, RepositorySecrets secrets,
                                                     std::stop_token cancel = {});
    // The coordinator's read of a location's stored secrets, to be run on a view's own worker
    // thread: it may wait for the keyring's unlock prompt as long as the user lets it.
    std::function<std::optional<RepositorySecrets>()> storedSecretsReader(const QUuid &repositoryID) const;
    // Creates the location (and turns its mount trigger on when asked), reloads, offers the
    // recovery-kit export when asked and logs; the new location, or none after a reported failure.
    AsyncTask<std::optional<RepositoryProfile>> createStorageLocation(QString name, RepositoryBackend backend,
                                                                      RepositorySecrets secrets, bool autoBackupOnMount,
                                                                      bool offerRecoveryKitExport);
    AsyncTask<std::optional<std::pair<RepositoryProfile, QList<ResticSnapshot>>>>
    importStorageLocation(QString name, RepositoryBackend backend, RepositorySecrets secrets, bool autoBackupOnMount);
    // Changes a location through the coordinator, takes the new workspace, re-reads the
    // completeness of secrets and logs; lets the coordinator's error through.
    AsyncTask<PersistedWorkspaceState> updateRepository(QUuid id, QString name, RepositoryBackend backend,
                                                        std::optional<RepositorySecrets> updatedSecrets,
                                                        bool autoBackupOnMount, bool autoCheckEnabled);
    void toggleAutoBackupOnMount(const RepositoryProfile &location, bool enabled);
    void toggleAutoCheck(const RepositoryProfile &location);
    // Whether the caller may ask the user to confirm the removal.
    AsyncTask<bool> prepareRemoveStorageLocation(RepositoryProfile location);
    AsyncTask<> confirmRemoveStorageLocation(RepositoryProfile location);
    AsyncTask<bool> unlockRepository(QUuid id);
    // Asks where the recovery kit of the location (else the selected location, else the first)
    // goes in a save panel, then writes it there in a task of its own.
    void exportRecoveryKitWithPanel(const std::optional<RepositoryProfile> &location);
    // "Halvet-Recovery-Kit-" + the location's name made safe for a file name + ".pdf".
    static QString recoveryKitFileName(const QString &locationName);
    // The first-run wizard's kit of a location not created yet: asks where it goes in a save
    // panel, writes it on a worker thread and shows it in the file manager; the file written, or
    // none when the user cancelled or the writing failed (reported).
    AsyncTask<std::optional<QString>> exportDraftRecoveryKitWithPanel(RecoveryKitPayload payload);

    // Plans.
    void openNewPlanEditor();
    void openEditPlanEditor(const BackupPlan &plan, PlanEditorTab tab);
    AsyncTask<bool> savePlanDraft(PlanDraft draft);
    void togglePlanEnabled(const BackupPlan &plan);
    AsyncTask<> deletePlan(QUuid id);
    // The onboarding wizard's pass-throughs; they let the coordinator's error through.
    AsyncTask<PersistedWorkspaceState> saveBackupPlan(BackupPlan plan);
    AsyncTask<PersistedWorkspaceState> setOnboardingCompleted(bool completed);
    // Marks the first run done and shows the workspace with the wizard's plan selected. Lets the
    // coordinator's error through.
    AsyncTask<> completeOnboarding(QUuid planID);

    // Snapshot browser: opening, snapshot list and folders. Loads keep a generation each; a load
    // whose generation was replaced, or whose task was cancelled, changes nothing when it ends.
    FilePreviewController *quickLookController() const { return m_quickLookController; }
    // Shows the browser on the location, from an empty state, and lists its snapshots.
    void openRestoreBrowser(const QUuid &repositoryID);
    // Lists the snapshots of the location (else of restoreRepository), then the folder shown.
    AsyncTask<> refreshSnapshots(std::optional<QUuid> repositoryID);
    // Browses the snapshot from its first backed-up folder (see loadDirectory for one the
    // snapshot does not hold); returns once that is listed.
    AsyncTask<> selectSnapshot(ResticSnapshot snapshot);
    // Lists a folder of the snapshot (of selectedSnapshotID when none is given). A path that the
    // snapshot does not hold as a folder shows the deepest folder of it that the snapshot holds,
    // else the root. On failure the entries shown stay, and the path bar shows their folder again.
    AsyncTask<> loadDirectory(std::optional<QString> snapshotID, QString path);
    AsyncTask<> navigateUpDirectory();
    // Search, ticks, preview and version history.
    // Searches the browsed snapshot for the query; a newer search, another snapshot, an opened
    // folder or the browser's closing stops it. A blank query ends the search instead.
    AsyncTask<> runSnapshotSearch();
    // Ends the search: the one running stops its restic and never lands; the folder shows again.
    void endSnapshotSearch();
    // The text of the search field as the user types it; the search runs with runSnapshotSearch().
    void editSearchQuery(const QString &query);
    // Selects the entry in the browser; the version history shown belongs to the entry it was
    // asked for, so it empties.
    void selectNode(const ResticNode &node);
    // What a restore does with files that exist at its destination.
    void chooseRestoreConflictPolicy(RestoreOverwriteBehavior policy);
    void toggleNodeChecked(const QString &path);
    // Extracts the file (of the snapshot given, else the selected one) and shows it in the
    // preview window; a superseded or abandoned extraction is wiped. A file larger than the
    // preview takes is refused with a message before anything runs.
    void previewNodeWithQuickLook(const ResticNode &node, const std::optional<QString> &snapshotID);
    void loadVersionHistoryForSelectedNode();
    // Empties fileVersions and drops the listing in flight: a history belongs to the file it was
    // asked for, and the selection moved on.
    void forgetVersionHistory();
    // Restores. Each asks for the destination in a panel and runs in a task of its own; none
    // starts while one runs.
    // Extracts one file to the file the user names, replacing it only once complete, with the
    // permissions the snapshot recorded (else those of the file it replaces, else a new file's);
    // a symbolic link comes back as a link to the target it recorded, replacing the same way.
    void restoreSingleFileWithPanel(const ResticNode &node, const std::optional<QString> &snapshotID);
    void restoreDirectoryWithPanel(const ResticNode &node);
    void restoreSelectedBatchWithPanel();
    void restoreEntireSnapshotWithPanel();
    void cancelActiveRestore();
    // Opens the file manager with the items selected (the restored-location bar's Reveal).
    void revealInFileManager(const QStringList &paths);
    // The clipboard.
    // Copies the text; a sensitive one is marked so that clipboard managers keep it out of their
    // history.
    void copyToPasteboard(const QString &text, bool isSensitive);
    // Diagnostics.
    // The locations, without secrets, as sorted, pretty-printed JSON.
    QString sanitizedWorkspaceAuditJSON() const;
    // The redacted report of the newest diagnostic-log records (or, with none, the activity log).
    QString diagnosticReportText(bool errorsOnly);
    // The same report in two steps: what it needs of the view model is taken now, on the GUI
    // thread; the work returned reads the log and may run on any thread, also after the view
    // model is gone (it shares the log store).
    std::function<QString()> prepareDiagnosticReport(bool errorsOnly) const;
    void revealDiagnosticLogInFinder();
    // Writes the report to a private file the user names; the report is built and written on a
    // worker thread.
    AsyncTask<> exportDiagnosticLogsWithPanel(bool errorsOnly);

    // Bookkeeping that no screen shows: whether start-up and termination have run.
    bool hasBootstrapped() const { return m_hasBootstrapped; }
    bool didPrepareForTermination() const { return m_didPrepareForTermination; }

    // Work running on worker threads now (for tests and diagnostics).
    int runningWorkCount() const { return m_workers.runningCount(); }

signals:
    void workspaceStateChanged();
    void credentialCompletenessByRepoIDChanged();
    void runtimeConnectionErrorByRepoIDChanged();
    // A file system was mounted or unmounted.
    void mountTableChanged();
    void isBackingUpChanged();
    void activeBackupRepositoryIDChanged();
    void isRepositoryLockedErrorChanged();
    void lockedRepositoryIDChanged();
    void isCheckingIntegrityChanged();
    void checkingRepositoryIDChanged();
    void isApplyingRetentionPruneChanged();
    void pruningRepositoryIDChanged();
    void lastRetentionSummaryByRepoIDChanged();
    void lastIntegrityResultChanged();
    void restoreRepositoryIDChanged();
    void snapshotsChanged();
    void selectedSnapshotIDChanged();
    void currentDirectoryPathChanged();
    void directoryNodesChanged();
    void selectedNodeChanged();
    void checkedNodePathsChanged();
    void restoreConflictPolicyChanged();
    void restorePercentDoneChanged();
    void restoreFilesRestoredChanged();
    void isPreviewingQuickLookChanged();
    void fileVersionsChanged();
    void isLoadingFileVersionsChanged();
    void searchQueryChanged();
    void searchResultsChanged();
    void isLoadingSnapshotsChanged();
    void isLoadingNodesChanged();
    void isSearchingChanged();
    void isRestoringChanged();
    void lastRestoredFileURLChanged();
    void activeErrorMessageChanged();
    void missingCredentialsErrorRepoIDChanged();
    void soleDestinationAlertPlansChanged();
    void soleDestinationBlockedRepoNameChanged();
    void isShowingSoleDestinationAlertChanged();
    void isStoppingChanged();
    void activeIntegrityTaskChanged();
    void activePruneTaskChanged();
    void activeRestoreTaskChanged();
    void activeQuickLookTaskChanged();
    void activeBrowseTaskChanged();
    void activeVersionTaskChanged();
    void activeSearchTaskChanged();
    void quickLookGenerationChanged();
    void snapshotListGenerationChanged();
    void directoryLoadGenerationChanged();
    void searchGenerationChanged();
    void versionGenerationChanged();
    // Any stored field changed, so a derived property may have.
    void derivedStateChanged();

private:
    using Self = BackupWorkbenchViewModel;

    // The fields' writers: only the view model's own operations write its fields.
    void setWorkspaceState(const PersistedWorkspaceState &value)
    {
        assign(m_workspaceState, value, &Self::workspaceStateChanged);
    }
    void setCredentialCompletenessByRepoID(const QHash<QUuid, bool> &value)
    {
        assign(m_credentialCompletenessByRepoID, value, &Self::credentialCompletenessByRepoIDChanged);
    }
    void setRuntimeConnectionErrorByRepoID(const QHash<QUuid, QString> &value)
    {
        assign(m_runtimeConnectionErrorByRepoID, value, &Self::runtimeConnectionErrorByRepoIDChanged);
    }
    void setIsBackingUp(bool value) { assign(m_isBackingUp, value, &Self::isBackingUpChanged); }
    void setActiveBackupRepositoryID(const std::optional<QUuid> &value)
    {
        assign(m_activeBackupRepositoryID, value, &Self::activeBackupRepositoryIDChanged);
    }
    void setIsRepositoryLockedError(bool value)
    {
        assign(m_isRepositoryLockedError, value, &Self::isRepositoryLockedErrorChanged);
    }
    void setLockedRepositoryID(const std::optional<QUuid> &value)
    {
        assign(m_lockedRepositoryID, value, &Self::lockedRepositoryIDChanged);
    }
    void setIsCheckingIntegrity(bool value) { assign(m_isCheckingIntegrity, value, &Self::isCheckingIntegrityChanged); }
    void setCheckingRepositoryID(const std::optional<QUuid> &value)
    {
        assign(m_checkingRepositoryID, value, &Self::checkingRepositoryIDChanged);
    }
    void setIsApplyingRetentionPrune(bool value)
    {
        assign(m_isApplyingRetentionPrune, value, &Self::isApplyingRetentionPruneChanged);
    }
    void setPruningRepositoryID(const std::optional<QUuid> &value)
    {
        assign(m_pruningRepositoryID, value, &Self::pruningRepositoryIDChanged);
    }
    void setLastRetentionSummaryByRepoID(const QHash<QUuid, QString> &value)
    {
        assign(m_lastRetentionSummaryByRepoID, value, &Self::lastRetentionSummaryByRepoIDChanged);
    }
    void setLastIntegrityResult(const std::optional<IntegrityCheckResult> &value)
    {
        assign(m_lastIntegrityResult, value, &Self::lastIntegrityResultChanged);
    }
    void setRestoreRepositoryID(const std::optional<QUuid> &value)
    {
        assign(m_restoreRepositoryID, value, &Self::restoreRepositoryIDChanged);
    }
    void setSnapshots(const QList<ResticSnapshot> &value) { assign(m_snapshots, value, &Self::snapshotsChanged); }
    void setSelectedSnapshotID(const std::optional<QString> &value)
    {
        assign(m_selectedSnapshotID, value, &Self::selectedSnapshotIDChanged);
    }
    void setCurrentDirectoryPath(const QString &value)
    {
        assign(m_currentDirectoryPath, value, &Self::currentDirectoryPathChanged);
    }
    void setDirectoryNodes(const QList<ResticNode> &value)
    {
        assign(m_directoryNodes, value, &Self::directoryNodesChanged);
    }
    void setSelectedNode(const std::optional<ResticNode> &value)
    {
        assign(m_selectedNode, value, &Self::selectedNodeChanged);
    }
    void setCheckedNodePaths(const QSet<QString> &value)
    {
        assign(m_checkedNodePaths, value, &Self::checkedNodePathsChanged);
    }
    void setRestoreConflictPolicy(RestoreOverwriteBehavior value)
    {
        assign(m_restoreConflictPolicy, value, &Self::restoreConflictPolicyChanged);
    }
    void setRestorePercentDone(double value) { assign(m_restorePercentDone, value, &Self::restorePercentDoneChanged); }
    void setRestoreFilesRestored(qint64 value)
    {
        assign(m_restoreFilesRestored, value, &Self::restoreFilesRestoredChanged);
    }
    void setIsPreviewingQuickLook(bool value)
    {
        assign(m_isPreviewingQuickLook, value, &Self::isPreviewingQuickLookChanged);
    }
    void setFileVersions(const QList<SnapshotFileVersion> &value)
    {
        assign(m_fileVersions, value, &Self::fileVersionsChanged);
    }
    void setIsLoadingFileVersions(bool value)
    {
        assign(m_isLoadingFileVersions, value, &Self::isLoadingFileVersionsChanged);
    }
    void setSearchQuery(const QString &value) { assign(m_searchQuery, value, &Self::searchQueryChanged); }
    void setSearchResults(const std::optional<QList<ResticNode>> &value)
    {
        assign(m_searchResults, value, &Self::searchResultsChanged);
    }
    void setIsLoadingSnapshots(bool value) { assign(m_isLoadingSnapshots, value, &Self::isLoadingSnapshotsChanged); }
    void setIsLoadingNodes(bool value) { assign(m_isLoadingNodes, value, &Self::isLoadingNodesChanged); }
    void setIsSearching(bool value) { assign(m_isSearching, value, &Self::isSearchingChanged); }
    void setIsRestoring(bool value) { assign(m_isRestoring, value, &Self::isRestoringChanged); }
    void setLastRestoredFileURL(const std::optional<QUrl> &value)
    {
        assign(m_lastRestoredFileURL, value, &Self::lastRestoredFileURLChanged);
    }
    void setActiveErrorMessage(const std::optional<QString> &value)
    {
        assign(m_activeErrorMessage, value, &Self::activeErrorMessageChanged);
    }
    void setMissingCredentialsErrorRepoID(const std::optional<QUuid> &value)
    {
        assign(m_missingCredentialsErrorRepoID, value, &Self::missingCredentialsErrorRepoIDChanged);
    }
    void setSoleDestinationAlertPlans(const QList<BackupPlan> &value)
    {
        assign(m_soleDestinationAlertPlans, value, &Self::soleDestinationAlertPlansChanged);
    }
    void setSoleDestinationBlockedRepoName(const QString &value)
    {
        assign(m_soleDestinationBlockedRepoName, value, &Self::soleDestinationBlockedRepoNameChanged);
    }
    void setIsShowingSoleDestinationAlert(bool value)
    {
        assign(m_isShowingSoleDestinationAlert, value, &Self::isShowingSoleDestinationAlertChanged);
    }
    void setActiveIntegrityTask(const TaskHandlePtr &value)
    {
        assign(m_activeIntegrityTask, value, &Self::activeIntegrityTaskChanged);
    }
    void setActivePruneTask(const TaskHandlePtr &value)
    {
        assign(m_activePruneTask, value, &Self::activePruneTaskChanged);
    }
    void setActiveRestoreTask(const TaskHandlePtr &value)
    {
        assign(m_activeRestoreTask, value, &Self::activeRestoreTaskChanged);
    }
    void setActiveQuickLookTask(const TaskHandlePtr &value)
    {
        assign(m_activeQuickLookTask, value, &Self::activeQuickLookTaskChanged);
    }
    void setActiveBrowseTask(const TaskHandlePtr &value)
    {
        assign(m_activeBrowseTask, value, &Self::activeBrowseTaskChanged);
    }
    void setActiveVersionTask(const TaskHandlePtr &value)
    {
        assign(m_activeVersionTask, value, &Self::activeVersionTaskChanged);
    }
    void setActiveSearchTask(const TaskHandlePtr &value)
    {
        assign(m_activeSearchTask, value, &Self::activeSearchTaskChanged);
    }
    void setQuickLookGeneration(int value) { assign(m_quickLookGeneration, value, &Self::quickLookGenerationChanged); }
    void setSnapshotListGeneration(int value)
    {
        assign(m_snapshotListGeneration, value, &Self::snapshotListGenerationChanged);
    }
    void setDirectoryLoadGeneration(int value)
    {
        assign(m_directoryLoadGeneration, value, &Self::directoryLoadGenerationChanged);
    }
    void setSearchGeneration(int value) { assign(m_searchGeneration, value, &Self::searchGenerationChanged); }
    void setVersionGeneration(int value) { assign(m_versionGeneration, value, &Self::versionGenerationChanged); }

    template <typename T>
    void assign(T &field, const T &value, void (Self::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
        emit derivedStateChanged();
    }
    template <typename T>
    void assignAlways(T &field, const T &value, void (Self::*changed)())
    {
        field = value;
        emit(this->*changed)();
        emit derivedStateChanged();
    }
    // Changes one entry of a map field (notifying only on a change); nullopt removes it.
    template <typename K, typename V>
    void assignEntry(QHash<K, V> &map, const K &key, const std::optional<V> &value, void (Self::*changed)())
    {
        QHash<K, V> changedMap = map;
        if (value)
            changedMap.insert(key, *value);
        else
            changedMap.remove(key);
        assign(map, changedMap, changed);
    }

    // Runs (a copy of) blocking work on a worker thread; awaited from a task of this object. The
    // work is a named lambda (see WorkerThreads::run) and touches nothing of the view model.
    template <typename Work>
    auto onWorker(Work &work, std::stop_token cancel = std::stop_token())
    {
        return m_workers.run(this, std::move(cancel), work);
    }

    // onWorker(), with a failure reported (reportError, for the repository the work is on) and
    // given as none.
    template <typename Work>
    AsyncTask<std::optional<std::invoke_result_t<Work &, std::stop_token>>>
    onWorkerReportingFailure(Work &work, std::optional<QUuid> repositoryID = std::nullopt)
    {
        std::exception_ptr failure;
        try {
            co_return co_await onWorker(work);
        } catch (...) {
            failure = std::current_exception();
        }
        reportError(failure, repositoryID);
        co_return std::nullopt;
    }

    // The identifiers of the workspace's plans and of its locations.
    static QSet<QUuid> planIDsOf(const PersistedWorkspaceState &state);
    static QSet<QUuid> locationIDsOf(const PersistedWorkspaceState &state);

    QDateTime now() const;
    // Lines of the activity log (see ActivityFeed).
    void appendLog(ActivityLogEntry::Level level, const QString &message);
    void appendLog(ActivityLogEntry::Level level, const QString &zh, const QString &en);
    // After a change of language: the error banner, the retention summaries and the backup
    // warnings that still show a text written in both languages show it in the new one.
    void relocalizeShownTexts();
    bool isVolumeAvailable(const RepositoryProfile &location) const;
    LocalizedText text{[this] { return m_settings->appLanguage(); }};
    std::optional<BackupPlan> planWithID(const QUuid &id) const;
    std::optional<RepositoryProfile> locationWithID(const QUuid &id) const;
    // Whether a location can take a backup now: its drive is present and its secrets are not
    // known to be incomplete.
    bool isReachableDestination(const RepositoryProfile &location) const;
    static QList<QUuid> activeDestinationIDs(const BackupPlan &plan);
    static bool isCancellation(const std::exception_ptr &error);
    void askForNotificationPermissionOnce();

    // Takes the workspace as the copy, drops the state of records it no longer has, re-reads the
    // completeness of secrets and repairs the sidebar selection.
    AsyncTask<> adoptWorkspace(PersistedWorkspaceState state);
    // Cancels the task and forgets it.
    void cancelTask(const TaskHandlePtr &task, void (Self::*setTask)(const TaskHandlePtr &));
    void cancelBrowsingTasks();
    // Shows the entries of the folder, its first file (else its first entry) selected.
    void showListedFolder(const QString &folder, const QList<ResticNode> &nodes);
    AsyncTask<> runBackupTask(TaskHandlePtr task, BackupPlan plan, int generation);
    void settleBackupRun(int generation);
    void setupWorkspaceObservers();
    AsyncTask<> handleVolumeMounted(QString mountPoint);
    // Starts the first plan the mounted drive triggers that can run; while a backup, check or
    // prune runs, the drive waits for it to end (`waited`: it waited already and was logged).
    void startBackupForMountedVolume(const QString &mountPoint, bool waited);
    // The drives mounted while other work ran, once that work has ended.
    void startBackupsOfWaitingMounts();
    QString mountInfoPath() const;
    // Which of the locations' drives are absent; runs on a worker thread.
    std::function<QSet<QUuid>(const QList<RepositoryProfile> &)> absentVolumeReader() const;
    // What a reading of drives depends on: each location's id and backend.
    static QList<std::pair<QUuid, RepositoryBackend>> volumeKeysOf(const QList<RepositoryProfile> &locations);
    // Takes the reading of drives started as `reading` unless a later one is taken already;
    // whether it was taken.
    bool adoptVolumeReading(int reading, const QSet<QUuid> &absent);
    void startSchedulerLoop();
    AsyncTask<> runSchedulerTick();
    AsyncTask<> evaluateMaintenanceTasks();
    // After a location was created or imported: turns its mount trigger on when asked and takes
    // the stored workspace. The location is stored by then, so a failure of these steps is a
    // warning in the log and the location is kept as it is (a retry would find it taken).
    AsyncTask<> settleAddedLocation(RepositoryProfile &location, bool turnMountTriggerOn);
    // After a stored location changed: takes the workspace as the copy, re-reads the completeness
    // of secrets (a complete location loses its connection error, and the banner of its missing
    // secrets goes) and logs the update under the name.
    AsyncTask<> settleUpdatedLocation(QUuid id, QString name, PersistedWorkspaceState state);
    // Turns one switch of the stored location, nothing else of it (a copy the screen held since an
    // edit cannot undo the edit, nor a switch turned meanwhile).
    AsyncTask<> runLocationSwitch(QUuid locationID, WorkspaceSwitch which, bool on);
    AsyncTask<> runPlanEnabledToggle(QUuid planID, bool enabled);
    AsyncTask<> runCacheCapMaintenance(qint64 maxBytes);
    AsyncTask<> runCachePurge();

    // Owned services.
    std::shared_ptr<CoordinatorService> m_coordinator;
    Dependencies m_dependencies;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<SystemGuarding> m_systemGuard;
    // Shared with the report and start-up work that reads it on worker threads, which may outlive
    // the view model at exit.
    std::shared_ptr<DiagnosticLogStore> m_diagnosticLogStore;
    UserNotificationService *m_notificationService = nullptr;
    // Made at start-up.
    LogindSleepMonitor *m_sleepMonitor = nullptr;
    MountInfoWatcher *m_mountWatcher = nullptr;

    // What the parts work with, and the parts.
    WorkbenchContext m_context;
    SettingsModel *m_settings = nullptr;
    NavigationModel *m_navigation = nullptr;
    SystemStatusModel *m_systemStatus = nullptr;
    // Workspace
    PersistedWorkspaceState m_workspaceState;
    QHash<QUuid, bool> m_credentialCompletenessByRepoID;
    QHash<QUuid, QString> m_runtimeConnectionErrorByRepoID;
    // System
    // The locations whose drive was absent at the last reading, the locations that reading is
    // for, and the numbers of the last reading started and taken.
    QSet<QUuid> m_absentVolumeIDs;
    QList<std::pair<QUuid, RepositoryBackend>> m_volumeKeys;
    int m_volumeReadingsStarted = 0;
    int m_volumeReadingTaken = 0;
    // Backup
    bool m_isBackingUp = false;
    std::optional<QUuid> m_activeBackupRepositoryID;
    bool m_isRepositoryLockedError = false;
    std::optional<QUuid> m_lockedRepositoryID;
    // Maintenance
    bool m_isCheckingIntegrity = false;
    std::optional<QUuid> m_checkingRepositoryID;
    bool m_isApplyingRetentionPrune = false;
    std::optional<QUuid> m_pruningRepositoryID;
    QHash<QUuid, QString> m_lastRetentionSummaryByRepoID;
    std::optional<IntegrityCheckResult> m_lastIntegrityResult;
    // Restore
    std::optional<QUuid> m_restoreRepositoryID;
    QList<ResticSnapshot> m_snapshots;
    std::optional<QString> m_selectedSnapshotID;
    QString m_currentDirectoryPath = QStringLiteral("/");
    QList<ResticNode> m_directoryNodes;
    // The folder whose entries m_directoryNodes holds: the path bar moves on ahead of it while a
    // listing runs.
    QString m_listedDirectoryPath = QStringLiteral("/");
    std::optional<ResticNode> m_selectedNode;
    QSet<QString> m_checkedNodePaths;
    RestoreOverwriteBehavior m_restoreConflictPolicy = RestoreOverwriteBehavior::isolatedSubfolder;
    double m_restorePercentDone = 0;
    qint64 m_restoreFilesRestored = 0;
    bool m_isPreviewingQuickLook = false;
    QList<SnapshotFileVersion> m_fileVersions;
    bool m_isLoadingFileVersions = false;
    QString m_searchQuery;
    std::optional<QList<ResticNode>> m_searchResults;
    bool m_isLoadingSnapshots = false;
    bool m_isLoadingNodes = false;
    bool m_isSearching = false;
    bool m_isRestoring = false;
    std::optional<QUrl> m_lastRestoredFileURL;
    // Errors
    std::optional<QString> m_activeErrorMessage;
    // The Chinese and English forms of the last error message shown in both languages and of
    // each location's retention summary.
    std::optional<std::pair<QString, QString>> m_activeErrorForms;
    QHash<QUuid, std::pair<QString, QString>> m_retentionSummaryForms;
    std::optional<QUuid> m_missingCredentialsErrorRepoID;
    QList<BackupPlan> m_soleDestinationAlertPlans;
    QString m_soleDestinationBlockedRepoName;
    bool m_isShowingSoleDestinationAlert = false;
    bool m_isStopping = false;
    ActivityFeed *m_activity = nullptr;
    BackupRunsModel *m_backups = nullptr;
    SchedulerLoop *m_schedulerLoop = nullptr;
    // Tasks
    TaskHandlePtr m_activeIntegrityTask;
    TaskHandlePtr m_activePruneTask;
    TaskHandlePtr m_activeRestoreTask;
    TaskHandlePtr m_activeQuickLookTask;
    TaskHandlePtr m_activeBrowseTask;
    TaskHandlePtr m_activeVersionTask;
    TaskHandlePtr m_activeSearchTask;
    // The location the running restore reads, while one runs.
    std::optional<QUuid> m_restoringRepositoryID;
    int m_quickLookGeneration = 0;
    int m_snapshotListGeneration = 0;
    int m_directoryLoadGeneration = 0;
    int m_searchGeneration = 0;
    int m_versionGeneration = 0;
    FolderListingCache m_folderListings;

    // Bookkeeping, not shown by any screen.
    bool m_hasBootstrapped = false;
    bool m_didPrepareForTermination = false;

    // Snapshot browser, restores, exports and diagnostics.
    struct FolderRestore;
    // The browsed location and the snapshot given, else the browsed one; none without either.
    std::optional<std::pair<QUuid, QString>> browsedSnapshot(const std::optional<QString> &snapshotID) const;
    AsyncTask<> runBrowseTask(TaskHandlePtr task, QUuid repositoryID);
    AsyncTask<> refreshSnapshotsIn(TaskHandlePtr task, std::optional<QUuid> repositoryID);
    AsyncTask<> loadDirectoryIn(TaskHandlePtr task, std::optional<QString> snapshotID, QString path);
    AsyncTask<> runPreviewTask(TaskHandlePtr task, int generation, QUuid repositoryID, QString snapshotID,
                               ResticNode node);
    AsyncTask<> runVersionTask(TaskHandlePtr task, int generation, QUuid repositoryID, QString filePath,
                               std::optional<QList<ResticSnapshot>> knownSnapshots);
    // Marks a restore out of the location as running from now on, with its progress at zero, and
    // makes its task.
    TaskHandlePtr beginRestore(const QUuid &repositoryID);
    void endRestore();
    AsyncTask<> runSingleFileRestore(TaskHandlePtr task, QUuid repositoryID, QString snapshotID, ResticNode node,
                                     QString destination);
    void runRestorePanel(const QString &title, const QStringList &includePaths,
                         const std::optional<QString> &subtreeHintPath, const QString &logLabelZh,
                         const QString &logLabelEn);
    AsyncTask<> runFolderRestore(TaskHandlePtr task, FolderRestore restore);
    void handleRestoreEvent(const RestoreProgressEvent &event);
    AsyncTask<> runRecoveryKitExport(QUuid repositoryID, QString destination);

    FilePreviewController *m_quickLookController = nullptr;
    std::shared_ptr<FilePanels> m_filePanels;

    // Last member: destroyed first, so no work outlives the fields above.
    WorkerThreads m_workers;
};

} // namespace halvet
