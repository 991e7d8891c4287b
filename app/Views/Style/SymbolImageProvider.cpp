/*
 * Serves SVG symbols from the Qt resources as images in one colour. source writes the symbol's
 * name and colour into an image URL, requestImage takes them apart again and render draws the
 * result; tinted rebuilds such a URL with another colour.
 */
#include "SymbolImageProvider.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

namespace halvet {

namespace {

QString symbolPath(const QString &name)
{
    return QStringLiteral(":/Halvet/Views/Style/Symbols/%1.svg").arg(name);
}

bool isSymbolName(const QString &name)
{
    // "trash.fill" matches; a slash, a capital or a leading dot does not, so a name cannot point
    // to another folder.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    return pattern.match(name).hasMatch();
}

// The symbol's name in an image id: "<name>/<aarrggbb>", or the name alone.
QString symbolNameOf(const QString &id)
{
    const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? id : id.left(slash);
}

} // namespace

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QString SymbolImageProvider::source(const QString &name, const QColor &color)
{
    // mid(1) drops the "#", which would begin a fragment in a URL.
    return QStringLiteral("image://%1/%2/%3").arg(QLatin1String(providerID), name, color.name(QColor::HexArgb).mid(1));
}

QString SymbolImageProvider::tinted(const QString &source, const QColor &color)
{
    const QString prefix = QStringLiteral("image://%1/").arg(QLatin1String(providerID));
    // A fully transparent colour means no tint, and a source of another kind is returned as it is.
    if (color.alpha() == 0 || !source.startsWith(prefix))
        return source;
    return SymbolImageProvider::source(symbolNameOf(source.sliced(prefix.size())), color);
}

bool SymbolImageProvider::hasSymbol(const QString &name)
{
    return isSymbolName(name) && QFile::exists(symbolPath(name));
}

QImage SymbolImageProvider::render(const QString &name, const QColor &color, const QSize &size)
{
    if (!hasSymbol(name))
        return {};
    QImageReader reader(symbolPath(name));
    // Without a usable size the SVG is read at its own size.
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn keeps the symbol's alpha and replaces its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

QImage SymbolImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString name = symbolNameOf(id);
    // Equal lengths mean the id had no slash and so no colour: the symbol is drawn black, as it is
    // for a colour that cannot be parsed.
    const QColor color = name.size() == id.size() ? QColor(Qt::black) : QColor(QLatin1Char('#') + id.mid(name.size() + 1));
    QImage image = render(name, color.isValid() ? color : QColor(Qt::black), requestedSize);
    if (image.isNull())
        qWarning("No symbol image named \"%s\"", qPrintable(name));
    if (size)
        *size = image.size();
    return image;
}

} // namespace halvet
