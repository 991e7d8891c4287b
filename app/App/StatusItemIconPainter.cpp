/*
 * Builds the tray icon by painting it at six fixed sizes and wrapping the pictures, with the
 * state's theme name, in a StatusItemIconEngine. Each picture starts with the tinted glyph; a
 * state other than idle then adds a cleared hole, the ring and the dot, in that order, since each
 * step covers the one before. The tinted glyphs stay in a cache that later calls share, so a new
 * opacity does not read the SVG again.
 */
#include "StatusItemIconPainter.h"

#include "MenuBarStatusDot.h"
#include "StatusItemIconEngine.h"
#include "Views/Style/ThemePalette.h"

#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace halvet {

namespace {

// The application's glyph in one colour, drawn from its picture once for each size and colour:
// every frame of the pulse has it.
QImage glyph(int pixels, const QColor &color)
{
    // Size and colour are both in the key, so a change of appearance adds entries and leaves the
    // old ones valid.
    static QHash<QPair<int, QRgb>, QImage> drawn;
    const QPair<int, QRgb> key(pixels, color.rgba());
    const auto found = drawn.constFind(key);
    if (found != drawn.constEnd())
        return *found;
    QImageReader reader(QStringLiteral(":/Halvet/Icons/app.halvet.Halvet-symbolic.svg"));
    reader.setScaledSize(QSize(pixels, pixels));
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn keeps the picture's alpha and replaces its colour, so the fill tints only the
    // glyph's shape.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    // The painter must let go of the image before it is copied into the cache.
    painter.end();
    return *drawn.insert(key, image);
}

} // namespace

StatusItemIconPainter::DotPixels StatusItemIconPainter::dotPixels(int pixels)
{
    const qreal scale = pixels / buttonPoints;
    const auto points = MenuBarStatusDot::geometry(QSizeF(buttonPoints, buttonPoints));
    const qreal dot = std::max(points.dot.width() * scale, minimumDotPixels);
    // The ring is a difference of diameters, so the floor of 2 means one pixel on each side. With
    // both floors in force the halo is 7 + 2 = 9 pixels across.
    const qreal ring = std::max((points.halo.width() - points.dot.width()) * scale, 2.0);
    const qreal halo = dot + ring;
    // The grown dot stays inside the icon.
    const qreal x = std::min(points.centre.x() * scale, pixels - halo / 2);
    // With a 9-pixel halo in a 16-pixel icon, the centre goes no lower than 16 - 4.5 = 11.5.
    const qreal y = std::min(points.centre.y() * scale, pixels - halo / 2);
    return {QRectF(x - halo / 2, y - halo / 2, halo, halo), QRectF(x - dot / 2, y - dot / 2, dot, dot)};
}

QColor StatusItemIconPainter::glyphColor(bool dark)
{
    return dark ? QColor(236, 236, 236) : QColor(46, 46, 46);
}

QImage StatusItemIconPainter::paint(int pixels, MenuBarIndicatorState state, qreal dotOpacity, bool dark)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal scale = pixels / buttonPoints;
    // One point of margin on each side: at 22 pixels the glyph is 20 wide at offset 1. At 16
    // pixels it is about 14.5 wide, and a 15-pixel glyph is drawn into that.
    const QRectF iconRect((buttonPoints - 20) / 2 * scale, (buttonPoints - 20) / 2 * scale, 20 * scale, 20 * scale);
    painter.drawImage(iconRect, glyph(qRound(iconRect.width()), glyphColor(dark)));

    if (state == MenuBarIndicatorState::idle)
        return image;
    const DotPixels dot = dotPixels(pixels);
    painter.setPen(Qt::NoPen);
    // The glyph gives way under the ring, so the dot stands apart on any panel.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // Clear erases whatever the brush's colour is, but without a brush the ellipse would not be
    // filled.
    painter.setBrush(Qt::black);
    painter.drawEllipse(dot.halo);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(MenuBarStatusDot::haloColor(dark));
    painter.drawEllipse(dot.halo);
    // Set only after the ring is drawn, so the pulse fades the dot and leaves the ring at full
    // strength.
    painter.setOpacity(qBound(0.0, dotOpacity, 1.0));
    painter.setBrush(MenuBarStatusDot::dotColor(state, ThemePalette::forDarkness(dark)));
    painter.drawEllipse(dot.dot);
    return image;
}

QString StatusItemIconPainter::themeName(MenuBarIndicatorState state)
{
    switch (state.value()) {
    case MenuBarIndicatorState::idle:
        break;
    case MenuBarIndicatorState::running:
        return QStringLiteral("app.halvet.Halvet-running-symbolic");
    case MenuBarIndicatorState::failed:
        return QStringLiteral("app.halvet.Halvet-failed-symbolic");
    }
    return QStringLiteral("app.halvet.Halvet-symbolic");
}

QIcon StatusItemIconPainter::icon(MenuBarIndicatorState state, qreal dotOpacity, bool dark)
{
    QIcon pictures;
    // Each size is painted anew, not scaled from one, because the floors in dotPixels change the
    // proportions of small icons.
    for (int pixels : {16, 22, 24, 32, 48, 64})
        pictures.addPixmap(QPixmap::fromImage(paint(pixels, state, dotOpacity, dark)));
    // The QIcon takes ownership of the engine.
    return QIcon(new StatusItemIconEngine(pictures, themeName(state)));
}

} // namespace halvet
