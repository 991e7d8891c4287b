#include "BackupWorkbenchViewModel.h"
#include "ActivityFeed.h"
#include "RestoresModel.h"
#include "SnapshotBrowserModel.h"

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
            [this](int gigabytes) { runCacheCapMaintenance(gigabytes * kGibibyte).detach(); });
    connect(m_settings, &SettingsModel::notificationsTurnedOn, this, &Self::askForNotificationPermissionOnce);
    connect(m_settings, &SettingsModel::launchAtLoginFailed, this,
            [this](const std::exception_ptr &failure) { reportError(failure); });
    connect(m_navigation, &NavigationModel::sidebarSelected, this, [this] {
        setActiveErrorMessage(std::nullopt);
        setIsRepositoryLockedError(false);
    });

    m_filePanels = m_dependencies.filePanels ? m_dependencies.filePanels : std::make_shared<QtFilePanels>();
    if (!m_dependencies.revealInFileManager) {
        m_dependencies.revealInFileManager = [revealer = new FileManagerRevealer(this)](const QStringList &paths) {
            revealer->reveal(paths);
        };
    }

    // The snapshot browser and restores.
    const auto reportFailure = [this](const std::exception_ptr &error, const std::optional<QUuid> &repositoryID) {
        reportError(error, repositoryID);
    };
    const auto clearErrorMessage = [this] { setActiveErrorMessage(std::nullopt); };
    SnapshotBrowserModel::Host browserHost;
    browserHost.locationWithID = [this](const QUuid &id) { return locationWithID(id); };
    browserHost.defaultLocation = [this]() -> std::optional<RepositoryProfile> {
        if (std::optional<RepositoryProfile> selected = selectedLocation())
            return selected;
        if (!m_workspaceState.repositories.isEmpty())
            return m_workspaceState.repositories.constFirst();
        return std::nullopt;
    };
    browserHost.isVolumeAvailable = [this](const RepositoryProfile &location) { return isVolumeAvailable(location); };
    browserHost.refreshCredentialCompleteness = [this] { return refreshCredentialCompleteness(); };
    browserHost.hasCompleteCredentials = [this](const QUuid &id) {
        return m_credentialCompletenessByRepoID.value(id, true);
    };
    browserHost.markCredentialsIncomplete = [this](const QUuid &id) {
        assignEntry(m_credentialCompletenessByRepoID, id, std::optional<bool>(false),
                    &Self::credentialCompletenessByRepoIDChanged);
    };
    browserHost.setConnectionError = [this](const QUuid &id, const std::optional<QString> &error) {
        assignEntry(m_runtimeConnectionErrorByRepoID, id, error, &Self::runtimeConnectionErrorByRepoIDChanged);
    };
    browserHost.reportError = reportFailure;
    browserHost.showError = [this](const QString &zh, const QString &en) { showError(zh, en); };
    browserHost.clearErrorMessage = clearErrorMessage;
    m_browser = new SnapshotBrowserModel(m_context, m_navigation, std::move(browserHost), m_dependencies.previewFolder,
                                         this);
    RestoresModel::Host restoresHost;
    restoresHost.reportError = reportFailure;
    restoresHost.clearErrorMessage = clearErrorMessage;
    restoresHost.isRestoring = [this] { return m_isRestoring; };
    restoresHost.markRestoring = [this](const QUuid &id) {
        m_restoringRepositoryID = id;
        setIsRestoring(true);
    };
    restoresHost.unmarkRestoring = [this] {
        m_restoringRepositoryID.reset();
        setIsRestoring(false);
    };
    m_restores = new RestoresModel(m_context, std::move(restoresHost), m_browser, m_filePanels,
                                   m_dependencies.revealInFileManager, this);
    // Until every screen follows the parts it shows.
    connect(m_browser, &SnapshotBrowserModel::changed, this, &Self::derivedStateChanged);
    connect(m_restores, &RestoresModel::changed, this, &Self::derivedStateChanged);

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
