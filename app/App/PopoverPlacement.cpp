#include "PopoverPlacement.h"

#include <algorithm>

namespace halvet {

QPoint PopoverPlacement::topLeft(const QRect &icon, const QPoint &pointer, const QSize &popover, const QRect &available)
{
    const QRect anchor = icon.isValid() && !icon.isEmpty() ? icon : QRect(pointer, QSize(0, 0));
    // Edges as coordinates: a rectangle covers [left, right) and [top, bottom).
    const int left = anchor.x();
    const int right = anchor.x() + anchor.width();
    const int top = anchor.y();
    const int bottom = anchor.y() + anchor.height();
    const QPoint centre(left + anchor.width() / 2, top + anchor.height() / 2);
    const int availableRight = available.x() + available.width();
    const int availableBottom = available.y() + available.height();
    const QPoint availableCentre(available.x() + available.width() / 2, available.y() + available.height() / 2);

    // Open below an anchor in the upper half of the screen (a top panel), above one in the lower
    // half; beside a side panel when the anchor lies against a side edge.
    QPoint point;
    const bool atLeftEdge = left - available.x() < popover.width() / 4 && right < availableCentre.x();
    const bool atRightEdge = availableRight - right < popover.width() / 4 && left > availableCentre.x();
    const bool sidePanel = (atLeftEdge || atRightEdge) && top > available.y() + popover.height() / 4
        && bottom < availableBottom - popover.height() / 4;
    if (sidePanel) {
        point.setX(atLeftEdge ? right + gap : left - gap - popover.width());
        point.setY(centre.y() - popover.height() / 2);
    } else {
        point.setX(centre.x() - popover.width() / 2);
        point.setY(centre.y() < availableCentre.y() ? bottom + gap : top - gap - popover.height());
    }

    // Keep it inside the screen.
    point.setX(std::clamp(point.x(), available.x(), std::max(available.x(), availableRight - popover.width())));
    point.setY(std::clamp(point.y(), available.y(), std::max(available.y(), availableBottom - popover.height())));
    return point;
}

} // namespace halvet
