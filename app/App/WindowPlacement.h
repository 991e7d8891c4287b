#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace halvet {

// Where a secondary window (the settings window) opens: centred on the window it belongs to, or
// on the screen when that window is not shown, and with its frame inside the screen's available
// area, so that no title bar or edge lies under a panel or off the screen.
class WindowPlacement
{
public:
    // `anchor`: the client area of the window to centre on, empty when none is shown;
    // `window`: the size of the client area to place; `frame`: the window manager's frame around
    // a client area; `available`: the available area of the anchor's screen. The result is the
    // top left corner of the client area.
    static QPoint centredOn(const QRect &anchor, const QSize &window, const QMargins &frame, const QRect &available);
};

} // namespace halvet
