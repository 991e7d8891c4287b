#pragma once

#include "ActivityFeed.h"
#include "ActivityLogEntry.h"
#include "AsyncTask.h"
#include "DestinationProgressStatus.h"
#include "ErrorDescription.h"
#include "LocationConnectionStatus.h"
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
#include "Localization/LocalizedText.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Persistence/RepositoryProfile.h"
#include "Platform/Clock.h"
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
#include <sys/types.h>

namespace halvet {

class ActivityFeed;
class BackupRunsModel;
class DiagnosticLogStore;
class FilePanels;
class LocationOperations;
class LogindSleepMonitor;
class SecretServiceWatcher;
class MaintenanceModel;
class MountInfoWatcher;
class PlanOperations;
class SchedulerLoop;
class RestoresModel;
class SnapshotBrowserModel;
class SystemGuarding;
class TrayStatusModel;
class UserNotificationService;

// The application's state on the GUI thread and the composition root of its parts. Its parts so
// far: the activity log and the errors shown (ActivityFeed, activity()), the copy of the
// workspace and each location's status (WorkspaceModel, workspace()), which operation runs on
// which repository (OperationGate, gate()), the settings (SettingsModel, settings()), where the
// user is (NavigationModel, navigation()), the machine and the engine as last read
// (SystemStatusModel, systemStatus()), maintenance (MaintenanceModel, maintenance()), what the
// user does to storage locations and plans (LocationOperations, locations(); PlanOperations,
// plans()), the snapshot browser (SnapshotBrowserModel, browser()), the restores out of it
// (RestoresModel, restores()), a backup run and its progress (BackupRunsModel, backups()), the
// automatic work (SchedulerLoop, scheduler()) and what the tray says (TrayStatusModel,
// trayStatus()). It reaches the core only through its coordinator; the coordinator's blocking
// calls run on worker threads and come back to the GUI thread.
//
// Each part keeps its own fields, with a reader and a change signal; a screen follows the parts
// it shows. The root itself holds only whether it is stopping and its start-up bookkeeping.
//
// Operations that wait return an AsyncTask: a caller may co_await it or let it run on.
//
// BackupWorkbenchViewModel.cpp makes the parts (makeParts(), where the compiler checks that each
// is made after the parts it is given) and wires them, and holds start-up and termination;
// _Diagnostics.cpp the report, the log export and the audit.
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
        // The bus the keyring's appearing and unlocking are heard on: the session bus when absent.
        std::optional<QDBusConnection> sessionBus;
        // When secrets the keyring did not answer for are read again (WorkspaceModel).
        std::chrono::milliseconds keyringRetry = std::chrono::seconds(15);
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
        // Changes the permissions of a restored file through its descriptor, as fchmod does (0, or
        // -1 with errno set): fchmod when absent.
        std::function<int(int fd, mode_t mode)> changeFileMode;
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
    // Whether termination has begun.
    bool isStopping() const { return m_isStopping; }

    // Whether any operation runs on a repository.
    bool hasAnyOperationInFlight() const;
    // What the tray shows: its indicator, its tooltip and the failure mark.
    TrayStatusModel &trayStatus() const { return *m_trayStatus; }

    // The current time of the view model's clock.
    QDateTime currentTime() const { return m_context.clock->now(); }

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

    // The snapshot browser and restores.
    SnapshotBrowserModel &browser() const { return *m_browser; }
    RestoresModel &restores() const { return *m_restores; }
    // Shows the files in the file manager.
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

    // Whether start-up has read the workspace and chosen the surface the main window starts with
    // (the wizard on a first run): the main window shows from then on, so that its first frame
    // is that surface.
    bool hasChosenStartingSurface() const { return m_hasChosenStartingSurface; }

    // Bookkeeping that no screen shows: whether start-up and termination have run.
    bool hasBootstrapped() const { return m_hasBootstrapped; }
    bool didPrepareForTermination() const { return m_didPrepareForTermination; }

    // Work running on worker threads now (for tests and diagnostics).
    int runningWorkCount() const { return m_workers.runningCount(); }

signals:
    // A file system was mounted or unmounted.
    void mountTableChanged();
    void isStoppingChanged();
    // Start-up has chosen the surface the main window starts with.
    void startingSurfaceChosen();

private:
    using Self = BackupWorkbenchViewModel;

    // Makes the parts, each after the parts it is given (the compiler checks the order).
    void makeParts();
    // Hooks what a change of one part means to the others; every part exists by then.
    void wireParts();
    LocalizedText text{[this] { return m_settings->appLanguage(); }};
    void askForNotificationPermissionOnce();

    void setupWorkspaceObservers();
    // Hears the keyring appear or be unlocked (once).
    void watchKeyring();
    QString mountInfoPath() const;

    // What the view model is built with, every service left empty in its production form.
    Dependencies m_dependencies;
    // Shared with the report and start-up work that reads it on worker threads, which may outlive
    // the view model at exit.
    std::shared_ptr<DiagnosticLogStore> m_diagnosticLogStore;
    UserNotificationService *m_notificationService = nullptr;
    // Made at start-up.
    LogindSleepMonitor *m_sleepMonitor = nullptr;
    SecretServiceWatcher *m_keyringWatcher = nullptr;
    MountInfoWatcher *m_mountWatcher = nullptr;
    bool m_isStopping = false;
    // Bookkeeping, not shown by any screen.
    bool m_hasBootstrapped = false;
    bool m_hasChosenStartingSurface = false;
    bool m_didPrepareForTermination = false;

    // The threads the parts' blocking work runs on. The destructor stops and joins them before
    // any part goes, so no work outlives what it reports to.
    WorkerThreads m_workers;
    // What every part works with.
    WorkbenchContext m_context;
    // The parts, made by makeParts() once every member above exists; the destructor destroys
    // them in the reverse order of their making, whatever the order of these lines.
    std::unique_ptr<SettingsModel> m_settings;
    std::unique_ptr<ActivityFeed> m_activity;
    std::unique_ptr<WorkspaceModel> m_workspace;
    std::unique_ptr<OperationGate> m_gate;
    std::unique_ptr<NavigationModel> m_navigation;
    std::unique_ptr<SystemStatusModel> m_systemStatus;
    std::unique_ptr<BackupRunsModel> m_backups;
    std::unique_ptr<MaintenanceModel> m_maintenance;
    std::unique_ptr<SchedulerLoop> m_schedulerLoop;
    std::unique_ptr<SnapshotBrowserModel> m_browser;
    std::unique_ptr<RestoresModel> m_restores;
    std::unique_ptr<LocationOperations> m_locations;
    std::unique_ptr<PlanOperations> m_plans;
    std::unique_ptr<TrayStatusModel> m_trayStatus;
    // Destroys one part each, in the order the parts were made.
    QList<std::function<void()>> m_partsToDestroy;
};

} // namespace halvet
