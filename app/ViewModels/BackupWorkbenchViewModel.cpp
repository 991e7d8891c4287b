#include "BackupWorkbenchViewModel.h"
#include "ActivityFeed.h"
#include "LocationOperations.h"
#include "MaintenanceModel.h"
#include "PlanOperations.h"

#include "Engine/ResticEngineError.h"
#include "Platform/InstallTree.h"
#include "Platform/SystemClock.h"
#include "Services/DiagnosticLogStore.h"
#include "Services/FileManagerRevealer.h"
#include "Services/LinuxSystemGuard.h"
#include "Services/PlanScheduler.h"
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
    m_scheduler = std::make_shared<PlanScheduler>(std::nullopt, m_clock);
    m_diagnosticLogStore = std::make_shared<DiagnosticLogStore>(m_dependencies.diagnosticLogFile,
                                                                kDiagnosticLogCapBytes);
    m_activity = new ActivityFeed(m_diagnosticLogStore, m_clock, [this] { return m_settings->appLanguage(); }, this);
    m_context.activity = m_activity;
    m_notificationService = m_dependencies.makeNotificationService ? m_dependencies.makeNotificationService(this)
                                                                   : new UserNotificationService(this);
    if (!m_dependencies.runsFromApplicationBundle)
        m_dependencies.runsFromApplicationBundle = InstallTree::isRunningFromInstallTree();

    m_navigation = new NavigationModel(this);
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
            [this](const std::exception_ptr &failure) { reportError(failure); });
    connect(m_navigation, &NavigationModel::sidebarSelected, this, [this] {
        setActiveErrorMessage(std::nullopt);
        setIsRepositoryLockedError(false);
    });

    // The snapshot browser's services.
    m_quickLookController = m_dependencies.previewFolder
        ? new FilePreviewController(*m_dependencies.previewFolder, this)
        : new FilePreviewController(this);
    m_filePanels = m_dependencies.filePanels ? m_dependencies.filePanels : std::make_shared<QtFilePanels>();
    if (!m_dependencies.revealInFileManager) {
        m_dependencies.revealInFileManager = [revealer = new FileManagerRevealer(this)](const QStringList &paths) {
            revealer->reveal(paths);
        };
    }

    // Maintenance and the operations on locations and plans.
    m_maintenance = new MaintenanceModel(m_context, *this, this);
    m_locations = new LocationOperations(m_context, *this, m_filePanels, m_dependencies.revealInFileManager, this);
    m_plans = new PlanOperations(m_context, *this, this);
    connect(m_maintenance, &MaintenanceModel::changed, this, &Self::derivedStateChanged);
    connect(m_locations, &LocationOperations::changed, this, &Self::derivedStateChanged);
    // A location removed while the snapshot browser shows it closes the browser first.
    connect(m_locations, &LocationOperations::removingLocation, this, [this](const QUuid &id) {
        if (m_restoreRepositoryID != id)
            return;
        cancelBrowsingTasks();
        cleanupTransientPreviews();
        setRestoreRepositoryID(std::nullopt);
        if (m_navigation->surface() == WorkspaceSurface::restore)
            m_navigation->showSurface(WorkspaceSurface::main);
    });
    // A plan's error of a failed run goes with the lock of its location, unless another of its
    // destinations still fails.
    connect(m_locations, &LocationOperations::repositoryUnlocked, this, [this](const QUuid &id) {
        QHash<QUuid, QString> planErrors = m_lastBackupErrorByPlanID;
        for (const BackupPlan &plan : std::as_const(m_workspaceState.plans)) {
            if (!plan.destinationIDs.contains(id))
                continue;
            const bool otherStillFailing = std::any_of(
                plan.destinationIDs.cbegin(), plan.destinationIDs.cend(),
                [&](const QUuid &other) { return other != id && m_runtimeConnectionErrorByRepoID.contains(other); });
            if (!otherStillFailing)
                planErrors.remove(plan.id);
        }
        setLastBackupErrorByPlanID(planErrors);
    });
    // A deleted plan's last error, warnings and deferral go with it, and the selection moves away
    // from it.
    connect(m_plans, &PlanOperations::planDeleted, this, [this](const QUuid &id) {
        assignEntry(m_lastBackupErrorByPlanID, id, std::optional<QString>(), &Self::lastBackupErrorByPlanIDChanged);
        assignEntry(m_lastBackupWarningByPlanID, id, std::optional<QString>(), &Self::lastBackupWarningByPlanIDChanged);
        assignEntry(m_runtimeDeferralByPlanID, id, std::optional<GuardDecision>(), &Self::runtimeDeferralByPlanIDChanged);
        reconcileSidebarSelection();
    });

    // Locations that came, went or moved have their drives read again.
    connect(this, &Self::workspaceStateChanged, this, [this] {
        if (volumeKeysOf(m_workspaceState.repositories) != m_volumeKeys)
            refreshVolumeAvailability().detach();
    });
}

BackupWorkbenchViewModel::~BackupWorkbenchViewModel()
{
    if (m_schedulerTimerTask)
        m_schedulerTimerTask->cancel();
    m_workers.stopAll();
}

QDateTime BackupWorkbenchViewModel::now() const
{
    return m_clock->now();
}

bool BackupWorkbenchViewModel::isVolumeAvailable(const RepositoryProfile &location) const
{
    return !m_absentVolumeIDs.contains(location.id);
}

bool BackupWorkbenchViewModel::isReachableDestination(const RepositoryProfile &location) const
{
    return isVolumeAvailable(location) && m_credentialCompletenessByRepoID.value(location.id, true);
}

std::optional<BackupPlan> BackupWorkbenchViewModel::planWithID(const QUuid &id) const
{
    for (const BackupPlan &plan : m_workspaceState.plans) {
        if (plan.id == id)
            return plan;
    }
    return std::nullopt;
}

std::optional<RepositoryProfile> BackupWorkbenchViewModel::locationWithID(const QUuid &id) const
{
    for (const RepositoryProfile &location : m_workspaceState.repositories) {
        if (location.id == id)
            return location;
    }
    return std::nullopt;
}

QSet<QUuid> BackupWorkbenchViewModel::planIDsOf(const PersistedWorkspaceState &state)
{
    QSet<QUuid> ids;
    for (const BackupPlan &plan : state.plans)
        ids.insert(plan.id);
    return ids;
}

QSet<QUuid> BackupWorkbenchViewModel::locationIDsOf(const PersistedWorkspaceState &state)
{
    QSet<QUuid> ids;
    for (const RepositoryProfile &location : state.repositories)
        ids.insert(location.id);
    return ids;
}

QList<QUuid> BackupWorkbenchViewModel::activeDestinationIDs(const BackupPlan &plan)
{
    QList<QUuid> active;
    for (const QUuid &id : plan.destinationIDs) {
        if (!plan.pausedDestinationIDs.contains(id))
            active.append(id);
    }
    return active;
}

bool BackupWorkbenchViewModel::isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &e) {
        return e.kind() == ResticEngineError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

} // namespace halvet
