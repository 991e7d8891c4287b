#include "BackupWorkbenchViewModel.h"
#include "ActivityFeed.h"
#include "BackupRunsModel.h"
#include "SchedulerLoop.h"
#include "WorkbenchSettingKeys.h"

#include "Engine/ResticEngineError.h"
#include "Persistence/WorkspaceValueCodec.h"
#include "Platform/InstallTree.h"
#include "Platform/SystemClock.h"
#include "Platform/UserDefaults.h"
#include "Services/DiagnosticLogStore.h"
#include "Services/FileManagerRevealer.h"
#include "Services/LinuxSystemGuard.h"
#include "Services/QtFilePanels.h"
#include "Services/UserNotificationService.h"

#include <QSettings>

namespace halvet {

namespace {

constexpr qint64 kDiagnosticLogCapBytes = 10485760;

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
    , m_loginItemManager(m_dependencies.autostartDirectory.value_or(QString()))
{
    if (m_dependencies.settingsFile)
        m_settings = std::make_unique<QSettings>(*m_dependencies.settingsFile, QSettings::IniFormat);

    // The settings, each with its default when missing or malformed.
    using Keys = WorkbenchSettingKeys;
    m_appLanguage = appLanguageFromRaw(setting(Keys::appLanguage(), QStringLiteral("system")).toString())
                        .value_or(AppLanguage::system);
    m_appAppearance = appAppearanceFromRaw(setting(Keys::appAppearance(), QStringLiteral("system")).toString())
                          .value_or(AppAppearance::system);
    const int storedCap = setting(Keys::cacheCapGB(), 0).toInt();
    m_cacheCapGB = storedCap < 1 ? 4 : storedCap;
    m_notifyOnFailure = hasSetting(Keys::notifyFailure()) ? setting(Keys::notifyFailure()).toBool() : true;
    m_notifyOnSuccess = setting(Keys::notifySuccess(), false).toBool();
    const QStringList dismissed = setting(Keys::dismissedFDABannerPlanIDs()).toStringList();
    for (const QString &text : dismissed) {
        if (const std::optional<QUuid> planID = WorkspaceValueCodec::uuidFromText(text))
            m_dismissedFDABannerPlanIDs.insert(*planID);
    }

    // The owned services.
    m_clock = m_dependencies.clock ? m_dependencies.clock : std::make_shared<SystemClock>();
    m_systemGuard = m_dependencies.systemGuard ? m_dependencies.systemGuard : std::make_shared<LinuxSystemGuard>(true);
    m_diagnosticLogStore = std::make_shared<DiagnosticLogStore>(m_dependencies.diagnosticLogFile,
                                                                kDiagnosticLogCapBytes);
    m_activity = new ActivityFeed(m_diagnosticLogStore, m_clock, [this] { return m_appLanguage; }, this);

    // The parts, each reporting its changes to the screens that follow derivedStateChanged.
    WorkbenchContext context;
    context.coordinator = m_coordinator;
    context.clock = m_clock;
    context.workers = &m_workers;
    context.activity = m_activity;
    m_backups = new BackupRunsModel(context, this);
    m_schedulerLoop = new SchedulerLoop(context, m_backups, this);
    connect(m_backups, &BackupRunsModel::changed, this, &Self::derivedStateChanged);
    connect(m_schedulerLoop, &SchedulerLoop::changed, this, &Self::derivedStateChanged);
    m_notificationService = m_dependencies.makeNotificationService ? m_dependencies.makeNotificationService(this)
                                                                   : new UserNotificationService(this);
    if (!m_dependencies.runsFromApplicationBundle)
        m_dependencies.runsFromApplicationBundle = InstallTree::isRunningFromInstallTree();

    m_launchAtLoginEnabled = m_loginItemManager.isEnabled();
    m_launchAtLoginStartsMissingProgram = m_loginItemManager.startsMissingProgram();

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

void BackupWorkbenchViewModel::setOpenSettingsWindowHandler(std::function<void()> handler)
{
    m_openSettingsWindowHandler = std::move(handler);
    emit openSettingsWindowHandlerChanged();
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

QString BackupWorkbenchViewModel::describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Every error of the core carries its English description as what().
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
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

QVariant BackupWorkbenchViewModel::setting(const QString &key, const QVariant &defaultValue) const
{
    return m_settings ? m_settings->value(key, defaultValue) : UserDefaults::standard().value(key, defaultValue);
}

bool BackupWorkbenchViewModel::hasSetting(const QString &key) const
{
    return m_settings ? m_settings->contains(key) : UserDefaults::standard().contains(key);
}

void BackupWorkbenchViewModel::storeSetting(const QString &key, const QVariant &value)
{
    if (!m_settings) {
        UserDefaults::standard().setValue(key, value);
        return;
    }
    m_settings->setValue(key, value);
    m_settings->sync();
}

void BackupWorkbenchViewModel::removeSetting(const QString &key)
{
    if (!m_settings) {
        UserDefaults::standard().remove(key);
        return;
    }
    m_settings->remove(key);
    m_settings->sync();
}

} // namespace halvet
