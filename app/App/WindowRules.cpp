/*
 * Decides from plain window descriptions, without touching a window, which is the main or settings
 * window. Both tests demand a decorated window and then accept either its name or its title, and
 * the list queries run them through one first-match search. presence and reopenShowsMainWindow
 * differ on minimised windows: these count for the first but not for the second.
 */
#include "WindowRules.h"

namespace halvet {

namespace {

bool isNamed(const WindowTraits &window, const QString &identifier)
{
    // The dash is required: "main" and "main-2" match "main", but "mainframe" does not.
    return window.identifier == identifier || window.identifier.startsWith(identifier + QLatin1Char('-'));
}

bool isDecoratedWindow(const WindowTraits &window)
{
    return !window.isPanel && window.hasTitleBar;
}

template<typename Test>
std::optional<qsizetype> firstWindow(const QList<WindowTraits> &windows, Test test)
{
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (test(windows.at(i)))
            return i;
    }
    // Index 0 is a valid find, so callers must test whether the optional holds a value, not the
    // index.
    return std::nullopt;
}

bool isMainOrSettings(const WindowTraits &window)
{
    return WindowRules::isMainDashboardWindow(window) || WindowRules::isSettingsWindow(window);
}

} // namespace

bool WindowRules::isMainDashboardWindow(const WindowTraits &window)
{
    return isDecoratedWindow(window) && (isNamed(window, QStringLiteral("main")) || window.title == QStringLiteral("Halvet"));
}

bool WindowRules::isSettingsWindow(const WindowTraits &window)
{
    return isDecoratedWindow(window)
        && (isNamed(window, QStringLiteral("settings")) || window.title == QStringLiteral("设置")
            || window.title == QStringLiteral("Settings"));
}

std::optional<qsizetype> WindowRules::firstMainWindow(const QList<WindowTraits> &windows)
{
    return firstWindow(windows, &WindowRules::isMainDashboardWindow);
}

std::optional<qsizetype> WindowRules::firstSettingsWindow(const QList<WindowTraits> &windows)
{
    return firstWindow(windows, &WindowRules::isSettingsWindow);
}

WindowRules::Presence WindowRules::presence(const QList<WindowTraits> &windows)
{
    const auto shown = firstWindow(windows, [](const WindowTraits &window) {
        return isMainOrSettings(window) && (window.isVisible || window.isMinimized);
    });
    // Tests whether a window was found; a match at index 0 also gives regular.
    return shown ? Presence::regular : Presence::trayOnly;
}

bool WindowRules::reopenShowsMainWindow(const QList<WindowTraits> &windows)
{
    return !firstWindow(windows, [](const WindowTraits &window) { return isMainOrSettings(window) && window.isVisible; });
}

} // namespace halvet
