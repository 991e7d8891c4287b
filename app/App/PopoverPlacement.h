#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace halvet {

// Where the tray popover window opens: beside the tray icon, on the side away from the panel that
// holds it, and always inside the screen's available area. Trays that do not tell where their
// icon is (most StatusNotifier hosts) get the popover near the mouse pointer, which has just
// clicked the icon.
class PopoverPlacement
{
public:
    // Space between the icon (or the pointer) and the popover.
    static constexpr int gap = 6;

    // `icon`: the icon's screen rectangle, empty when unknown; `pointer`: the pointer's position;
    // `available`: the available area of the screen under the icon (or the pointer).
    static QPoint topLeft(const QRect &icon, const QPoint &pointer, const QSize &popover, const QRect &available);
};

} // namespace halvet
