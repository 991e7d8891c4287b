#pragma once

#include "ViewModels/MenuBarIndicatorState.h"

#include <QIcon>
#include <QImage>

namespace halvet {

// Paints the tray icon: the application's icon, 20 points square, centred in a 22-point button,
// with the status dot (MenuBarStatusDot) over its lower-right corner.
class StatusItemIconPainter
{
public:
    static constexpr qreal buttonPoints = 22;

    // One square image of `pixels` device pixels.
    static QImage paint(int pixels, MenuBarIndicatorState state, qreal dotOpacity, bool dark);
    // The icon in the sizes tray hosts ask for.
    static QIcon icon(MenuBarIndicatorState state, qreal dotOpacity, bool dark);
};

} // namespace halvet
