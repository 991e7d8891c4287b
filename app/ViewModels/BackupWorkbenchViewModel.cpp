#include "BackupWorkbenchViewModel.h"
#include "ActivityFeed.h"
#include "BackupRunsModel.h"
#include "SchedulerLoop.h"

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
    m_activity = new ActivityFeed(m_diagnosticLogStore, m_clock, [this] { return m_settings->appLanguage(); }, this);
    m_context.activity = m_activity;

    // The parts, each reporting its changes to the screens that follow derivedStateChanged.
    m_backups = new BackupRunsModel(m_context, this);
    m_schedulerLoop = new SchedulerLoop(m_context, m_backups, this);
    connect(m_backups, &BackupRunsModel::changed, this, &Self::derivedStateChanged);
    connect(m_schedulerLoop, &SchedulerLoop::changed, this, &Self::derivedStateChanged);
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
            [this](int gigabytes) { runCacheCapMaintenance(gigabytes * kGibibyte).detach(); });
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

    // Locations that came, went or moved have their drives read again.
    connect(this, &Self::workspaceStateChanged, this, [this] {
        if (volumeKeysOf(m_workspaceState.repositories) != m_volumeKeys)
            refreshVolumeAvailability().detach();
    });
}

BackupWorkbenchViewModel::~BackupWorkbenchViewModel()
{
    m_schedulerLoop->stop();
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
    return halvet::isCancellation(error);
}

} // namespace halvet
