#include "BackupWorkbenchViewModel.h"
#include "ActivityFeed.h"
#include "BackupRunsModel.h"
#include "SchedulerLoop.h"
#include "ErrorDescription.h"
#include "LocationOperations.h"
#include "MaintenanceModel.h"
#include "PlanOperations.h"
#include "ReportingWork.h"
#include "RestoresModel.h"
#include "SnapshotBrowserModel.h"
#include "TrayStatusModel.h"

#include "Platform/InstallTree.h"
#include "Platform/LoggingCategories.h"
#include "Platform/LogindSleepMonitor.h"
#include "Platform/MountInfoWatcher.h"
#include "Platform/StartupStep.h"
#include "Platform/SystemClock.h"
#include "Security/EphemeralPasswordFile.h"
#include "Services/Clipboard.h"
#include "Services/DiagnosticLogStore.h"
#include "Services/FileManagerRevealer.h"
#include "Services/LinuxSystemGuard.h"
#include "Services/QtFilePanels.h"
#include "Services/SystemGuarding.h"
#include "Services/UserNotificationService.h"
#include "Security/SecretServiceWatcher.h"

#include <algorithm>
#include <utility>

namespace halvet {

namespace {

constexpr qint64 kDiagnosticLogCapBytes = 10485760;
constexpr qint64 kGibibyte = qint64(1) << 30;

// The dependencies with every service left empty in its production form; the services that are
// objects are the owner's children.
BackupWorkbenchViewModel::Dependencies completed(BackupWorkbenchViewModel::Dependencies dependencies, QObject *owner)
{
    if (!dependencies.clock)
        dependencies.clock = std::make_shared<SystemClock>();
    if (!dependencies.systemGuard)
        dependencies.systemGuard = std::make_shared<LinuxSystemGuard>(true);
    if (!dependencies.runsFromApplicationBundle)
        dependencies.runsFromApplicationBundle = InstallTree::isRunningFromInstallTree();
    if (!dependencies.makeNotificationService)
        dependencies.makeNotificationService = [](QObject *parent) { return new UserNotificationService(parent); };
    if (!dependencies.filePanels)
        dependencies.filePanels = std::make_shared<QtFilePanels>();
    if (!dependencies.revealInFileManager) {
        dependencies.revealInFileManager = [revealer = new FileManagerRevealer(owner)](const QStringList &paths) {
            revealer->reveal(paths);
        };
    }
    return dependencies;
}

} // namespace

BackupWorkbenchViewModel::BackupWorkbenchViewModel(std::shared_ptr<CoordinatorService> coordinator, QObject *parent)
    : BackupWorkbenchViewModel(std::move(coordinator), Dependencies{}, parent)
{
}

BackupWorkbenchViewModel::BackupWorkbenchViewModel(std::shared_ptr<CoordinatorService> coordinator,
                                                   Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(completed(std::move(dependencies), this))
    , m_diagnosticLogStore(std::make_shared<DiagnosticLogStore>(m_dependencies.diagnosticLogFile, kDiagnosticLogCapBytes))
    , m_notificationService(m_dependencies.makeNotificationService(this))
    , m_context{std::move(coordinator), m_dependencies.clock, &m_workers}
{
    makeParts();
    wireParts();
}

void BackupWorkbenchViewModel::makeParts()
{
    // Each part is a local here, named only from the line that makes it on: a part made before a
    // part it is given does not compile (above its line the name is undeclared, or the root's
    // accessor, which is no part). The parts are given to each other only through these locals,
    // never through the members or the accessors, which are for the root's own work.
    const auto keep = [this]<typename Part>(std::unique_ptr<Part> &member, std::unique_ptr<Part> part) -> Part & {
        member = std::move(part);
        m_partsToDestroy.append([&member] { member.reset(); });
        return *member;
    };
    // The settings, read from their store, and the activity log whose lines follow their language.
    SettingsModel &settings = keep(m_settings, std::make_unique<SettingsModel>(
        m_context, m_dependencies.settingsFile, m_dependencies.autostartDirectory.value_or(QString()), this));
    ActivityFeed &activity
        = keep(m_activity, std::make_unique<ActivityFeed>(m_diagnosticLogStore, m_dependencies.clock, settings, this));
    // The workspace, which operation runs on which repository, where the user is, and the
    // machine and the engine as last read.
    WorkspaceModel &workspace = keep(m_workspace, std::make_unique<WorkspaceModel>(
        m_context, settings, activity, m_dependencies.volumeAvailability, mountInfoPath(),
        m_dependencies.keyringRetry, this));
    OperationGate &gate = keep(m_gate, std::make_unique<OperationGate>(this));
    NavigationModel &navigation = keep(m_navigation, std::make_unique<NavigationModel>(workspace, this));
    SystemStatusModel &systemStatus = keep(m_systemStatus, std::make_unique<SystemStatusModel>(
        m_context, settings, activity, m_dependencies.systemGuard, this));
    UserNotificationService &notifications = *m_notificationService;
    // The backup runs, maintenance, and the scheduler loop that starts runs and background checks.
    BackupRunsModel &backups = keep(m_backups, std::make_unique<BackupRunsModel>(
        m_context, settings, activity, workspace, gate, systemStatus, notifications, navigation, this));
    MaintenanceModel &maintenance = keep(m_maintenance, std::make_unique<MaintenanceModel>(
        m_context, settings, activity, workspace, gate, systemStatus, notifications, this));
    SchedulerLoop &scheduler = keep(m_schedulerLoop, std::make_unique<SchedulerLoop>(
        m_context, settings, activity, workspace, gate, systemStatus, notifications, backups, maintenance,
        m_dependencies.schedulerPeriod, this));
    // The snapshot browser and the restores out of it.
    SnapshotBrowserModel &browser = keep(m_browser, std::make_unique<SnapshotBrowserModel>(
        m_context, activity, workspace, navigation, m_dependencies.previewFolder, this));
    keep(m_restores, std::make_unique<RestoresModel>(m_context, settings, activity, gate, browser,
                                                     m_dependencies.filePanels, m_dependencies.revealInFileManager,
                                                     m_dependencies.changeFileMode, this));
    // What the user does to storage locations and plans.
    keep(m_locations, std::make_unique<LocationOperations>(m_context, settings, activity, workspace, gate, navigation,
                                                           systemStatus, m_dependencies.filePanels,
                                                           m_dependencies.revealInFileManager, this));
    keep(m_plans, std::make_unique<PlanOperations>(m_context, settings, activity, workspace, navigation, backups, this));
    // What the tray shows, derived from the runs, maintenance, the scheduler and the workspace.
    keep(m_trayStatus,
         std::make_unique<TrayStatusModel>(backups, maintenance, scheduler, workspace, activity, settings,
                                           m_context.clock, this));
}

void BackupWorkbenchViewModel::wireParts()
{
    // What a change of the settings or of the sidebar means elsewhere.
    connect(m_settings.get(), &SettingsModel::cacheCapUpdated, this,
            [this](int gigabytes) { m_maintenance->runCacheCapMaintenance(gigabytes * kGibibyte).detach(); });
    connect(m_settings.get(), &SettingsModel::notificationsTurnedOn, this, &Self::askForNotificationPermissionOnce);
    connect(m_settings.get(), &SettingsModel::launchAtLoginFailed, this,
            [this](const std::exception_ptr &failure) { m_activity->reportError(failure); });
    connect(m_navigation.get(), &NavigationModel::sidebarSelected, m_activity.get(), &ActivityFeed::dismissError);

    // A drive that came or went redraws the views that show drives.
    connect(m_workspace.get(), &WorkspaceModel::volumeAvailabilityChanged, m_systemStatus.get(),
            &SystemStatusModel::drivesChanged);
    // The state of records the adopted workspace no longer has goes, and the selection moves
    // away from a removed record.
    connect(m_workspace.get(), &WorkspaceModel::workspaceAdopted, this, [this](const PersistedWorkspaceState &state) {
        pruneStaleStateDictionaries(state);
        reconcileSidebarSelection();
    });

    // The workspace read again after a location was added: the state of records it no longer
    // has goes.
    connect(m_locations.get(), &LocationOperations::workspaceReread, this, &Self::pruneStaleStateDictionaries);
    // A location removed while the snapshot browser shows it closes the browser first.
    connect(m_locations.get(), &LocationOperations::removingLocation, m_browser.get(),
            &SnapshotBrowserModel::leaveRemovedLocation);
    // A plan's error of a failed run goes with the lock of its location, unless another of its
    // destinations still fails; so do the retentions the lock kept out.
    connect(m_locations.get(), &LocationOperations::repositoryUnlocked, this, [this](const QUuid &id) {
        m_backups->forgetRetentionsSkippedForLockAt(id);
        QSet<QUuid> repairedPlans;
        for (const BackupPlan &plan : std::as_const(m_workspace->workspaceState().plans)) {
            if (!plan.destinationIDs.contains(id))
                continue;
            const bool otherStillFailing
                = std::any_of(plan.destinationIDs.cbegin(), plan.destinationIDs.cend(), [&](const QUuid &other) {
                      if (other == id)
                          return false;
                      const std::optional<RepositoryProfile> location = m_workspace->locationWithID(other);
                      return location && m_workspace->connectionStatus(*location, plan.id).isError();
                  });
            if (!otherStillFailing)
                repairedPlans.insert(plan.id);
        }
        m_backups->clearErrorsOfPlans(repairedPlans);
    });
    // A deleted plan's last error, warnings and deferral go with it, and the selection moves away
    // from it.
    connect(m_plans.get(), &PlanOperations::planDeleted, this, [this](const QUuid &id) {
        m_backups->forgetPlan(id);
        m_schedulerLoop->forgetPlan(id);
        reconcileSidebarSelection();
    });
}

BackupWorkbenchViewModel::~BackupWorkbenchViewModel()
{
    // No work outlives the parts it reports to.
    m_workers.stopAndJoinAll();
    // Each part goes before the parts it was given.
    while (!m_partsToDestroy.isEmpty())
        m_partsToDestroy.takeLast()();
}

// The workspace: what goes with the records it no longer has, and the sidebar's selection.

void BackupWorkbenchViewModel::pruneStaleStateDictionaries(const PersistedWorkspaceState &state)
{
    const QSet<QUuid> locationIDs = WorkspaceModel::locationIDsOf(state);
    m_backups->forgetRemovedPlans(state);
    m_schedulerLoop->forgetRemovedRecords(state);
    m_workspace->forgetRemovedLocations(locationIDs);
    m_maintenance->forgetRemovedLocations(locationIDs);

    m_activity->forgetRemovedLocations(locationIDs);
    m_browser->forgetRemovedLocations(locationIDs);
}

void BackupWorkbenchViewModel::reconcileSidebarSelection()
{
    if (const std::optional<SidebarSelection> &selection = m_navigation->sidebarSelection()) {
        const bool exists = selection->isPlan() ? m_workspace->planWithID(selection->id()).has_value()
                                                : m_workspace->locationWithID(selection->id()).has_value();
        if (exists)
            return;
    }
    if (!m_workspace->workspaceState().plans.isEmpty())
        m_navigation->moveSidebarSelection(SidebarSelection::plan(m_workspace->workspaceState().plans.constFirst().id));
    else if (!m_workspace->workspaceState().repositories.isEmpty())
        m_navigation->moveSidebarSelection(SidebarSelection::location(m_workspace->workspaceState().repositories.constFirst().id));
    else
        m_navigation->moveSidebarSelection(std::nullopt);
}

// Start-up, and the wake and drive events.

AsyncTask<> BackupWorkbenchViewModel::bootstrap()
{
    if (m_hasBootstrapped)
        co_return;
    m_hasBootstrapped = true;
    m_navigation->awaitStartingSurface();

    // The surface the main window starts with, and the records it shows, come from the workspace
    // file alone: the window waits for nothing else. The drives, the keyring (which may wait on
    // its unlock prompt for as long as the user leaves it open) and restic's details come after.
    bool unreadable = false;
    try {
        m_workspace->takeWorkspaceState(co_await m_workspace->loadWorkspaceState());
        StartupStep::reached("workspace read");
        reconcileSidebarSelection();
    } catch (...) {
        // A file that cannot be read is no first run: the main window's first frame says what is
        // wrong. Any other failure is reported by reloadWorkspace() below, which reads it again.
        unreadable = m_workspace->takeUnreadableWorkspace(std::current_exception());
    }
    const PersistedWorkspaceState &stored = m_workspace->workspaceState();
    const bool firstRun = !unreadable && !stored.onboardingCompleted && stored.repositories.isEmpty();
    m_navigation->showStartingSurface(firstRun ? WorkspaceSurface::onboarding : m_navigation->surface());
    m_hasChosenStartingSurface = true;
    emit startingSurfaceChosen();
    StartupStep::reached("starting surface chosen");
    // restic's details depend on nothing else: they are read meanwhile, not after the keyring.
    m_systemStatus->loadEngineInfo().detach();

    if (m_activity->activityLog().isEmpty()) {
        const auto loadRecords = [store = m_diagnosticLogStore](std::stop_token) {
            return store->loadRecordsForReport(false, int(ActivityFeed::maximumLength));
        };
        const WorkOutcome<QList<DiagnosticLogRecord>> loaded
            = co_await runCatching(m_workers, this, std::stop_token(), loadRecords);
        // Lines logged while the file was read stay in front; an unreadable log starts the
        // activity log empty.
        m_activity->seed(loaded.value.value_or(QList<DiagnosticLogRecord>()));
    }

    m_systemStatus->refreshSystemSnapshot();
    // Once the keyring leaves a reading unanswered, its appearing or unlocking reads again.
    connect(m_workspace.get(), &WorkspaceModel::credentialCompletenessByRepoIDChanged, this, [this] {
        if (!m_workspace->keyringUnansweredRepoIDs().isEmpty())
            watchKeyring();
    });
    // A backup that Halvet's last stop cut off is told before anything runs, and is a failure of
    // its location in the workspace read next.
    co_await m_backups->settleInterruptedBackups();
    // The workspace with its drives and the completeness of its secrets.
    co_await m_workspace->reloadWorkspace();
    // A quit while the keyring was read (its reads abandoned) starts no automatic work.
    if (m_isStopping)
        co_return;
    setupWorkspaceObservers();
    m_schedulerLoop->startSchedulerLoop();
    if (m_settings->notifyOnFailure() || m_settings->notifyOnSuccess())
        askForNotificationPermissionOnce();
    qCDebug(halvetSchedulerLog) << "start-up: catching up on plans that fell due while Halvet was not running";
    co_await m_schedulerLoop->evaluateDueSchedules(true);
}

void BackupWorkbenchViewModel::askForNotificationPermissionOnce()
{
    // The desktop's notification service asks the user nothing: asking comes down to marking
    // that it was done, once per run and only for an installed program.
    if (!m_dependencies.runsFromApplicationBundle.value_or(false) || m_notificationService->hasRequestedAuthorization())
        return;
    m_notificationService->setHasRequestedAuthorization(true);
}

QString BackupWorkbenchViewModel::mountInfoPath() const
{
    return m_dependencies.mountInfoPath.value_or(QStringLiteral("/proc/self/mountinfo"));
}

void BackupWorkbenchViewModel::watchKeyring()
{
    if (m_keyringWatcher)
        return;
    m_keyringWatcher = new SecretServiceWatcher(m_dependencies.sessionBus.value_or(QDBusConnection::sessionBus()), this);
    connect(m_keyringWatcher, &SecretServiceWatcher::keyringMayAnswer, m_workspace.get(), &WorkspaceModel::keyringMayAnswer);
}

void BackupWorkbenchViewModel::setupWorkspaceObservers()
{
    if (m_sleepMonitor)
        return;
    m_sleepMonitor = new LogindSleepMonitor(m_dependencies.systemBus.value_or(QDBusConnection::systemBus()), this);
    connect(m_sleepMonitor, &LogindSleepMonitor::resumedFromSleep, this, [this] {
        m_systemStatus->refreshSystemSnapshot();
        m_activity->appendLog(ActivityLogEntry::Level::info,
                              QStringLiteral("检测到电脑从休眠唤醒，正在检查错过的备份计划…"),
                              QStringLiteral("Computer woke from sleep; checking overdue backup schedules…"));
        qCDebug(halvetSchedulerLog) << "woke from sleep: catching up on plans that fell due meanwhile";
        m_schedulerLoop->evaluateDueSchedules(true).detach();
    });
    m_mountWatcher = new MountInfoWatcher(mountInfoPath(), this);
    connect(m_mountWatcher, &MountInfoWatcher::volumeMounted, this,
            [this](const QString &mountPoint) {
                emit mountTableChanged();
                m_schedulerLoop->handleVolumeMounted(mountPoint).detach();
            });
    connect(m_mountWatcher, &MountInfoWatcher::volumeUnmounted, this, [this] {
        emit mountTableChanged();
        m_workspace->refreshVolumeAvailability().detach();
    });
}

// The file manager and the clipboard.

void BackupWorkbenchViewModel::revealInFileManager(const QStringList &paths)
{
    m_dependencies.revealInFileManager(paths);
}

void BackupWorkbenchViewModel::copyToPasteboard(const QString &text, bool isSensitive)
{
    Clipboard::copy(text, isSensitive);
}

// Termination.

bool BackupWorkbenchViewModel::hasAnyOperationInFlight() const
{
    return m_gate->anyRunning();
}

void BackupWorkbenchViewModel::prepareForTermination()
{
    if (m_didPrepareForTermination)
        return;
    beginTermination();
    // Cancelling only asks restic to stop: wait, a bounded time, for every piece of work (and
    // so every restic it runs) to end, so none outlives the application holding a lock.
    m_workers.waitForAll(m_dependencies.terminationGrace);
    finishTermination();
}

void BackupWorkbenchViewModel::beginTermination()
{
    if (m_isStopping)
        return;
    m_isStopping = true;
    emit isStoppingChanged();

    m_backups->cancelActiveBackup();
    m_maintenance->cancelTasks();
    m_restores->cancelActiveRestore();
    m_browser->cancelBrowsingTasks();
    m_schedulerLoop->stop();
    // A keyring that does not answer keeps no read, and so no quit, waiting.
    m_workspace->stopRereadingKeyring();
    m_context.coordinator->abandonPendingKeyringReads();
    m_workers.stopAll();
}

bool BackupWorkbenchViewModel::hasUnfinishedWork() const
{
    return hasAnyOperationInFlight() || m_workers.runningCount() > 0;
}

void BackupWorkbenchViewModel::finishTermination()
{
    if (m_didPrepareForTermination)
        return;
    m_didPrepareForTermination = true;
    beginTermination();
    m_browser->cleanupTransientPreviews();
    m_diagnosticLogStore->flush();
    EphemeralPasswordFile::sweepStaleDirectories(true, 600);
}

} // namespace halvet
