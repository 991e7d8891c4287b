#include "SettingsWindowContainer.h"

#include "ThirdPartyNotices.h"
#include "ViewModels/BackupWorkbenchViewModel.h"
#include "ViewModels/MaintenanceModel.h"
#include "Views/Components/ViewModelObserver.h"
#include "Views/Components/ViewModelSheetStates.h"
#include "ViewModels/SchedulerLoop.h"

#include <QDesktopServices>

namespace halvet {

namespace {

// Hands the state new inputs only when they differ, so that a change the window follows but a page
// does not show rebuilds nothing on that page and closes no open picker.
template <typename State>
void feed(State &state, typename State::Inputs inputs)
{
    if (!(state.inputs() == inputs))
        state.setInputs(std::move(inputs));
}

} // namespace

SettingsWindowContainer::SettingsWindowContainer(BackupWorkbenchViewModel *viewModel, SoftwareUpdater *updater,
                                                 Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_updater(updater)
    , m_hooks(std::move(hooks))
    , m_window(new SettingsWindowState(this))
    , m_general(new SettingsGeneralPageState(this))
    , m_cache(new SettingsCachePageState(this))
    , m_about(new SettingsAboutPageState(this))
    , m_textSheet(new SettingsTextSheetState(this))
{
    if (!m_hooks.openURL)
        m_hooks.openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    if (m_hooks.noticesPaths.isEmpty())
        m_hooks.noticesPaths = ThirdPartyNotices::candidatePaths();
    // The pause card reads the view model's clock, the one its pause was set by.
    m_window->setNow([viewModel] { return viewModel->currentTime(); });
    connectActions();
    // The settings and the machine's state fill the pages; of the rest, the page shown and the
    // pause (the window's frame) and the workspace with its secrets (the audit sheet).
    (new ViewModelObserver([this] { refreshFromViewModel(); }, this))
        ->observe(&viewModel->settings(), &SettingsModel::changed)
        ->observe(&viewModel->systemStatus(), &SystemStatusModel::changed)
        ->observe(&viewModel->navigation(), &NavigationModel::settingsTabChanged)
        ->observe(&viewModel->scheduler(), &SchedulerLoop::schedulerPausedUntilChanged)
        ->observe(&viewModel->workspace(), &WorkspaceModel::workspaceStateChanged)
        ->observe(&viewModel->workspace(), &WorkspaceModel::credentialCompletenessByRepoIDChanged);
    connect(m_window, &SettingsWindowState::activeSheetChanged, this, &SettingsWindowContainer::routeSheet);
    refresh();
}

SettingsWindowContainer::~SettingsWindowContainer() = default;

void SettingsWindowContainer::connectActions()
{
    BackupWorkbenchViewModel *viewModel = m_viewModel;
    m_window->setActions({
        [viewModel](SettingsTab tab) { viewModel->navigation().selectSettingsTab(tab); },
        [viewModel] { viewModel->scheduler().toggleQuickPauseFromSettings(); },
    });
    m_general->setActions({
        [viewModel](AppLanguage language) { viewModel->settings().setAppLanguage(language); },
        [viewModel](AppAppearance appearance) { viewModel->settings().setAppAppearance(appearance); },
        [viewModel](bool enabled) { viewModel->settings().setLaunchAtLogin(enabled); },
        {}, // an autostart entry needs nobody's approval, so the line with this button never shows
        [this](bool shown) {
            if (m_hooks.setShowMenuBarIcon)
                m_hooks.setShowMenuBarIcon(shown);
            refresh();
        },
        [viewModel](bool enabled) { viewModel->settings().updateNotifyFailure(enabled); },
        [viewModel](bool enabled) { viewModel->settings().updateNotifySuccess(enabled); },
        [viewModel] { viewModel->systemStatus().refreshSystemSnapshot(); },
        [this] { m_window->openSheet(SettingsWindowState::Sheet::fdaGuide); },
    });
    m_cache->setActions({
        [viewModel](int gigabytes) { viewModel->settings().updateCacheCapGB(gigabytes); },
        [viewModel] { viewModel->maintenance().purgeCache(); },
    });
    m_about->setActions({
        [this](const QUrl &url) { m_hooks.openURL(url); },
        [viewModel] { viewModel->systemStatus().loadEngineInfo().detach(); },
        [this](const QString &sheet) { m_window->openSheet(sheet); },
    });
    m_textSheet->setActions({
        [viewModel](const QString &text) { viewModel->copyToPasteboard(text, false); },
        [this] { m_window->closeSheet(); },
    });
}

void SettingsWindowContainer::refresh()
{
    m_showMenuBarIcon = m_hooks.showMenuBarIcon ? m_hooks.showMenuBarIcon() : true;
    refreshFromViewModel();
}

void SettingsWindowContainer::refreshFromViewModel()
{
    const BackupWorkbenchViewModel &viewModel = *m_viewModel;
    const AppLanguage language = viewModel.settings().appLanguage();
    feed(*m_window, {language, viewModel.settings().appAppearance(), viewModel.navigation().settingsTab(),
                     viewModel.scheduler().schedulerPausedUntil()});

    SettingsGeneralPageState::Inputs general;
    general.language = language;
    general.appearance = viewModel.settings().appAppearance();
    general.launchAtLoginEnabled = viewModel.settings().launchAtLoginEnabled();
    general.launchAtLoginError = viewModel.settings().launchAtLoginError();
    general.launchAtLoginStartsMissingProgram = viewModel.settings().launchAtLoginStartsMissingProgram();
    general.loginItemRequiresApproval = viewModel.settings().loginItemRequiresUserApproval();
    general.showMenuBarIcon = m_showMenuBarIcon;
    general.hasSoftwareUpdater = m_updater != nullptr;
    general.softwareUpdaterHasController = m_updater && m_updater->hasController();
    general.notifyOnFailure = viewModel.settings().notifyOnFailure();
    general.notifyOnSuccess = viewModel.settings().notifyOnSuccess();
    general.hasFullDiskAccess = viewModel.systemStatus().systemSnapshot().hasFullDiskAccess;
    feed(*m_general, general);

    feed(*m_cache, {language, viewModel.systemStatus().cacheSizeBytes(), viewModel.settings().cacheCapGB(),
                    viewModel.maintenance().cacheDirectory()});
    feed(*m_about, {language, viewModel.systemStatus().binaryInfo(), m_updater != nullptr, viewModel.systemStatus().engineLoadError()});
    m_textSheet->setLanguage(language);
    // An open audit follows the workspace and the keyring readings as they arrive.
    if (m_window->sheet() == SettingsWindowState::Sheet::configAudit) {
        const QString audit = viewModel.sanitizedWorkspaceAuditJSON();
        if (audit != m_textSheet->text())
            m_textSheet->showAudit(audit);
    }
    ViewModelSheetStates::update(m_fdaGuide, m_diagnosticLogs, viewModel);
}

void SettingsWindowContainer::routeSheet()
{
    const std::optional<SettingsWindowState::Sheet> sheet = m_window->sheet();
    // The shared sheets start from their own defaults at every presentation. A closed sheet's
    // state lives on until the next presentation replaces it, so that the closing view never
    // reads a state that is gone.
    const auto close = [this] { m_window->closeSheet(); };
    if (sheet == SettingsWindowState::Sheet::fdaGuide) {
        delete m_fdaGuide.data();
        m_fdaGuide = ViewModelSheetStates::makeFileAccessGuide(m_viewModel, close, this);
    } else if (sheet == SettingsWindowState::Sheet::diagnosticLogs) {
        delete m_diagnosticLogs.data();
        m_diagnosticLogs = ViewModelSheetStates::makeDiagnosticLogs(m_viewModel, close, this);
    } else if (sheet == SettingsWindowState::Sheet::openSourceLicense) {
        m_textSheet->showLicenseLoading();
        loadNotices();
    } else if (sheet == SettingsWindowState::Sheet::configAudit) {
        // Made from the view model's copy of the workspace: nothing is read from disk or keyring.
        m_textSheet->showAudit(m_viewModel->sanitizedWorkspaceAuditJSON());
    }
    const bool shared = sheet == SettingsWindowState::Sheet::fdaGuide || sheet == SettingsWindowState::Sheet::diagnosticLogs;
    m_sharedSheet = shared ? SettingsWindowState::rawValue(*sheet) : QString();
    emit sharedSheetChanged();
}

void SettingsWindowContainer::loadNotices()
{
    m_noticesLoaded = false;
    QPointer<SettingsWindowContainer> guard(this);
    m_workers->start([guard, paths = m_hooks.noticesPaths](std::stop_token) {
        QString text = ThirdPartyNotices::text(paths);
        WorkerThreads::post(guard, [text = std::move(text)](SettingsWindowContainer &self) {
            self.m_noticesText = text;
            self.m_noticesLoaded = true;
            if (self.m_window->sheet() == SettingsWindowState::Sheet::openSourceLicense)
                self.m_textSheet->showLicense([&self] { return self.m_noticesText; });
        });
    });
}

} // namespace halvet
