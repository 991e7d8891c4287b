#include "ViewModels/BackupWorkbenchViewModel.h"

#include "Coordinator/InProcessCoordinatorService.h"
#include "Engine/ResticEngine.h"
#include "Persistence/JSONFileProfileStore.h"
#include "Security/SecretServiceCredentialStore.h"
#include "Services/LinuxSystemGuard.h"
#include "Services/LocalCacheGovernor.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>
#include <memory>

namespace {

// The production coordinator: restic found the usual way, the desktop keyring, the workspace
// file and restic's cache in their default places, and a system guard without network monitor
// (the coordinator only takes sleep inhibitors from it).
std::shared_ptr<halvet::CoordinatorService> makeCoordinator()
{
    using namespace halvet;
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
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    halvet::BackupWorkbenchViewModel viewModel(makeCoordinator());
    halvet::BackupWorkbenchViewModel::registerQmlInstance(&viewModel);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &viewModel,
                     &halvet::BackupWorkbenchViewModel::prepareForTermination);

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Halvet/Views/MainWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 2;
    viewModel.applyAppAppearanceToApplication();
    // Start-up runs on: its waits happen on worker threads.
    viewModel.bootstrap().detach();
    return app.exec();
}
