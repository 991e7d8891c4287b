/*
 * Gathers what the screens need from one BackupWorkbenchViewModel into a single ScreenParts value.
 * The parts come straight from the view model's accessors, while its own operations are wrapped in
 * callbacks that forward to it. Each callback runs against the view model at the moment it is
 * called, so nothing is cached here and the value must not be used after the view model is gone.
 */
#include "WorkbenchScreenParts.h"

#include "ViewModels/BackupWorkbenchViewModel.h"

namespace halvet {

ScreenParts WorkbenchScreenParts::of(BackupWorkbenchViewModel &viewModel)
{
    BackupWorkbenchViewModel *root = &viewModel;
    ScreenServices services;
    services.currentTime = [root] { return root->currentTime(); };
    services.copyToPasteboard = [root](const QString &text, bool isSensitive) { root->copyToPasteboard(text, isSensitive); };
    services.workspaceAuditJSON = [root] { return root->sanitizedWorkspaceAuditJSON(); };
    services.prepareDiagnosticReport = [root](bool errorsOnly) { return root->prepareDiagnosticReport(errorsOnly); };
    services.exportDiagnosticLogs = [root](bool errorsOnly) { return root->exportDiagnosticLogsWithPanel(errorsOnly); };
    services.revealDiagnosticLog = [root] { root->revealDiagnosticLogInFinder(); };
    // The receiver is the connection's context object, so Qt drops the connection when the
    // receiver is destroyed. The callback reports later changes only; the current state has to be
    // read separately.
    services.followMountTable = [root](QObject *receiver, std::function<void()> changed) {
        QObject::connect(root, &BackupWorkbenchViewModel::mountTableChanged, receiver, std::move(changed));
    };
    services.isStopping = [root] { return root->isStopping(); };
    services.followStopping = [root](QObject *receiver, std::function<void()> changed) {
        QObject::connect(root, &BackupWorkbenchViewModel::isStoppingChanged, receiver, std::move(changed));
    };
    // Designated initializers have to follow the declaration order of ScreenParts' fields.
    return {
        .activity = viewModel.activity(),
        .workspace = viewModel.workspace(),
        .settings = viewModel.settings(),
        .navigation = viewModel.navigation(),
        .systemStatus = viewModel.systemStatus(),
        .maintenance = viewModel.maintenance(),
        .locations = viewModel.locations(),
        .plans = viewModel.plans(),
        .browser = viewModel.browser(),
        .restores = viewModel.restores(),
        .backups = viewModel.backups(),
        .scheduler = viewModel.scheduler(),
        .trayStatus = viewModel.trayStatus(),
        .services = std::move(services),
    };
}

} // namespace halvet
