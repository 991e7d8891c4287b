#include "App/QuitAlertDialog.h"
#include "App/SingleInstanceGuard.h"
#include "App/StatusItem.h"
#include "App/TerminationController.h"
#include "App/TerminationSignalWatcher.h"
#include "ViewModels/BackupWorkbenchViewModel.h"
#include "Views/QmlEngineSetup.h"

#include "Coordinator/InProcessCoordinatorService.h"
#include "Engine/ResticEngine.h"
#include "Persistence/JSONFileProfileStore.h"
#include "Security/SecretServiceCredentialStore.h"
#include "Services/LinuxSystemGuard.h"
#include "Services/LocalCacheGovernor.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSessionManager>
#include <QUrl>
#include <cstdio>
#include <memory>

using namespace halvet;

namespace {

// The production coordinator: restic found the usual way, the desktop keyring, the workspace
// file and restic's cache in their default places, and a system guard without network monitor
// (the coordinator only takes sleep inhibitors from it).
std::shared_ptr<CoordinatorService> makeCoordinator()
{
    return std::make_shared<InProcessCoordinatorService>(
        std::make_shared<ResticEngine>(),
        std::make_shared<SecretServiceCredentialStore>(SecretServiceCredentialStore::defaultServiceName()),
        std::make_shared<JSONFileProfileStore>(), std::make_shared<LocalCacheGovernor>(),
        std::make_shared<LinuxSystemGuard>(false));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvet"));
    QApplication::setApplicationName(QStringLiteral("Halvet"));
    QApplication::setDesktopFileName(QStringLiteral("app.halvet.Halvet"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstanceGuard instance;
    if (!instance.acquire()) {
        if (instance.activateRunningInstance())
            return 0;
        std::fprintf(stderr, "Halvet: %s\n", qPrintable(instance.errorString()));
        return 1;
    }

    BackupWorkbenchViewModel viewModel(makeCoordinator());
    BackupWorkbenchViewModel::registerQmlInstance(&viewModel);

    QmlEngineSetup::prepareApplication();
    QQmlApplicationEngine engine;
    QmlEngineSetup::prepare(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Halvet/Views/MainWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 2;
    viewModel.applyAppAppearanceToApplication();
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    window->show();

    const auto showMainWindow = [window] {
        window->show();
        window->raise();
        window->requestActivate();
    };
    TerminationController termination({
        [&viewModel] { return viewModel.hasAnyOperationInFlight(); },
        [&viewModel] { viewModel.prepareForTermination(); },
        showMainWindow,
        &QuitAlertDialog::ask,
        [&viewModel] { return viewModel.appLanguage(); },
        [] { QCoreApplication::quit(); },
    });
    TerminationSignalWatcher terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignalWatcher::terminationRequested, &termination,
                     [&termination] { termination.requestQuit(TerminationController::Origin::system); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &termination, [&termination](QSessionManager &manager) {
        const bool canAsk = manager.allowsInteraction();
        if (!termination.requestQuit(canAsk ? TerminationController::Origin::user : TerminationController::Origin::system))
            manager.cancel();
        if (canAsk)
            manager.release();
    });

    StatusItem statusItem;
    QObject::connect(&instance, &SingleInstanceGuard::activationRequested, window, showMainWindow);
    QObject::connect(&statusItem, &StatusItem::clicked, window, showMainWindow);

    // Start-up runs on: its waits happen on worker threads.
    viewModel.bootstrap().detach();
    return app.exec();
}
