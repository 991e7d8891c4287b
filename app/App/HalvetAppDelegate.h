#pragma once

#include "QuitGuard.h"
#include "TerminationController.h"

#include "Views/Shell/MenuBarViewState.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <functional>
#include <memory>
#include <vector>

#include <QQmlComponent>
#include <QQmlEngine>


namespace halvet {

class BackupWorkbenchViewModel;
class ContentViewState;
class CoordinatorService;
class FontWarmup;
class RootContainerState;
class SettingsWindowContainer;
class SoftwareUpdater;
class StatusItem;

// The composition root and the application's spine: it builds the one view model over the
// coordinator and keeps both for the life of the process, owns the main window, the settings
// window, the tray item and its popover, finds, fronts and reopens the windows, keeps the
// application running in the tray when its last window closes, and quits only through the one
// termination path.
class HalvetAppDelegate : public QObject
{
    Q_OBJECT

public:
    // The QML engine and the main window's component, compiling on the engine's loader thread.
    struct MainWindowCompilation
    {
        std::unique_ptr<QQmlEngine> engine;
        std::unique_ptr<QQmlComponent> component;
    };
    // Makes the engine and starts compiling the main window's files: the first thing a start
    // does once the application object exists, so that they compile while the rest is made.
    // Needs the application's Qt Quick setup (QmlEngineSetup::prepareApplication) done first.
    static MainWindowCompilation startCompilingMainWindow();

    struct Options
    {
        std::shared_ptr<CoordinatorService> coordinator;
        // The compilation started early; the delegate starts its own if it is empty.
        MainWindowCompilation compilation;
        // The quit guard's alert; a modal warning unless a test answers.
        std::function<QuitGuard::Answer(const QuitGuard::Alert &)> askUser;
        // Closes the alert of askUser early (a termination signal arrived while it was open).
        std::function<void()> dismissAlert;
        // Whether the launch opens the main window (a test may leave it closed).
        bool showMainWindowAtLaunch = true;
        // A start by the autostart entry at login: the launch shows only the tray icon, unless the
        // desktop has no tray or the icon is switched off. Its launcher's startup id, if any, whose
        // launch feedback then ends without a window.
        bool loginStart = false;
        QString loginStartupID;
        // Builds the view model over the coordinator; the application's own settings and
        // services unless a test gives its own.
        std::function<std::unique_ptr<BackupWorkbenchViewModel>(std::shared_ptr<CoordinatorService>)> makeViewModel;
        // Brings a window to the front with an activation token and a startup id, either of which
        // may be empty: WindowActivation::front unless a test watches the tokens.
        std::function<void(QWindow &, const QString &activationToken, const QString &startupID)> frontWindow;
    };

    // The production coordinator: restic found the usual way, the desktop keyring, the workspace
    // file and restic's cache in their default places, a system guard without network monitor.
    static std::shared_ptr<CoordinatorService> makeProductionCoordinator();

    explicit HalvetAppDelegate(Options options, QObject *parent = nullptr);
    ~HalvetAppDelegate() override;

    // The launch sequence: appearance, update wrapper, tray item, notification clicks, the
    // settings action, observers, windows, then the view model's start-up.
    void applicationDidFinishLaunching();
    void setShowMainWindowAtLaunch(bool show) { m_options.showMainWindowAtLaunch = show; }

    // Opens the main window, or brings it to the front; with the activation token of a click on
    // one of the application's notifications, which the desktop asks for before it lets a window
    // take the focus.
    void openDashboardWindow(const QString &activationToken = {});
    void openSettingsWindow();
    // A later start of the application: brings the main window to the front (or the settings
    // window, when it alone is open), with the launcher's tokens of that start.
    void handleReopen(const QString &activationToken = {}, const QString &startupID = {});
    bool requestQuit(TerminationController::Origin origin);
    void togglePopover();

    BackupWorkbenchViewModel &viewModel() { return *m_viewModel; }
    QQmlEngine &engine() { return *m_engine; }
    QQuickWindow *mainWindow() const { return m_mainWindow; }
    QQuickWindow *settingsWindow() const { return m_settingsWindow; }
    QQuickWindow *popoverWindow() const { return m_popoverWindow; }
    // Made by the first preview of a file, not at launch.
    QQuickWindow *previewWindow() const { return m_previewWindow; }
    StatusItem &statusItem() { return *m_statusItem; }
    ContentViewState &contentState() { return *m_contentState; }
    MenuBarViewState &popoverState() { return *m_popoverState; }
    SettingsWindowContainer &settingsContainer() { return *m_settingsContainer; }
    TerminationController &termination() { return *m_termination; }

signals:
    // The last main or settings window left the screen: the application lives in the tray.
    void becameTrayOnly();

private:
    static std::unique_ptr<QQmlComponent> startCompiling(QQmlEngine &engine);
    QQuickWindow *createWindow(const QString &file, const QVariantMap &properties);
    QQuickWindow *createMainWindow();
    // The launch's making and showing of the main window, once its files have compiled.
    void finishLaunching();
    // Compiles the files of the surface start-up chose, while the main window's still compile.
    void precompileStartingSurface();
    void windowClosed(QQuickWindow *window);
    void createPreviewWindow();
    void syncStatusItem();
    void closePopover();
    void front(QQuickWindow *window, const QString &activationToken = {}, const QString &startupID = {});

    Options m_options;
    // Made before the view model (in a start, before the coordinator): the main window's files
    // compile on the engine's loader thread while the rest is made. The component is let go once
    // the window is made.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQmlComponent> m_mainWindowComponent;
    // Whether the launch has yet to make the main window.
    bool m_launchingMainWindow = false;
    // The starting surface's files, compiling for the main window's first frame; let go after it.
    std::vector<std::unique_ptr<QQmlComponent>> m_precompiled;
    // Loads the first frame's glyphs while the main window's files compile.
    FontWarmup *m_fontWarmup = nullptr;
    std::unique_ptr<BackupWorkbenchViewModel> m_viewModel;
    SoftwareUpdater *m_softwareUpdater = nullptr;
    RootContainerState *m_rootState = nullptr;
    ContentViewState *m_contentState = nullptr;
    MenuBarViewState *m_popoverState = nullptr;
    SettingsWindowContainer *m_settingsContainer = nullptr;
    StatusItem *m_statusItem = nullptr;
    TerminationController *m_termination = nullptr;
    QPointer<QQuickWindow> m_mainWindow;
    // The launch's showing of the main window, waiting for the view model's starting surface.
    QMetaObject::Connection m_launchShow;
    QPointer<QQuickWindow> m_settingsWindow;
    QPointer<QQuickWindow> m_popoverWindow;
    QPointer<QQuickWindow> m_previewWindow;
};

} // namespace halvet
