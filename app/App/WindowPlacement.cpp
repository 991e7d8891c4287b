#include "WindowPlacement.h"

#include <algorithm>

namespace halvet {

QPoint WindowPlacement::centredOn(const QRect &anchor, const QSize &window, const QMargins &frame, const QRect &available)
{
    const QRect centre = anchor.isEmpty() ? available : anchor.marginsAdded(frame);
    const QSize framed = window.grownBy(frame);
    // The frame centred on the anchor's frame, then moved inside the screen; a window larger
    // than the screen starts at its corner.
    QPoint corner(centre.x() + (centre.width() - framed.width()) / 2,
                  centre.y() + (centre.height() - framed.height()) / 2);
    corner.setX(std::clamp(corner.x(), available.x(), std::max(available.x(), available.x() + available.width() - framed.width())));
    corner.setY(std::clamp(corner.y(), available.y(), std::max(available.y(), available.y() + available.height() - framed.height())));
    return corner + QPoint(frame.left(), frame.top());
}

} // namespace halvet
