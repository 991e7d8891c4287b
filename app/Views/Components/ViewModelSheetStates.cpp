#include "ViewModelSheetStates.h"

#include "Views/Components/DiagnosticLogsSheetState.h"
#include "Views/Components/FullDiskAccessGuideViewState.h"
#include "ViewModels/ActivityFeed.h"
#include "ViewModels/BackupWorkbenchViewModel.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace halvet {

FullDiskAccessGuideViewState *ViewModelSheetStates::makeFileAccessGuide(BackupWorkbenchViewModel *viewModel,
                                                                        std::function<void()> close, QObject *parent)
{
    auto *guide = new FullDiskAccessGuideViewState(parent);
    guide->setActions({
        [viewModel] { viewModel->systemStatus().refreshSystemSnapshot(); },
        [] { QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::homePath())); },
        std::move(close),
    });
    guide->setCopyToClipboard([viewModel](const QString &command) { viewModel->copyToPasteboard(command, false); });
    guide->setInputs(viewModel->systemStatus().systemSnapshot().hasFullDiskAccess, viewModel->settings().appLanguage());
    return guide;
}

DiagnosticLogsSheetState *ViewModelSheetStates::makeDiagnosticLogs(BackupWorkbenchViewModel *viewModel,
                                                                   std::function<void()> close, QObject *parent)
{
    auto *logs = new DiagnosticLogsSheetState(parent);
    logs->setLanguage(viewModel->settings().appLanguage());
    logs->setActions({
        [viewModel](bool errorsOnly) { return viewModel->prepareDiagnosticReport(errorsOnly); },
        [viewModel](const QString &report) { viewModel->copyToPasteboard(report, false); },
        [viewModel](bool errorsOnly) { viewModel->exportDiagnosticLogsWithPanel(errorsOnly).detach(); },
        [viewModel] { viewModel->revealDiagnosticLogInFinder(); },
        std::move(close),
    });
    // Lines logged while the sheet is open show in it.
    QObject::connect(&viewModel->activity(), &ActivityFeed::activityLogChanged, logs,
                     &DiagnosticLogsSheetState::refresh);
    return logs;
}

void ViewModelSheetStates::update(FullDiskAccessGuideViewState *guide, DiagnosticLogsSheetState *logs,
                                  const BackupWorkbenchViewModel &viewModel)
{
    if (guide)
        guide->setInputs(viewModel.systemStatus().systemSnapshot().hasFullDiskAccess, viewModel.settings().appLanguage());
    if (logs)
        logs->setLanguage(viewModel.settings().appLanguage());
}

} // namespace halvet
