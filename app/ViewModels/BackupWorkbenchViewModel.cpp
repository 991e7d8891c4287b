#include "BackupWorkbenchViewModel.h"
#include "ActivityFeed.h"
#include "BackupRunsModel.h"
#include "SchedulerLoop.h"
#include "ErrorDescription.h"
#include "LocationOperations.h"
#include "MaintenanceModel.h"
#include "PlanOperations.h"
#include "RestoresModel.h"
#include "SnapshotBrowserModel.h"

#include "Platform/InstallTree.h"
#include "Platform/SystemClock.h"
#include "Services/DiagnosticLogStore.h"
#include "Services/FileManagerRevealer.h"
#include "Services/LinuxSystemGuard.h"
#include "Services/QtFilePanels.h"
#include "Services/UserNotificationService.h"

namespace halvet {

namespace {

constexpr qint64 kDiagnosticLogCapBytes = 10485760;
constexpr qint64 kGibibyte = qint64(1) << 30;

} // namespace

BackupWorkbenchViewModel::BackupWorkbenchViewModel(std::shared_ptr<CoordinatorService> coordinator, QObject *parent)
    : BackupWorkbenchViewModel(std::move(coordinator), Dependencies{}, parent)
{
}

BackupWorkbenchViewModel::BackupWorkbenchViewModel(std::shared_ptr<CoordinatorService> coordinator,
                                                   Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_coordinator(std::move(coordinator))
    , m_dependencies(std::move(dependencies))
{
    // The owned services.
    m_clock = m_dependencies.clock ? m_dependencies.clock : std::make_shared<SystemClock>();
    m_context.coordinator = m_coordinator;
    m_context.clock = m_clock;
    m_context.workers = &m_workers;
    // The settings, read from their store.
    m_settings = new SettingsModel(m_context, m_dependencies.settingsFile,
                                   m_dependencies.autostartDirectory.value_or(QString()), this);
    m_context.settings = m_settings;
    m_systemGuard = m_dependencies.systemGuard ? m_dependencies.systemGuard : std::make_shared<LinuxSystemGuard>(true);
    m_diagnosticLogStore = std::make_shared<DiagnosticLogStore>(m_dependencies.diagnosticLogFile,
                                                                kDiagnosticLogCapBytes);
    makeSharedParts();
    m_notificationService = m_dependencies.makeNotificationService ? m_dependencies.makeNotificationService(this)
                                                                   : new UserNotificationService(this);
    if (!m_dependencies.runsFromApplicationBundle)
        m_dependencies.runsFromApplicationBundle = InstallTree::isRunningFromInstallTree();

    m_navigation = new NavigationModel(*m_workspace, this);
    m_systemStatus = new SystemStatusModel(m_context, m_systemGuard, this);
    // Until every screen follows the parts it shows, a change of a part is a change of the state.
    connect(m_settings, &SettingsModel::changed, this, &Self::derivedStateChanged);
    connect(m_navigation, &NavigationModel::changed, this, &Self::derivedStateChanged);
    connect(m_systemStatus, &SystemStatusModel::changed, this, &Self::derivedStateChanged);
    // What a change of the settings or of the sidebar means elsewhere.
    connect(m_settings, &SettingsModel::appLanguageChanged, this, &Self::relocalizeShownTexts);
    connect(m_settings, &SettingsModel::cacheCapUpdated, this,
            [this](int gigabytes) { m_maintenance->runCacheCapMaintenance(gigabytes * kGibibyte).detach(); });
    connect(m_settings, &SettingsModel::notificationsTurnedOn, this, &Self::askForNotificationPermissionOnce);
    connect(m_settings, &SettingsModel::launchAtLoginFailed, this,
            [this](const std::exception_ptr &failure) { m_activity->reportError(failure); });
    connect(m_navigation, &NavigationModel::sidebarSelected, m_activity, &ActivityFeed::dismissError);

    // The backup runs, and the scheduler loop that starts them and the background checks.
    m_backups = new BackupRunsModel(m_context, m_systemStatus, m_notificationService,
                                    [this] { return primaryPlan(); }, this);
    m_schedulerLoop = new SchedulerLoop(
        m_context, m_backups, m_systemStatus, m_notificationService, m_dependencies.schedulerPeriod,
        [this](QUuid repositoryID, std::optional<QString> subset) {
            return m_maintenance->runIntegrityCheck(repositoryID, subset);
        },
        this);
    connect(m_backups, &BackupRunsModel::changed, this, &Self::derivedStateChanged);
    connect(m_schedulerLoop, &SchedulerLoop::changed, this, &Self::derivedStateChanged);

    m_filePanels = m_dependencies.filePanels ? m_dependencies.filePanels : std::make_shared<QtFilePanels>();
    if (!m_dependencies.revealInFileManager) {
        m_dependencies.revealInFileManager = [revealer = new FileManagerRevealer(this)](const QStringList &paths) {
            revealer->reveal(paths);
        };
    }

    makeOperationParts();
}

void BackupWorkbenchViewModel::makeOperationParts()
{
    // The snapshot browser and the restores out of it.
    m_browser = new SnapshotBrowserModel(m_context, m_navigation, m_dependencies.previewFolder, this);
    m_restores = new RestoresModel(m_context, m_browser, m_filePanels, m_dependencies.revealInFileManager,
                                   m_dependencies.changeFileMode, this);
    connect(m_browser, &SnapshotBrowserModel::changed, this, &Self::derivedStateChanged);
    connect(m_restores, &RestoresModel::changed, this, &Self::derivedStateChanged);

    m_maintenance = new MaintenanceModel(m_context, *m_systemStatus, *m_notificationService, this);
    m_locations = new LocationOperations(m_context, *m_navigation, *m_systemStatus, m_filePanels,
                                         m_dependencies.revealInFileManager, this);
    m_plans = new PlanOperations(
        m_context, *m_navigation,
        [this]() -> std::optional<QUuid> {
            return m_backups->isBackingUp() ? m_backups->activeBackupPlanID() : std::nullopt;
        },
        this);
    connect(m_maintenance, &MaintenanceModel::changed, this, &Self::derivedStateChanged);
    connect(m_locations, &LocationOperations::changed, this, &Self::derivedStateChanged);

    // The workspace read again after a location was added: the state of records it no longer
    // has goes.
    connect(m_locations, &LocationOperations::workspaceReread, this, &Self::pruneStaleStateDictionaries);
    // A location removed while the snapshot browser shows it closes the browser first.
    connect(m_locations, &LocationOperations::removingLocation, m_browser, &SnapshotBrowserModel::leaveRemovedLocation);
    // A plan's error of a failed run goes with the lock of its location, unless another of its
    // destinations still fails.
    connect(m_locations, &LocationOperations::repositoryUnlocked, this, [this](const QUuid &id) {
        QSet<QUuid> repairedPlans;
        for (const BackupPlan &plan : std::as_const(m_workspace->workspaceState().plans)) {
            if (!plan.destinationIDs.contains(id))
                continue;
            const bool otherStillFailing
                = std::any_of(plan.destinationIDs.cbegin(), plan.destinationIDs.cend(), [&](const QUuid &other) {
                      return other != id && m_workspace->runtimeConnectionErrorByRepoID().contains(other);
                  });
            if (!otherStillFailing)
                repairedPlans.insert(plan.id);
        }
        m_backups->clearErrorsOfPlans(repairedPlans);
    });
    // A deleted plan's last error, warnings and deferral go with it, and the selection moves away
    // from it.
    connect(m_plans, &PlanOperations::planDeleted, this, [this](const QUuid &id) {
        m_backups->forgetPlan(id);
        m_schedulerLoop->forgetPlan(id);
        reconcileSidebarSelection();
    });
}

void BackupWorkbenchViewModel::makeSharedParts()
{
    // Made before every other part but the settings: the context they fill is what the others
    // are given.
    m_activity = new ActivityFeed(
        m_diagnosticLogStore, m_clock, [this] { return m_settings->appLanguage(); },
        [this](const QUuid &locationID) { m_workspace->markSecretsIncomplete(locationID); }, this);
    m_context.activity = m_activity;
    m_gate = new OperationGate(this);
    m_context.gate = m_gate;
    m_workspace = new WorkspaceModel(
        m_context, [this] { return m_settings->appLanguage(); }, m_dependencies.volumeAvailability, mountInfoPath(), this);
    m_context.workspace = m_workspace;

    // The screens that follow derivedStateChanged follow the parts too.
    connect(m_activity, &ActivityFeed::changed, this, &Self::derivedStateChanged);
    connect(m_gate, &OperationGate::changed, this, &Self::derivedStateChanged);
    connect(m_workspace, &WorkspaceModel::changed, this, &Self::derivedStateChanged);

    // A drive that came or went redraws the views that show drives.
    connect(m_workspace, &WorkspaceModel::volumeAvailabilityChanged, this,
            [this] { m_systemStatus->drivesChanged(); });
    // The state of records the adopted workspace no longer has goes, and the selection moves
    // away from a removed record.
    connect(m_workspace, &WorkspaceModel::workspaceAdopted, this, [this](const PersistedWorkspaceState &state) {
        pruneStaleStateDictionaries(state);
        reconcileSidebarSelection();
    });

    // The readers of the running operations read the gate; their signals follow it.
    connect(m_gate, &OperationGate::runningChanged, this, [this](OperationGate::Operation operation) {
        switch (operation) {
        case OperationGate::Operation::backup:
            break; // the backup runs' part tells
        case OperationGate::Operation::integrityCheck:
        case OperationGate::Operation::retentionPrune:
            break; // the maintenance part's
        case OperationGate::Operation::restore:
            // RestoresModel tells.
            break;
        }
    });
    connect(m_gate, &OperationGate::repositoryChanged, this, [this](OperationGate::Operation operation) {
        switch (operation) {
        case OperationGate::Operation::backup:
            break; // the backup runs' part tells
        case OperationGate::Operation::integrityCheck:
        case OperationGate::Operation::retentionPrune:
        case OperationGate::Operation::restore:
            break;
        }
    });
}

BackupWorkbenchViewModel::~BackupWorkbenchViewModel()
{
    // The scheduler loop's task goes with its part.
    m_workers.stopAll();
}

QDateTime BackupWorkbenchViewModel::now() const
{
    return m_clock->now();
}

} // namespace halvet
