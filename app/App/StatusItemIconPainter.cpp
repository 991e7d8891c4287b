#include "StatusItemIconPainter.h"

#include "MenuBarStatusDot.h"
#include "Views/Style/ThemePalette.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace halvet {

namespace {

QImage applicationIcon(int pixels)
{
    QImageReader reader(QStringLiteral(":/Halvet/Icons/app.halvet.Halvet.svg"));
    reader.setScaledSize(QSize(pixels, pixels));
    return reader.read();
}

} // namespace

QImage StatusItemIconPainter::paint(int pixels, MenuBarIndicatorState state, qreal dotOpacity, bool dark)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / buttonPoints, pixels / buttonPoints);

    const QRectF iconRect((buttonPoints - 20) / 2, (buttonPoints - 20) / 2, 20, 20);
    const int iconPixels = qRound(20 * pixels / buttonPoints);
    painter.drawImage(iconRect, applicationIcon(iconPixels));

    if (state == MenuBarIndicatorState::idle)
        return image;
    const auto geometry = MenuBarStatusDot::geometry(QSizeF(buttonPoints, buttonPoints));
    painter.setPen(Qt::NoPen);
    painter.setBrush(MenuBarStatusDot::haloColor(dark));
    painter.drawEllipse(geometry.halo);
    painter.setOpacity(qBound(0.0, dotOpacity, 1.0));
    painter.setBrush(MenuBarStatusDot::dotColor(state, ThemePalette::forDarkness(dark)));
    painter.drawEllipse(geometry.dot);
    return image;
}

QIcon StatusItemIconPainter::icon(MenuBarIndicatorState state, qreal dotOpacity, bool dark)
{
    QIcon icon;
    for (int pixels : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(paint(pixels, state, dotOpacity, dark)));
    return icon;
}

} // namespace halvet
