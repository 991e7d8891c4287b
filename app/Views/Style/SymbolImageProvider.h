#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

namespace halvet {

// Draws the application's symbol images (monochrome SVGs named after the symbols the screens
// ask for, such as "gearshape" or "xmark.circle.fill") in one colour at the size asked for.
// QML reaches it through Theme.symbolSource(name, colour) and the SymbolImage component.
class SymbolImageProvider : public QQuickImageProvider
{
public:
    static constexpr const char *providerID = "symbol";

    SymbolImageProvider();

    // "image://symbol/<name>/<aarrggbb>"
    static QString source(const QString &name, const QColor &color);
    // A symbol's source drawn in `color` instead (the source as it is for a transparent colour
    // or an image that is no symbol).
    static QString tinted(const QString &source, const QColor &color);
    // Whether the application ships a symbol of that name.
    static bool hasSymbol(const QString &name);
    // The symbol drawn in `color`, `size` device pixels (the SVG's own size when empty); a null
    // image for a name the application does not ship.
    static QImage render(const QString &name, const QColor &color, const QSize &size);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

} // namespace halvet
