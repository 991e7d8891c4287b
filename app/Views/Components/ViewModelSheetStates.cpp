/*
 * Builds the state objects of the file-access guide and the diagnostic-log sheet, wiring their
 * actions to the models and services in Parts. Each make function returns a state owned by the
 * given parent and takes the window's close callback. After that the caller passes new readings
 * and language to the open sheets through update, while new log lines reach the log sheet by a
 * signal connection made here.
 */
#include "ViewModelSheetStates.h"

#include "ViewModels/ActivityFeed.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SystemStatusModel.h"
#include "Views/Components/DiagnosticLogsSheetState.h"
#include "Views/Components/FullDiskAccessGuideViewState.h"
#include "Views/Components/ScreenParts.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace halvet {

ViewModelSheetStates::Parts ViewModelSheetStates::Parts::from(const ScreenParts &screen)
{
    return {screen.settings, screen.systemStatus, screen.activity, screen.services};
}

FullDiskAccessGuideViewState *ViewModelSheetStates::makeFileAccessGuide(const Parts &parts, std::function<void()> close,
                                                                        QObject *parent)
{
    auto *guide = new FullDiskAccessGuideViewState(parent);
    // The callbacks outlive this call, so they must not hold on to parts itself: the first takes
    // the address of the model that parts refers to, and the copy function below is captured by
    // value. The model has to live as long as the guide can call it.
    guide->setActions({
        .refreshSystemSnapshot = [systemStatus = &parts.systemStatus] { systemStatus->refreshSystemSnapshot(); },
        .revealHomeFolder = [] { QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::homePath())); },
        .close = std::move(close),
    });
    guide->setCopyToClipboard(
        [copy = parts.services.copyToPasteboard](const QString &command) { copy(command, false); });
    // These are the values of this moment; no signal is connected here, so later ones arrive
    // through update.
    guide->setInputs(parts.systemStatus.systemSnapshot().hasFullDiskAccess, parts.settings.appLanguage());
    return guide;
}

DiagnosticLogsSheetState *ViewModelSheetStates::makeDiagnosticLogs(const Parts &parts, std::function<void()> close,
                                                                   QObject *parent)
{
    auto *logs = new DiagnosticLogsSheetState(parent);
    logs->setLanguage(parts.settings.appLanguage());
    const ScreenServices &services = parts.services;
    logs->setActions({
        .prepareReport = services.prepareDiagnosticReport,
        .copyToClipboard = [copy = services.copyToPasteboard](const QString &report) { copy(report, false); },
        .exportReport = [exportLogs = services.exportDiagnosticLogs](bool errorsOnly) { exportLogs(errorsOnly).detach(); },
        .revealLogFile = services.revealDiagnosticLog,
        .close = std::move(close),
    });
    // Lines logged while the sheet is open show in it.
    QObject::connect(&parts.activity, &ActivityFeed::activityLogChanged, logs, &DiagnosticLogsSheetState::refresh);
    return logs;
}

// Either pointer may be null, for a sheet that is not open. The actions set at creation stay as
// they are.
void ViewModelSheetStates::update(FullDiskAccessGuideViewState *guide, DiagnosticLogsSheetState *logs,
                                  const Parts &parts)
{
    if (guide)
        guide->setInputs(parts.systemStatus.systemSnapshot().hasFullDiskAccess, parts.settings.appLanguage());
    if (logs)
        logs->setLanguage(parts.settings.appLanguage());
}

} // namespace halvet
