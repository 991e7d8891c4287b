#pragma once

#include <functional>

class QObject;

namespace halvet {

class BackupWorkbenchViewModel;
class DiagnosticLogsSheetState;
class FullDiskAccessGuideViewState;

// The states of the two sheets that both the main window and the settings window show over the
// view model: the file-access guide and the diagnostic-log sheet, each with the view model's
// actions and the window's own way of closing it.
class ViewModelSheetStates
{
public:
    static FullDiskAccessGuideViewState *makeFileAccessGuide(BackupWorkbenchViewModel *viewModel,
                                                             std::function<void()> close, QObject *parent);
    static DiagnosticLogsSheetState *makeDiagnosticLogs(BackupWorkbenchViewModel *viewModel, std::function<void()> close,
                                                        QObject *parent);
    // What the sheets show of the view model: the file-access reading and the language.
    static void update(FullDiskAccessGuideViewState *guide, DiagnosticLogsSheetState *logs,
                       const BackupWorkbenchViewModel &viewModel);
};

} // namespace halvet
