#include "App/HalvetAppDelegate.h"
#include "App/SessionEndWatcher.h"
#include "App/SingleInstanceGuard.h"
#include "App/TerminationSignalWatcher.h"
#include "Platform/StartupStep.h"
#include "Services/LoginItemManager.h"
#include "Views/QmlEngineSetup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QThreadPool>

#include <cstdio>

using namespace halvet;

int main(int argc, char *argv[])
{
    StartupStep::reached("main entered");
    // The launcher's tokens of this start, read before Qt takes them for its own windows: a later
    // start hands them to the running instance.
    const QString activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    const QString startupID = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    QApplication app(argc, argv);
    StartupStep::reached("application made");
    QApplication::setOrganizationName(QStringLiteral("Halvet"));
    QApplication::setApplicationName(QStringLiteral("Halvet"));
    QApplication::setApplicationVersion(QStringLiteral(HALVET_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("app.halvet.Halvet"));
    // Every window carries the application's icon, which docks and task switchers show on X11.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Halvet/Icons/app.halvet.Halvet.svg")));
    // Closing the last window leaves Halvet running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    // The main window's files compile on the engine's loader thread from here on, while the
    // instance is checked and start-up's parts are made.
    QmlEngineSetup::prepareApplication();
    HalvetAppDelegate::MainWindowCompilation compilation = HalvetAppDelegate::startCompilingMainWindow();

    // Started by the autostart entry at login.
    const bool loginStart = QCoreApplication::arguments().contains(LoginItemManager::loginStartArgument());

    // One instance per user: a later start shows the first one's main window and ends; a later
    // start at login leaves the running one as it is.
    SingleInstanceGuard instance;
    if (!instance.acquire()) {
        if (loginStart && instance.isHeldByAnotherInstance())
            return 0;
        if (instance.activateRunningInstance(5000, activationToken, startupID))
            return 0;
        std::fprintf(stderr, "Halvet: %s\n", qPrintable(instance.errorString()));
        return 1;
    }
    StartupStep::reached("single instance held");

    // fontconfig reads its configuration and every font's description once per process, some
    // 10 ms before the first text is laid out: a worker does it while the main window's files
    // are compiled.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });

    HalvetAppDelegate::Options options;
    options.compilation = std::move(compilation);
    options.coordinator = HalvetAppDelegate::makeProductionCoordinator();
    options.loginStart = loginStart;
    options.loginStartupID = startupID;
    HalvetAppDelegate delegate(std::move(options));
    QObject::connect(&instance, &SingleInstanceGuard::activationRequested, &delegate, &HalvetAppDelegate::handleReopen);

    // Termination signals and the end of the desktop session take the same quit path, which
    // stops the running work before the application ends.
    const auto endNow = [&delegate] { delegate.requestQuit(TerminationController::Origin::system); };
    TerminationSignalWatcher terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignalWatcher::terminationRequested, &delegate, endNow);
    SessionEndWatcher sessionEnd(QDBusConnection::systemBus(), [&delegate] { return delegate.termination().hasQuit(); });
    QObject::connect(&sessionEnd, &SessionEndWatcher::sessionEnding, &delegate, endNow);

    delegate.applicationDidFinishLaunching();
    return app.exec();
}
