#pragma once

#include "ViewModels/MenuBarIndicatorState.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>

namespace halvet {

// Paints the tray icon for hosts that show pictures only: the application's monochrome glyph, 20
// points square, centred in a 22-point button, in one grey that reads on the panel of the
// appearance (dark on light, light on dark), with the status dot (MenuBarStatusDot) over its
// lower-right corner. Hosts that read icon names take the theme's symbolic icon instead, which
// the panel colours itself. At the small sizes
// of a panel (below 31 pixels) the dot keeps at least 7 pixels across with a ring of at least
// one pixel, and the glyph gives way under the ring, so the state still reads at 16 pixels.
class StatusItemIconPainter
{
public:
    static constexpr qreal buttonPoints = 22;
    // The narrowest dot, in pixels, however small the icon.
    static constexpr qreal minimumDotPixels = 7;

    struct DotPixels
    {
        QRectF halo; // the square the halo circle is inscribed in
        QRectF dot;  // the square the dot circle is inscribed in
    };

    // The dot's place in an icon of `pixels` device pixels.
    static DotPixels dotPixels(int pixels);
    // The glyph's grey on a panel of the appearance.
    static QColor glyphColor(bool dark);

    // One square image of `pixels` device pixels.
    static QImage paint(int pixels, MenuBarIndicatorState state, qreal dotOpacity, bool dark);
    // The name of the state's picture in the desktop's icon theme: a symbolic icon the panel
    // colours, the glyph alone when idle, with the status dot otherwise (in the desktop's error
    // colour after a failure). The application installs these (packaging/icons).
    static QString themeName(MenuBarIndicatorState state);
    // The icon in the sizes tray hosts ask for, named as in the theme.
    static QIcon icon(MenuBarIndicatorState state, qreal dotOpacity, bool dark);
};

} // namespace halvet
