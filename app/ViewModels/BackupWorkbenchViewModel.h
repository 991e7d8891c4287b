#pragma once

#include "ActivityFeed.h"
#include "ActivityLogEntry.h"
#include "AsyncTask.h"
#include "BreadcrumbComponent.h"
#include "DestinationProgressStatus.h"
#include "ErrorDescription.h"
#include "FolderListingCache.h"
#include "LocationConnectionStatus.h"
#include "MenuBarIndicatorState.h"
#include "NavigationModel.h"
#include "OperationGate.h"
#include "SettingsModel.h"
#include "SystemStatusModel.h"
#include "TaskHandle.h"
#include "WorkbenchContext.h"
#include "WorkerThreads.h"
#include "WorkspaceModel.h"

#include "Coordinator/CoordinatorService.h"
#include "Engine/BackupProgressEvent.h"
#include "Engine/BackupSummaryEvent.h"
#include "Engine/ResticNode.h"
#include "Engine/ResticSnapshot.h"
#include "Engine/RestoreOverwriteBehavior.h"
#include "Engine/SnapshotFileVersion.h"
#include "Localization/LocalizedText.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Persistence/RepositoryProfile.h"
#include "Platform/Clock.h"
#include "Services/FilePreviewController.h"
#include "Services/GuardDecision.h"
#include "Storage/RepositoryBackend.h"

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
class LocationOperations;
class LogindSleepMonitor;
class MaintenanceModel;
class MountInfoWatcher;
class PlanOperations;
class SchedulerLoop;
class SystemGuarding;
class UserNotificationService;

// The application's state on the GUI thread and the composition root of its parts. Its parts so
// far: the activity log and the errors shown (ActivityFeed, activity()), the copy of the
// workspace and each location's status (WorkspaceModel, workspace()), which operation runs on
// which repository (OperationGate, gate()), the settings (SettingsModel, settings()), where the
// user is (NavigationModel, navigation()), the machine and the engine as last read
// (SystemStatusModel, systemStatus()), maintenance (MaintenanceModel, maintenance()), what the
// user does to storage locations and plans (LocationOperations, locations(); PlanOperations,
// plans()), a backup run and its progress (BackupRunsModel, backups()), the automatic work
// (SchedulerLoop, scheduler()); the rest (the snapshot browser, restores) is still its own. It
// reaches the core only through its coordinator; the coordinator's blocking calls run on worker
// threads and come back to the GUI thread.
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
// the parts), _ActivityLog.cpp (texts that follow the language), _Reload.cpp, _Derived.cpp and
// _Startup.cpp; the snapshot browser in _RestoreBrowser.cpp and _BrowserLookups.cpp, restores in
// _Restore.cpp, showing files and the clipboard in _Exports.cpp, the report, log export and audit
// in _Diagnostics.cpp.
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
    // System
    // Backup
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
    bool isRestoring() const { return m_gate->isRunning(OperationGate::Operation::restore); }
    const std::optional<QUrl> &lastRestoredFileURL() const { return m_lastRestoredFileURL; }
    // Errors
    bool isStopping() const { return m_isStopping; }
    // Tasks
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
    // The activity log and the errors shown.
    ActivityFeed &activity() const { return *m_activity; }
    // Which operation runs on which repository.
    OperationGate &gate() const { return *m_gate; }
    // The workspace as last read and each location's status.
    WorkspaceModel &workspace() const { return *m_workspace; }

    // Workspace (the rest is WorkspaceModel's).
    // Drops the state of the plans and locations the workspace no longer has.
    void pruneStaleStateDictionaries(const PersistedWorkspaceState &state);
    void reconcileSidebarSelection();

    // Start-up, system events and termination.
    AsyncTask<> bootstrap();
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

    // Backups: a run, its progress and each plan's outcome of its last run.
    BackupRunsModel &backups() const { return *m_backups; }
    // Scheduling: the scheduler loop, its pause and the backups a mounted drive starts.
    SchedulerLoop &scheduler() const { return *m_schedulerLoop; }

    // Maintenance, and what the user does to storage locations and plans.
    MaintenanceModel &maintenance() const { return *m_maintenance; }
    LocationOperations &locations() const { return *m_locations; }
    PlanOperations &plans() const { return *m_plans; }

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
    // A file system was mounted or unmounted.
    void mountTableChanged();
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
    void isStoppingChanged();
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
    void setLastRestoredFileURL(const std::optional<QUrl> &value)
    {
        assign(m_lastRestoredFileURL, value, &Self::lastRestoredFileURLChanged);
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

    // Makes the activity feed, the gate and the workspace, and fills the context with them.
    void makeSharedParts();
    // Makes maintenance and the operations on locations and plans (after the shared parts, the
    // navigation and the system status), and hooks what their changes mean elsewhere.
    void makeOperationParts();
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
        m_activity->reportError(failure, repositoryID);
        co_return std::nullopt;
    }

    QDateTime now() const;
    // Lines of the activity log (see ActivityFeed).
    void appendLog(ActivityLogEntry::Level level, const QString &message);
    void appendLog(ActivityLogEntry::Level level, const QString &zh, const QString &en);
    // After a change of language: the error banner and the retention summaries that still show
    // a text written in both languages show it in the new one.
    void relocalizeShownTexts();
    LocalizedText text{[this] { return m_settings->appLanguage(); }};
    static bool isCancellation(const std::exception_ptr &error);
    void askForNotificationPermissionOnce();

    // Cancels the task and forgets it.
    void cancelTask(const TaskHandlePtr &task, void (Self::*setTask)(const TaskHandlePtr &));
    void cancelBrowsingTasks();
    // Shows the entries of the folder, its first file (else its first entry) selected.
    void showListedFolder(const QString &folder, const QList<ResticNode> &nodes);
    void setupWorkspaceObservers();
    QString mountInfoPath() const;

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
    std::optional<QUrl> m_lastRestoredFileURL;
    // Errors
    bool m_isStopping = false;
    OperationGate *m_gate = nullptr;
    WorkspaceModel *m_workspace = nullptr;
    BackupRunsModel *m_backups = nullptr;
    SchedulerLoop *m_schedulerLoop = nullptr;
    ActivityFeed *m_activity = nullptr;
    MaintenanceModel *m_maintenance = nullptr;
    LocationOperations *m_locations = nullptr;
    PlanOperations *m_plans = nullptr;
    // Tasks
    TaskHandlePtr m_activeRestoreTask;
    TaskHandlePtr m_activeQuickLookTask;
    TaskHandlePtr m_activeBrowseTask;
    TaskHandlePtr m_activeVersionTask;
    TaskHandlePtr m_activeSearchTask;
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

    FilePreviewController *m_quickLookController = nullptr;
    std::shared_ptr<FilePanels> m_filePanels;

    // Last member: destroyed first, so no work outlives the fields above.
    WorkerThreads m_workers;
};

} // namespace halvet
