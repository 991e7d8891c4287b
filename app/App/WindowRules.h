#pragma once

#include "WindowTraits.h"

#include <QList>
#include <optional>

namespace halvet {

// Which of the application's windows is the main window or the settings window, and what the
// set of windows means for the application's presence on the desktop.
class WindowRules
{
public:
    enum class Presence {
        regular,  // a main or settings window is on screen or minimized
        trayOnly, // none is: the application lives on in the tray alone
    };

    // Not a panel, with a title bar, and named "main" or "main-…", or titled "Halvet".
    static bool isMainDashboardWindow(const WindowTraits &window);
    // Not a panel, with a title bar, and named "settings" or "settings-…", or titled "设置" or
    // "Settings" (in either language).
    static bool isSettingsWindow(const WindowTraits &window);

    // The index of the first main (or settings) window in the window list.
    static std::optional<qsizetype> firstMainWindow(const QList<WindowTraits> &windows);
    static std::optional<qsizetype> firstSettingsWindow(const QList<WindowTraits> &windows);

    // After a window closed: regular while a main or settings window is visible or minimized.
    static Presence presence(const QList<WindowTraits> &windows);
    // A request to reopen the application (a second start, the tray): true when no main or
    // settings window is visible, so the main window must be brought back.
    static bool reopenShowsMainWindow(const QList<WindowTraits> &windows);
};

} // namespace halvet
