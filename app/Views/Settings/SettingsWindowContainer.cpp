/*
 * Connects the settings window's page states to the view models. Values run one way: a model's
 * signal leads to refreshFromParts(), which collects plain inputs and feeds them to the pages.
 * Gestures run the other way: the actions set in connectActions() call the models, whose observed
 * signals bring the new values back. Sheets are opened and closed through the window state, and
 * its activeSheetChanged signal leads to routeSheet(), which prepares the content. The tray icon
 * flag comes from a hook instead of a model, so refresh() reads it and keeps it for the updates in
 * between.
 */
#include "SettingsWindowContainer.h"

#include "ThirdPartyNotices.h"
#include "ViewModels/MaintenanceModel.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/SchedulerLoop.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SystemStatusModel.h"
#include "ViewModels/WorkspaceModel.h"
#include "Views/Components/ScreenParts.h"
#include "Views/Components/ViewModelObserver.h"

#include <QDesktopServices>

namespace halvet {

namespace {

// Hands the state new inputs only when they differ, so that a change the window follows but a page
// does not show rebuilds nothing on that page and closes no open picker.
template <typename State>
void feed(State &state, typename State::Inputs inputs)
{
    // The comparison covers every field of the inputs through their operator==. A page signals on
    // each setInputs() call, so this test is what spares it needless updates.
    if (!(state.inputs() == inputs))
        state.setInputs(std::move(inputs));
}

} // namespace

SettingsWindowContainer::Parts SettingsWindowContainer::Parts::from(const ScreenParts &screen)
{
    // The values are matched by position, so this order has to follow the order of the fields in
    // Parts.
    return {screen.settings,  screen.systemStatus, screen.navigation, screen.scheduler,
            screen.workspace, screen.maintenance,  screen.activity,   screen.services};
}

SettingsWindowContainer::SettingsWindowContainer(Parts parts, SoftwareUpdater *updater, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_updater(updater)
    , m_hooks(std::move(hooks))
    , m_window(new SettingsWindowState(this))
    , m_general(new SettingsGeneralPageState(this))
    , m_cache(new SettingsCachePageState(this))
    , m_about(new SettingsAboutPageState(this))
    , m_textSheet(new SettingsTextSheetState(this))
{
    // The about page's action calls this hook without a check, so it has to be filled before any
    // page is used. A hook supplied by the caller is kept.
    if (!m_hooks.openURL)
        m_hooks.openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    if (m_hooks.noticesPaths.isEmpty())
        m_hooks.noticesPaths = ThirdPartyNotices::candidatePaths();
    // The pause card reads the view model's clock, the one its pause was set by.
    m_window->setNow(m_parts.services.currentTime);
    // The actions are in place before the first refresh and before signals are followed, so no
    // page is filled while its gestures still lead nowhere.
    connectActions();
    // The settings and the machine's state fill the pages; of the rest, the page shown and the
    // pause (the window's frame) and the workspace with its secrets (the audit sheet).
    (new ViewModelObserver([this] { refreshFromParts(); }, this))
        ->observe(&m_parts.settings, &SettingsModel::changed)
        ->observe(&m_parts.systemStatus, &SystemStatusModel::changed)
        ->observe(&m_parts.navigation, &NavigationModel::settingsTabChanged)
        ->observe(&m_parts.scheduler, &SchedulerLoop::schedulerPausedUntilChanged)
        ->observe(&m_parts.workspace, &WorkspaceModel::workspaceStateChanged)
        ->observe(&m_parts.workspace, &WorkspaceModel::credentialCompletenessByRepoIDChanged);
    connect(m_window, &SettingsWindowState::activeSheetChanged, this, &SettingsWindowContainer::routeSheet);
    // The observer reports later changes, so the first values have to be fetched here; otherwise
    // the pages would show the defaults of their inputs.
    refresh();
}

SettingsWindowContainer::~SettingsWindowContainer() = default;

void SettingsWindowContainer::connectActions()
{
    SettingsModel *settings = &m_parts.settings;
    SystemStatusModel *systemStatus = &m_parts.systemStatus;
    NavigationModel *navigation = &m_parts.navigation;
    SchedulerLoop *scheduler = &m_parts.scheduler;
    MaintenanceModel *maintenance = &m_parts.maintenance;
    m_window->setActions({
        .setSettingsTab = [navigation](SettingsTab tab) { navigation->selectSettingsTab(tab); },
        .toggleQuickPause = [scheduler] { scheduler->toggleQuickPauseFromSettings(); },
    });
    m_general->setActions({
        .setAppLanguage = [settings](AppLanguage language) { settings->setAppLanguage(language); },
        .setAppAppearance = [settings](AppAppearance appearance) { settings->setAppAppearance(appearance); },
        .setLaunchAtLogin = [settings](bool enabled) { settings->setLaunchAtLogin(enabled); },
        // An autostart entry needs nobody's approval, so the line with this button never shows.
        .openLoginItemsSettings = {},
        .setShowMenuBarIcon =
            [this](bool shown) {
                // The hook may be absent; the refresh below then reads the old state again.
                if (m_hooks.setShowMenuBarIcon)
                    m_hooks.setShowMenuBarIcon(shown);
                // No observed model carries the icon's state, so nothing else would bring the new
                // value back to the page. The full refresh asks the hook again instead of assuming
                // that the change worked.
                refresh();
            },
        .updateNotifyFailure = [settings](bool enabled) { settings->updateNotifyFailure(enabled); },
        .updateNotifySuccess = [settings](bool enabled) { settings->updateNotifySuccess(enabled); },
        .refreshSystemSnapshot = [systemStatus] { systemStatus->refreshSystemSnapshot(); },
        .openFileAccessGuide = [this] { m_window->openSheet(SettingsWindowState::Sheet::fdaGuide); },
    });
    m_cache->setActions({
        .updateCacheCapGB = [settings](int gigabytes) { settings->updateCacheCapGB(gigabytes); },
        .purgeCache = [maintenance] { maintenance->purgeCache(); },
    });
    m_about->setActions({
        .openURL = [this](const QUrl &url) { m_hooks.openURL(url); },
        .verifyBinary = [systemStatus] { systemStatus->loadEngineInfo().detach(); },
        .openSheet = [this](const QString &sheet) { m_window->openSheet(sheet); },
    });
    // The copy function is taken by value when the actions are set, so replacing it in the
    // services later would not reach this sheet. The false passed with the text says that it is
    // not a secret.
    m_textSheet->setActions({
        .copyToClipboard = [copy = m_parts.services.copyToPasteboard](const QString &text) { copy(text, false); },
        .close = [this] { m_window->closeSheet(); },
    });
}

ViewModelSheetStates::Parts SettingsWindowContainer::sheetParts() const
{
    return {m_parts.settings, m_parts.systemStatus, m_parts.activity, m_parts.services};
}

void SettingsWindowContainer::refresh()
{
    // Without a hook the icon counts as shown. The answer is stored because refreshFromParts(),
    // which runs at model changes, does not ask the hook again.
    m_showMenuBarIcon = m_hooks.showMenuBarIcon ? m_hooks.showMenuBarIcon() : true;
    refreshFromParts();
}

void SettingsWindowContainer::refreshFromParts()
{
    const SettingsModel &settings = m_parts.settings;
    const SystemStatusModel &systemStatus = m_parts.systemStatus;
    const AppLanguage language = settings.appLanguage();
    // The inputs are given by position here and for the cache and about pages below, so a field
    // added or moved in one of those structs has to be matched in its list.
    feed(*m_window, {language, settings.appAppearance(), m_parts.navigation.settingsTab(),
                     m_parts.scheduler.schedulerPausedUntil()});

    SettingsGeneralPageState::Inputs general;
    general.language = language;
    general.appearance = settings.appAppearance();
    general.launchAtLoginEnabled = settings.launchAtLoginEnabled();
    general.launchAtLoginError = settings.launchAtLoginError();
    general.launchAtLoginStartsMissingProgram = settings.launchAtLoginStartsMissingProgram();
    general.loginItemRequiresApproval = settings.loginItemRequiresUserApproval();
    general.showMenuBarIcon = m_showMenuBarIcon;
    general.hasSoftwareUpdater = m_updater != nullptr;
    // The pointer is tested first, since the window may have no updater; the row and the switch
    // are then both off. An updater without a controller gives a visible row with a disabled
    // switch.
    general.softwareUpdaterHasController = m_updater && m_updater->hasController();
    general.notifyOnFailure = settings.notifyOnFailure();
    general.notifyOnSuccess = settings.notifyOnSuccess();
    general.hasFullDiskAccess = systemStatus.systemSnapshot().hasFullDiskAccess;
    feed(*m_general, general);

    feed(*m_cache, {language, systemStatus.cacheSizeBytes(), settings.cacheCapGB(), m_parts.maintenance.cacheDirectory()});
    feed(*m_about, {language, systemStatus.binaryInfo(), m_updater != nullptr, systemStatus.engineLoadError()});
    // The text sheet has no inputs struct to feed; setLanguage() itself ignores an unchanged
    // language.
    m_textSheet->setLanguage(language);
    // An open audit follows the workspace and the keyring readings as they arrive.
    if (m_window->sheet() == SettingsWindowState::Sheet::configAudit) {
        const QString audit = m_parts.services.workspaceAuditJSON();
        // While the audit is shown, text() returns the JSON last given to it, so equal text means
        // nothing to redraw. Without this test, any observed change, such as a new cache size,
        // would signal the open sheet.
        if (audit != m_textSheet->text())
            m_textSheet->showAudit(audit);
    }
    // The shared sheets are brought up to date from the same models, using the same parts they are
    // made from.
    ViewModelSheetStates::update(m_fdaGuide, m_diagnosticLogs, sheetParts());
}

void SettingsWindowContainer::routeSheet()
{
    const std::optional<SettingsWindowState::Sheet> sheet = m_window->sheet();
    // The shared sheets start from their own defaults at every presentation. A closed sheet's
    // state lives on until the next presentation replaces it, so that the closing view never
    // reads a state that is gone.
    const auto close = [this] { m_window->closeSheet(); };
    // An empty optional, meaning no open sheet, equals none of the kinds, so closing passes
    // through this chain without touching a sheet's state.
    if (sheet == SettingsWindowState::Sheet::fdaGuide) {
        // The state of the previous presentation goes only now, when a new one takes its place. At
        // the first presentation there is none, and deleting a null pointer does nothing.
        delete m_fdaGuide.data();
        m_fdaGuide = ViewModelSheetStates::makeFileAccessGuide(sheetParts(), close, this);
    } else if (sheet == SettingsWindowState::Sheet::diagnosticLogs) {
        delete m_diagnosticLogs.data();
        m_diagnosticLogs = ViewModelSheetStates::makeDiagnosticLogs(sheetParts(), close, this);
    } else if (sheet == SettingsWindowState::Sheet::openSourceLicense) {
        // The loading message is set before the work starts, so that the sheet does not show the
        // notices of an earlier showing in the meantime.
        m_textSheet->showLicenseLoading();
        loadNotices();
    } else if (sheet == SettingsWindowState::Sheet::configAudit) {
        // Made from the view model's copy of the workspace: nothing is read from disk or keyring.
        m_textSheet->showAudit(m_parts.services.workspaceAuditJSON());
    }
    // The two text sheets share m_textSheet and are not announced by name here. The test also
    // guards the dereference below: it is true only when the optional holds a value.
    const bool shared = sheet == SettingsWindowState::Sheet::fdaGuide || sheet == SettingsWindowState::Sheet::diagnosticLogs;
    m_sharedSheet = shared ? SettingsWindowState::rawValue(*sheet) : QString();
    // Comes last, so that whoever reacts to the signal finds the new sheet state already in place.
    emit sharedSheetChanged();
}

void SettingsWindowContainer::loadNotices()
{
    m_noticesLoaded = false;
    QPointer<SettingsWindowContainer> guard(this);
    // The worker gets its own copy of the paths and a guarded pointer, so it reads the files
    // without using the container's members. The container may be destroyed while the reading goes
    // on.
    m_workers->start([guard, paths = m_hooks.noticesPaths](std::stop_token) {
        QString text = ThirdPartyNotices::text(paths);
        // The finished text is moved into the posted callback, and the members are changed there
        // instead of in the worker's own code.
        WorkerThreads::post(guard, [text = std::move(text)](SettingsWindowContainer &self) {
            self.m_noticesText = text;
            self.m_noticesLoaded = true;
            // By now the sheet may be closed or may show the audit, and showLicense() would switch
            // it back to the notices. In that case the text is just stored; opening the licence
            // sheet again starts a new load. The function given to the sheet reads m_noticesText
            // at each call, so it returns the latest text loaded.
            if (self.m_window->sheet() == SettingsWindowState::Sheet::openSourceLicense)
                self.m_textSheet->showLicense([&self] { return self.m_noticesText; });
        });
    });
}

} // namespace halvet
