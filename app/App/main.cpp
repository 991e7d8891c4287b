#include "App/HalvetAppDelegate.h"
#include "App/SingleInstanceGuard.h"
#include "App/TerminationSignalWatcher.h"
#include "Views/QmlEngineSetup.h"

#include <QApplication>
#include <QIcon>
#include <QSessionManager>

#include <cstdio>

using namespace halvet;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvet"));
    QApplication::setApplicationName(QStringLiteral("Halvet"));
    QApplication::setApplicationVersion(QStringLiteral(HALVET_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("app.halvet.Halvet"));
    // Every window carries the application's icon, which docks and task switchers show on X11.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Halvet/Icons/app.halvet.Halvet.svg")));
    // Closing the last window leaves Halvet running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    // One instance per user: a later start shows the first one's main window and ends.
    SingleInstanceGuard instance;
    if (!instance.acquire()) {
        if (instance.activateRunningInstance())
            return 0;
        std::fprintf(stderr, "Halvet: %s\n", qPrintable(instance.errorString()));
        return 1;
    }

    QmlEngineSetup::prepareApplication();
    HalvetAppDelegate delegate({HalvetAppDelegate::makeProductionCoordinator(), {}, true, {},
                                HalvetAppDelegate::makeProductionCredentialStore()});
    QObject::connect(&instance, &SingleInstanceGuard::activationRequested, &delegate, &HalvetAppDelegate::handleReopen);

    // Termination signals and the end of the desktop session take the same quit path.
    TerminationSignalWatcher terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignalWatcher::terminationRequested, &delegate,
                     [&delegate] { delegate.requestQuit(TerminationController::Origin::system); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [&delegate](QSessionManager &manager) {
        const bool canAsk = manager.allowsInteraction();
        if (!delegate.requestQuit(canAsk ? TerminationController::Origin::user : TerminationController::Origin::system))
            manager.cancel();
        if (canAsk)
            manager.release();
    });

    delegate.applicationDidFinishLaunching();
    return app.exec();
}
