#include "HalvetAppDelegate.h"

#include "PopoverPlacement.h"
#include "QuitAlertDialog.h"
#include "StatusItem.h"
#include "WindowActivation.h"
#include "WindowPlacement.h"
#include "WindowRules.h"
#include "WorkbenchScreenParts.h"

#include "Coordinator/InProcessCoordinatorService.h"
#include "Engine/ResticEngine.h"
#include "Persistence/JSONFileProfileStore.h"
#include "Platform/StartupStep.h"
#include "Platform/UserDefaults.h"
#include "Security/SecretServiceCredentialStore.h"
#include "Services/FilePreviewController.h"
#include "Services/LinuxSystemGuard.h"
#include "Services/LocalCacheGovernor.h"
#include "Services/SoftwareUpdater.h"
#include "Services/UserNotificationService.h"
#include "ViewModels/BackupWorkbenchViewModel.h"
#include "ViewModels/SnapshotBrowserModel.h"
#include "ViewModels/TrayStatusModel.h"
#include "Views/Onboarding/OnboardingWizardState.h"
#include "Views/QmlEngineSetup.h"
#include "Views/Settings/SettingsWindowContainer.h"
#include "Views/Shell/ContentViewState.h"
#include "Views/Shell/MenuBarViewState.h"
#include "Views/Shell/RootContainerState.h"
#include "Views/Style/FontWarmup.h"
#include "Views/Style/Theme.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

namespace halvet {

namespace {

QUrl mainWindowURL()
{
    return QUrl(QStringLiteral("qrc:/Halvet/Views/Shell/MainWindow.qml"));
}

QList<WindowTraits> windowTraits()
{
    QList<WindowTraits> traits;
    for (const QWindow *window : QGuiApplication::topLevelWindows())
        traits.append(WindowTraits::of(*window));
    return traits;
}

} // namespace

std::shared_ptr<CoordinatorService> HalvetAppDelegate::makeProductionCoordinator()
{
    return std::make_shared<InProcessCoordinatorService>(
        std::make_shared<ResticEngine>(),
        std::make_shared<SecretServiceCredentialStore>(SecretServiceCredentialStore::defaultServiceName()),
        std::make_shared<JSONFileProfileStore>(), std::make_shared<LocalCacheGovernor>(), std::make_shared<LinuxSystemGuard>(false));
}

HalvetAppDelegate::HalvetAppDelegate(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_engine(m_options.compilation.engine ? std::move(m_options.compilation.engine) : std::make_unique<QQmlEngine>())
    , m_mainWindowComponent(m_options.compilation.component ? std::move(m_options.compilation.component)
                                                            : startCompiling(*m_engine))
    , m_viewModel(m_options.makeViewModel ? m_options.makeViewModel(m_options.coordinator)
                                          : std::make_unique<BackupWorkbenchViewModel>(m_options.coordinator))
{
    StartupStep::reached("view model made");

    BackupWorkbenchViewModel *viewModel = m_viewModel.get();
    m_termination = new TerminationController(
        {
            .operationInFlight = [viewModel] { return viewModel->hasAnyOperationInFlight(); },
            .beginTermination = [viewModel] { viewModel->beginTermination(); },
            .unfinishedWork = [viewModel] { return viewModel->hasUnfinishedWork(); },
            .finishTermination = [viewModel] { viewModel->finishTermination(); },
            .showMainWindow = [this] { openDashboardWindow(); },
            .askUser =
                [this, viewModel](const QuitGuard::Alert &alert) {
                    viewModel->navigation().setQuitGuardShown(true);
                    const auto answer = m_options.askUser ? m_options.askUser(alert) : QuitAlertDialog::ask(alert);
                    viewModel->navigation().setQuitGuardShown(false);
                    return answer;
                },
            .dismissAlert =
                [this] {
                    if (m_options.dismissAlert)
                        m_options.dismissAlert();
                    else if (!m_options.askUser)
                        QuitAlertDialog::dismiss();
                },
            .language = [viewModel] { return viewModel->settings().appLanguage(); },
            .quit = [] { QCoreApplication::quit(); },
        },
        this);
}

HalvetAppDelegate::MainWindowCompilation HalvetAppDelegate::startCompilingMainWindow()
{
    MainWindowCompilation compilation;
    compilation.engine = std::make_unique<QQmlEngine>();
    compilation.component = startCompiling(*compilation.engine);
    return compilation;
}

std::unique_ptr<QQmlComponent> HalvetAppDelegate::startCompiling(QQmlEngine &engine)
{
    QmlEngineSetup::prepare(engine);
    auto component = std::make_unique<QQmlComponent>(&engine, mainWindowURL(), QQmlComponent::Asynchronous);
    StartupStep::reached("QML engine made, main window compiling");
    return component;
}

HalvetAppDelegate::~HalvetAppDelegate()
{
    // The windows go before the states and the view model they show, and tell nothing on their way.
    for (QQuickWindow *window : {m_previewWindow.data(), m_popoverWindow.data(), m_settingsWindow.data(), m_mainWindow.data()}) {
        if (window)
            window->disconnect(this);
    }
    delete m_previewWindow.data();
    delete m_popoverWindow.data();
    delete m_settingsWindow.data();
    delete m_mainWindow.data();
    m_mainWindowComponent.reset();
    m_engine.reset();
}

void HalvetAppDelegate::applicationDidFinishLaunching()
{
    BackupWorkbenchViewModel *viewModel = m_viewModel.get();

    // Appearance: the view model's setting drives the theme of every window.
    Theme::shared()->setAppearance(viewModel->settings().appAppearance());
    connect(&viewModel->settings(), &SettingsModel::appAppearanceChanged, this,
            [viewModel] { Theme::shared()->setAppearance(viewModel->settings().appAppearance()); });
    // The theme's text weights follow the language.
    Theme::shared()->setLanguage(viewModel->settings().appLanguage());
    connect(&viewModel->settings(), &SettingsModel::appLanguageChanged, this,
            [viewModel] { Theme::shared()->setLanguage(viewModel->settings().appLanguage()); });

    m_softwareUpdater = new SoftwareUpdater(this);

    m_statusItem = new StatusItem(this);
    connect(m_statusItem, &StatusItem::clicked, this, &HalvetAppDelegate::togglePopover);
    connect(m_statusItem, &StatusItem::doubleClicked, this, [this] { openDashboardWindow(); });
    connect(m_statusItem, &StatusItem::hidden, this, &HalvetAppDelegate::closePopover);
    // The tray shows the indicator and tooltip of the tray status.
    connect(&viewModel->trayStatus(), &TrayStatusModel::changed, this, &HalvetAppDelegate::syncStatusItem);
    syncStatusItem();

    if (UserNotificationService *notifications = viewModel->notificationService())
        connect(notifications, &UserNotificationService::activated, this, &HalvetAppDelegate::openDashboardWindow);
    viewModel->navigation().setOpenSettingsWindowHandler([this] { openSettingsWindow(); });

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [viewModel](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            viewModel->systemStatus().refreshSystemSnapshot();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, viewModel, &BackupWorkbenchViewModel::prepareForTermination);

    // The windows' states take the parts they show, taken from the view model once.
    const ScreenParts screenParts = WorkbenchScreenParts::of(*viewModel);
    m_rootState = new RootContainerState(RootContainerState::Parts::from(screenParts), m_softwareUpdater,
                                         {.openSettingsWindow = [this] { openSettingsWindow(); },
                                          .quit = [this] { requestQuit(TerminationController::Origin::user); }},
                                         this);
    m_contentState = new ContentViewState(screenParts, this);
    m_settingsContainer = new SettingsWindowContainer(
        SettingsWindowContainer::Parts::from(screenParts), m_softwareUpdater,
        {.showMenuBarIcon = [] { return UserDefaults::standard().boolValue(StatusItem::visibilitySettingsKey(), true); },
         .setShowMenuBarIcon =
             [](bool shown) { UserDefaults::standard().setValue(StatusItem::visibilitySettingsKey(), shown); },
         .openURL = {},
         .noticesPaths = {}},
        this);
    connect(&UserDefaults::standard(), &UserDefaults::didChange, m_settingsContainer, &SettingsWindowContainer::refresh);
    m_popoverState = new MenuBarViewState(this);
    m_popoverState->attach(MenuBarViewState::Parts::from(screenParts), [this] { openDashboardWindow(); },
                           [this] { requestQuit(TerminationController::Origin::user); });

    // Start-up runs on; its waits happen on worker threads, its reading of the workspace file
    // while the main window's files compile.
    viewModel->bootstrap().detach();

    StartupStep::reached("screen states made");
    // The main window is made once its files have compiled on the engine's loader thread. The
    // event loop meanwhile takes the records of the workspace file, so that start-up has mostly
    // chosen the window's surface by then, and that surface's files compile next.
    m_launchingMainWindow = true;
    connect(viewModel, &BackupWorkbenchViewModel::startingSurfaceChosen, this, &HalvetAppDelegate::precompileStartingSurface,
            Qt::SingleShotConnection);
    if (m_mainWindowComponent && m_mainWindowComponent->isLoading())
        // Queued: the component goes once the window is made, not while it tells its status.
        connect(m_mainWindowComponent.get(), &QQmlComponent::statusChanged, this, &HalvetAppDelegate::finishLaunching,
                Qt::QueuedConnection);
    else
        finishLaunching();
    // The preview window is made when the first preview asks for it, not before the main
    // window's first frame.
    if (FilePreviewController *preview = viewModel->browser().quickLookController()) {
        connect(preview, &FilePreviewController::presentRequested, this, [this] {
            if (m_previewWindow)
                return; // the window shows itself
            createPreviewWindow();
            if (m_previewWindow)
                front(m_previewWindow);
        });
    }
}

void HalvetAppDelegate::finishLaunching()
{
    if (!m_launchingMainWindow)
        return;
    m_launchingMainWindow = false;
    if (m_fontWarmup) {
        m_fontWarmup->stop();
        m_fontWarmup->deleteLater();
        m_fontWarmup = nullptr;
    }
    BackupWorkbenchViewModel *viewModel = m_viewModel.get();
    // A start at login stays quiet in the tray, where the desktop shows the icon.
    const bool quiet = m_options.loginStart && StatusItem::hostAvailable() && m_statusItem->isShown();
    const bool shownAtLaunch = m_options.showMainWindowAtLaunch && !quiet;
    // The first frame holds the sidebar's rows; the detail page is made after it, for the next
    // frame.
    if (shownAtLaunch)
        m_contentState->holdDetailPage(true);
    createMainWindow();
    StartupStep::reached("main window made");
    if (!m_mainWindow) {
        m_contentState->holdDetailPage(false);
        return;
    }
    if (shownAtLaunch) {
        // The window shows once start-up has chosen its surface from the workspace file, so that
        // a first run opens on the wizard, not on an empty workspace a click could land in;
        // nothing else (drives, keyring, restic) is waited for. A window brought forward before
        // that (a second start, the tray) shows at once and is left as the user left it.
        connect(m_mainWindow, &QQuickWindow::frameSwapped, this, [] { StartupStep::reached("first frame swapped"); },
                Qt::SingleShotConnection);
        connect(m_mainWindow, &QQuickWindow::frameSwapped, m_contentState, [this] {
            m_contentState->holdDetailPage(false);
            m_precompiled.clear();
            StartupStep::reached("detail page made");
        }, Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));
        const auto showAtLaunch = [window = m_mainWindow] {
            StartupStep::reached("main window shown");
            window->show();
        };
        if (viewModel->hasChosenStartingSurface())
            showAtLaunch();
        else
            // Queued: the screens take the records read with the surface first, so that the first
            // frame of a returning user holds the sidebar's plans and locations.
            m_launchShow = connect(viewModel, &BackupWorkbenchViewModel::startingSurfaceChosen, m_mainWindow,
                                   showAtLaunch, Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));
    } else {
        m_precompiled.clear();
        if (quiet && !m_options.loginStartupID.isEmpty())
            WindowActivation::endLaunchFeedback(m_options.loginStartupID);
    }
}

void HalvetAppDelegate::precompileStartingSurface()
{
    // Only while the main window's own files still compile: the surface's files are then
    // compiled behind them, and are ready when the window makes the surface.
    if (!m_launchingMainWindow)
        return;
    QStringList files;
    switch (m_viewModel->navigation().surface().value()) {
    case WorkspaceSurface::onboarding:
        files = {QStringLiteral("Views/Onboarding/OnboardingWizardView.qml"),
                 QStringLiteral("Views/Onboarding/OnboardingDiskAccessStep.qml")};
        break;
    case WorkspaceSurface::main:
        files = {QStringLiteral("Views/Shell/WorkspaceView.qml")};
        break;
    default:
        break;
    }
    for (const QString &file : std::as_const(files))
        m_precompiled.push_back(std::make_unique<QQmlComponent>(m_engine.get(), QUrl(QStringLiteral("qrc:/Halvet/") + file),
                                                                QQmlComponent::Asynchronous));
    // Meanwhile the GUI thread loads the glyphs of the surface's ideographs, the costliest to
    // load, until the window is made.
    QString texts = FontWarmup::textsOf(m_rootState);
    if (OnboardingWizardState *wizard = m_contentState->onboarding())
        texts += FontWarmup::textsOf(wizard);
    else
        texts += FontWarmup::textsOf(m_contentState->sidebar());
    m_fontWarmup = new FontWarmup(FontWarmup::screenFonts(Theme::shared()->semiboldWeight()), FontWarmup::sample(texts), this);
    m_fontWarmup->start();
}

void HalvetAppDelegate::createPreviewWindow()
{
    // The snapshot browser's preview: its controller shows and hides the window. It is no main
    // or settings window, so its closing plays no part in the tray-only decision.
    BackupWorkbenchViewModel *viewModel = m_viewModel.get();
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/Halvet/Views/Browser/FilePreviewWindow.qml")));
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(viewModel->browser().quickLookController())},
         {QStringLiteral("language"), rawValue(viewModel->settings().appLanguage())}});
    m_previewWindow = qobject_cast<QQuickWindow *>(object);
    if (!m_previewWindow) {
        qWarning("The preview window did not load: %s", qPrintable(component.errorString()));
        delete object;
        return;
    }
    connect(&viewModel->settings(), &SettingsModel::appLanguageChanged, m_previewWindow, [this, viewModel] {
        m_previewWindow->setProperty("language", rawValue(viewModel->settings().appLanguage()));
    });
}

QQuickWindow *HalvetAppDelegate::createWindow(const QString &file, const QVariantMap &properties)
{
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/Halvet/") + file));
    QObject *object = component.createWithInitialProperties(properties);
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qWarning("%s did not load: %s", qPrintable(file), qPrintable(component.errorString()));
        delete object;
        return nullptr;
    }
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible)
            windowClosed(window);
    });
    return window;
}

QQuickWindow *HalvetAppDelegate::createMainWindow()
{
    // Made from the same file, the component waits only for what the loader thread has not done.
    m_mainWindow = createWindow(QStringLiteral("Views/Shell/MainWindow.qml"),
                                {{QStringLiteral("root"), QVariant::fromValue(m_rootState)},
                                 {QStringLiteral("content"), QVariant::fromValue(m_contentState)}});
    m_mainWindowComponent.reset();
    return m_mainWindow;
}

void HalvetAppDelegate::front(QQuickWindow *window, const QString &activationToken, const QString &startupID)
{
    if (window == m_mainWindow)
        disconnect(m_launchShow);
    if (m_options.frontWindow)
        m_options.frontWindow(*window, activationToken, startupID);
    else
        WindowActivation::front(*window, activationToken, startupID);
}

void HalvetAppDelegate::openDashboardWindow(const QString &activationToken)
{
    closePopover();
    finishLaunching();
    if (!m_mainWindow)
        createMainWindow();
    // A notification server's token is an XDG activation token on Wayland and a startup id on
    // X11: it goes as both, and the window takes it the way its platform does.
    if (m_mainWindow)
        front(m_mainWindow, activationToken, activationToken);
}

void HalvetAppDelegate::openSettingsWindow()
{
    closePopover();
    if (!m_settingsWindow)
        m_settingsWindow = createWindow(QStringLiteral("Views/Settings/SettingsWindow.qml"),
                                        {{QStringLiteral("root"), QVariant::fromValue(m_rootState)},
                                         {QStringLiteral("settings"), QVariant::fromValue(m_settingsContainer)}});
    if (!m_settingsWindow)
        return;
    // Each opening places it over the main window, inside its screen: a window manager left to
    // itself may open it anywhere, under openbox partly below the screen's bottom.
    if (!m_settingsWindow->isVisible()) {
        QQuickWindow *anchor = m_mainWindow && m_mainWindow->isVisible() ? m_mainWindow.data() : nullptr;
        if (QScreen *screen = anchor ? anchor->screen() : m_settingsWindow->screen()) {
            m_settingsWindow->setScreen(screen);
            const QMargins frame = anchor ? anchor->frameMargins() : m_settingsWindow->frameMargins();
            m_settingsWindow->setPosition(WindowPlacement::centredOn(anchor ? anchor->geometry() : QRect(),
                                                                     m_settingsWindow->size(), frame,
                                                                     screen->availableGeometry()));
        }
    }
    front(m_settingsWindow);
}

void HalvetAppDelegate::handleReopen(const QString &activationToken, const QString &startupID)
{
    // The window the user sees comes to the front, also when it is open but buried under other
    // windows or on another workspace: the main window, else an open settings window, else the
    // main window opens again.
    closePopover();
    finishLaunching();
    QQuickWindow *window = m_mainWindow;
    if ((!window || !window->isVisible()) && !WindowRules::reopenShowsMainWindow(windowTraits()) && m_settingsWindow
        && m_settingsWindow->isVisible())
        window = m_settingsWindow;
    if (!window)
        window = createMainWindow();
    if (window)
        front(window, activationToken, startupID);
}

bool HalvetAppDelegate::requestQuit(TerminationController::Origin origin)
{
    closePopover();
    return m_termination->requestQuit(origin);
}

void HalvetAppDelegate::windowClosed(QQuickWindow *window)
{
    if (window == m_mainWindow)
        m_viewModel->browser().cleanupTransientPreviews();
    // The settings window opens again without the sheet it was closed with.
    if (window == m_settingsWindow)
        m_settingsContainer->windowState()->closeSheet();
    // Once the window has left the screen, see whether a main or settings window is still there.
    QTimer::singleShot(0, this, [this] {
        if (WindowRules::presence(windowTraits()) == WindowRules::Presence::trayOnly)
            emit becameTrayOnly();
    });
}

void HalvetAppDelegate::syncStatusItem()
{
    if (m_statusItem)
        m_statusItem->setIndicator(m_viewModel->trayStatus().indicatorState(), m_viewModel->trayStatus().toolTip());
}

void HalvetAppDelegate::togglePopover()
{
    if (m_popoverWindow && m_popoverWindow->isVisible()) {
        closePopover();
        return;
    }
    if (!m_popoverWindow) {
        m_popoverWindow = createWindow(QStringLiteral("Views/Shell/PopoverWindow.qml"),
                                       {{QStringLiteral("root"), QVariant::fromValue(m_rootState)},
                                        {QStringLiteral("popoverState"), QVariant::fromValue(m_popoverState)}});
        if (!m_popoverWindow)
            return;
        // A click elsewhere, another application or another workspace takes the focus away: the
        // popover closes.
        connect(m_popoverWindow, &QWindow::activeChanged, this, [this] {
            if (m_popoverWindow && !m_popoverWindow->isActive() && m_popoverWindow->isVisible())
                closePopover();
        });
    }
    const QPoint pointer = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(m_statusItem->geometry().isEmpty() ? pointer : m_statusItem->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    m_popoverWindow->setPosition(PopoverPlacement::topLeft(m_statusItem->geometry(), pointer, m_popoverWindow->size(), available));
    front(m_popoverWindow);
}

void HalvetAppDelegate::closePopover()
{
    if (m_popoverWindow && m_popoverWindow->isVisible())
        m_popoverWindow->hide();
}

} // namespace halvet
