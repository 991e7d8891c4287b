/*
 * Reads a window's flags, names and state into a plain value, a snapshot that does not follow
 * later changes.
 */
#include "WindowTraits.h"

#include <QWindow>

namespace halvet {

WindowTraits WindowTraits::of(const QWindow &window)
{
    const Qt::WindowFlags flags = window.flags();
    const Qt::WindowType type = window.type();
    WindowTraits traits;
    traits.isPanel = type == Qt::Popup || type == Qt::Tool || type == Qt::ToolTip || type == Qt::SplashScreen
        || type == Qt::Drawer || type == Qt::Sheet;
    traits.hasTitleBar = !flags.testFlag(Qt::FramelessWindowHint) && (type == Qt::Window || type == Qt::Dialog);
    traits.identifier = window.objectName();
    traits.title = window.title();
    // QWindow::isVisible() can stay true for a minimised window, so the visibility is checked as
    // well.
    traits.isVisible = window.isVisible() && window.visibility() != QWindow::Minimized;
    traits.isMinimized = window.visibility() == QWindow::Minimized || window.windowStates().testFlag(Qt::WindowMinimized);
    return traits;
}

} // namespace halvet
