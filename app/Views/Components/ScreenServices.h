#pragma once

#include "ViewModels/AsyncTask.h"

#include <QDateTime>
#include <QString>
#include <functional>

class QObject;

namespace halvet {

// What the screens use of the view model beyond its parts: its clock, the clipboard, the
// diagnostics, the mount table's changes and whether it is stopping. The application shell
// fills it from the view model.
struct ScreenServices
{
    // Calls `changed` after every change of what it follows, for as long as `receiver` lives.
    using Follow = std::function<void(QObject *receiver, std::function<void()> changed)>;

    // The current time of the view model's clock.
    std::function<QDateTime()> currentTime;
    // Copies the text; a sensitive one is kept out of clipboard managers' history.
    std::function<void(const QString &text, bool isSensitive)> copyToPasteboard;
    // The locations, without secrets, as sorted, pretty-printed JSON.
    std::function<QString()> workspaceAuditJSON;
    // The diagnostic report in two steps: what it needs is taken at the call, on the GUI thread;
    // the work returned may run on any thread.
    std::function<std::function<QString()>(bool errorsOnly)> prepareDiagnosticReport;
    // Writes the report to a file the user names.
    std::function<AsyncTask<>(bool errorsOnly)> exportDiagnosticLogs;
    // Shows the diagnostic log in the file manager.
    std::function<void()> revealDiagnosticLog;
    // The mount table: a drive mounted or unmounted.
    Follow followMountTable;
    // Whether Halvet is quitting and waits for its work to end, and its change.
    std::function<bool()> isStopping;
    Follow followStopping;
};

} // namespace halvet
