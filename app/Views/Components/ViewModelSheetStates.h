#pragma once

#include "Views/Components/ScreenServices.h"

#include <functional>

class QObject;

namespace halvet {

class ActivityFeed;
class DiagnosticLogsSheetState;
class FullDiskAccessGuideViewState;
struct ScreenParts;
class SettingsModel;
class SystemStatusModel;

// The states of the two sheets that both the main window and the settings window show over the
// view model: the file-access guide and the diagnostic-log sheet, each with the parts' actions
// and the window's own way of closing it.
class ViewModelSheetStates
{
public:
    // What the sheets show and call: the language, the file-access reading, the activity log (its
    // new lines show in the open log sheet), the clipboard and the diagnostics.
    struct Parts
    {
        const SettingsModel &settings;
        SystemStatusModel &systemStatus;
        const ActivityFeed &activity;
        ScreenServices services;

        static Parts from(const ScreenParts &screen);
    };

    static FullDiskAccessGuideViewState *makeFileAccessGuide(const Parts &parts, std::function<void()> close,
                                                             QObject *parent);
    static DiagnosticLogsSheetState *makeDiagnosticLogs(const Parts &parts, std::function<void()> close,
                                                        QObject *parent);
    // What the sheets show of the parts: the file-access reading and the language.
    static void update(FullDiskAccessGuideViewState *guide, DiagnosticLogsSheetState *logs, const Parts &parts);
};

} // namespace halvet
