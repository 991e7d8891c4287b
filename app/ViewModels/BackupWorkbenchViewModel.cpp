#include "BackupWorkbenchViewModel.h"
#include "ActivityFeed.h"
#include "WorkbenchSettingKeys.h"

#include "Engine/ResticEngineError.h"
#include "Persistence/WorkspaceValueCodec.h"
#include "Platform/InstallTree.h"
#include "Platform/SystemClock.h"
#include "Platform/UserDefaults.h"
#include "Services/DiagnosticLogStore.h"
#include "Services/FileManagerRevealer.h"
#include "Services/LinuxSystemGuard.h"
#include "Services/PlanScheduler.h"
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
    m_scheduler = std::make_shared<PlanScheduler>(std::nullopt, m_clock);
    m_diagnosticLogStore = std::make_shared<DiagnosticLogStore>(m_dependencies.diagnosticLogFile,
                                                                kDiagnosticLogCapBytes);
    makeSharedParts();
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

}

void BackupWorkbenchViewModel::makeSharedParts()
{
    // Made before every other part: the context they fill is what the others are given.
    m_context.coordinator = m_coordinator;
    m_context.clock = m_clock;
    m_context.workers = &m_workers;
    m_activity = new ActivityFeed(
        m_diagnosticLogStore, m_clock, [this] { return m_appLanguage; },
        [this](const QUuid &locationID) { m_workspace->markSecretsIncomplete(locationID); }, this);
    m_context.activity = m_activity;
    m_gate = new OperationGate(this);
    m_context.gate = m_gate;
    m_workspace = new WorkspaceModel(
        m_context, [this] { return m_appLanguage; }, m_dependencies.volumeAvailability, mountInfoPath(), this);
    m_context.workspace = m_workspace;

    // The screens that follow derivedStateChanged follow the parts too.
    connect(m_activity, &ActivityFeed::changed, this, &Self::derivedStateChanged);
    connect(m_gate, &OperationGate::changed, this, &Self::derivedStateChanged);
    connect(m_workspace, &WorkspaceModel::changed, this, &Self::derivedStateChanged);

    // A drive that came or went redraws the views that show drives.
    connect(m_workspace, &WorkspaceModel::volumeAvailabilityChanged, this,
            [this] { setMountRefreshGeneration(m_mountRefreshGeneration + 1); });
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
            emit isBackingUpChanged();
            break;
        case OperationGate::Operation::integrityCheck:
            emit isCheckingIntegrityChanged();
            break;
        case OperationGate::Operation::retentionPrune:
            emit isApplyingRetentionPruneChanged();
            break;
        case OperationGate::Operation::restore:
            emit isRestoringChanged();
            break;
        }
    });
    connect(m_gate, &OperationGate::repositoryChanged, this, [this](OperationGate::Operation operation) {
        switch (operation) {
        case OperationGate::Operation::backup:
            emit activeBackupRepositoryIDChanged();
            break;
        case OperationGate::Operation::integrityCheck:
            emit checkingRepositoryIDChanged();
            break;
        case OperationGate::Operation::retentionPrune:
            emit pruningRepositoryIDChanged();
            break;
        case OperationGate::Operation::restore:
            break;
        }
    });
}

BackupWorkbenchViewModel::~BackupWorkbenchViewModel()
{
    if (m_schedulerTimerTask)
        m_schedulerTimerTask->cancel();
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
