#include "Support/Views/ScreenInspector.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QHash>
#include <QMetaObject>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <memory>

namespace halvet::test {

namespace {

constexpr qreal tolerance = 1.0;
const QString moduleRoot = QStringLiteral("qrc:/Halvet/");
const QString controlsRoot = QStringLiteral("qrc:/Halvet/Views/Controls/");

// The file of the application's module an object is declared in; empty for Qt's own files and
// the tests' inline QML.
QString declaringFile(const QObject *object)
{
    const QQmlContext *context = qmlContext(object);
    const QString url = context ? context->baseUrl().toString() : QString();
    return url.startsWith(QStringLiteral("qrc:/Halvet/Views/")) ? url.mid(moduleRoot.size()) : QString();
}

// The nearest file of the module that declares the item or one of its ancestors, and the object
// names on the way: where to look for a faulty item.
QString whereIs(const QQuickItem *item)
{
    QStringList names;
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->objectName().isEmpty())
            names.prepend(at->objectName());
        const QString file = declaringFile(at);
        if (!file.isEmpty())
            return names.isEmpty() ? file : file + QLatin1Char(' ') + names.join(QLatin1Char('/'));
    }
    return names.isEmpty() ? QStringLiteral("(inline QML)") : names.join(QLatin1Char('/'));
}

QString describe(const QQuickItem *text)
{
    QString shown = text->property("text").toString().simplified();
    if (shown.size() > 60)
        shown = shown.left(57) + QStringLiteral("…");
    return QStringLiteral("\"%1\" in %2").arg(shown, whereIs(text));
}

bool fits(const QRectF &inner, const QRectF &outer)
{
    return inner.left() >= outer.left() - tolerance && inner.top() >= outer.top() - tolerance
        && inner.right() <= outer.right() + tolerance && inner.bottom() <= outer.bottom() + tolerance;
}

QString sizeOf(const QRectF &rect)
{
    return QStringLiteral("%1×%2 at %3,%4").arg(rect.width(), 0, 'f', 0).arg(rect.height(), 0, 'f', 0)
        .arg(rect.x(), 0, 'f', 0).arg(rect.y(), 0, 'f', 0);
}

QString typeName(const QObject *object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    name.remove(QRegularExpression(QStringLiteral("_QML(TYPE)?_\\d+$")));
    return name;
}

// Where the scroll view `flickable` lets its content be seen: its content's whole extent.
bool isContentOf(const QQuickItem *item, const QQuickItem *flickable)
{
    return flickable && flickable->inherits("QQuickFlickable")
        && flickable->property("contentItem").value<QQuickItem *>() == item;
}

// Whether losing its middle keeps what matters of a text: a path, an address with a path after
// its host, a key drawn monospaced, whose two ends tell it apart. A sentence and a bare endpoint
// ("https://s3.eu-west-1.amazonaws.com") are read from their start.
bool mayLoseItsMiddle(const QQuickItem *text)
{
    static const QRegularExpression endpoint(QStringLiteral("^[a-z0-9+.-]+://[^/]+/?$"));
    const QString shown = text->property("text").toString().trimmed();
    if (endpoint.match(shown).hasMatch())
        return false;
    return shown.contains(QLatin1Char('/')) || QFontInfo(text->property("font").value<QFont>()).fixedPitch();
}

// How a shown text overflows, or an empty text when it fits.
QString overflowOf(QQuickItem *text)
{
    const QRectF own(0, 0, text->width(), text->height());
    const QRectF drawn = text->boundingRect();
    // A path, an address or a key may lose its middle where the view says so; nothing else is shortened.
    if (text->property("truncated").toBool()
        && (text->property("elide").toInt() != Qt::ElideMiddle || !mayLoseItsMiddle(text))) {
        const int elide = text->property("elide").toInt();
        return elide == Qt::ElideMiddle ? QStringLiteral("loses its middle, but is no path, address or key")
            : elide != Qt::ElideNone    ? QStringLiteral("is elided")
                                        : QStringLiteral("is cut after its last allowed line");
    }
    // Paths and addresses break after a separator; breaking anywhere cuts their words.
    if (text->property("wrapMode").toInt() == QTextOption::WrapAnywhere && text->property("lineCount").toInt() > 1)
        return QStringLiteral("breaks mid-word (wraps anywhere, not at a separator)");
    if (!fits(drawn, own)) {
        return QStringLiteral("needs %1 but its item is %2%3")
            .arg(sizeOf(drawn), sizeOf(own), text->clip() ? QStringLiteral(" and clips it") : QString());
    }
    QRectF rect = drawn;
    const QQuickItem *at = text;
    // An application window's header and footer lie outside its content item: their own bounds
    // hold their texts.
    const QQuickWindow *window = text->window();
    const QQuickItem *header = window ? window->property("header").value<QQuickItem *>() : nullptr;
    const QQuickItem *footer = window ? window->property("footer").value<QQuickItem *>() : nullptr;
    for (QQuickItem *outer = text->parentItem(); outer; at = outer, outer = outer->parentItem()) {
        if (at && (at == header || at == footer))
            break;
        rect = at->mapRectToItem(outer, rect);
        QQuickItem *scroller = outer->parentItem();
        if (isContentOf(outer, scroller)) {
            // Scrolled content may lie out of view, but not past the end the view scrolls to.
            const qreal contentWidth = scroller->property("contentWidth").toReal();
            const qreal contentHeight = scroller->property("contentHeight").toReal();
            const QRectF extent(0, 0, contentWidth > 0 ? contentWidth : outer->width(),
                                contentHeight > 0 ? contentHeight : outer->height());
            if (!fits(rect, extent))
                return QStringLiteral("lies past the end of the scroll view in %1 (%2, content %3)")
                    .arg(whereIs(scroller), sizeOf(rect), sizeOf(extent));
            // Above the scroll view only its visible part counts.
            rect = outer->mapRectToItem(scroller, rect).intersected(QRectF(0, 0, scroller->width(), scroller->height()));
            if (rect.isEmpty())
                return {};
            at = scroller;
            outer = scroller;
            continue;
        }
        if (outer->width() <= 0 || outer->height() <= 0)
            continue; // a holder without a size of its own
        const QRectF bounds(0, 0, outer->width(), outer->height());
        if (!fits(rect, bounds)) {
            return QStringLiteral("runs past %1 %2 (%3 in %4)")
                .arg(typeName(outer), whereIs(outer), sizeOf(rect), sizeOf(bounds));
        }
    }
    return {};
}

void collectVisible(QQuickItem *item, qreal opacity, QList<QQuickItem *> &items)
{
    opacity *= item->opacity();
    if (!item->isVisible() || opacity <= 0.0)
        return;
    items.append(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectVisible(child, opacity, items);
}

QList<QQuickItem *> visibleItems(QQuickWindow *window)
{
    QList<QQuickItem *> items;
    if (!window)
        return items;
    QQuickItem *root = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    collectVisible(root, 1.0, items);
    return items;
}

// Qt Quick's controls as C++ classes: every stock control and popup derives from one of these.
bool isStockControl(const QObject *object)
{
    static const QSet<QByteArray> stock{"QQuickControl", "QQuickPopup", "QQuickLabel", "QQuickTextField",
                                        "QQuickTextArea"};
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (stock.contains(QByteArray(meta->className())))
            return true;
    }
    return false;
}

// The module's QML files by their type name ("LocationErrorRow" → "Views/Locations/LocationErrorRow.qml").
QString moduleFileOfType(const QString &type)
{
    static const QHash<QString, QString> files = [] {
        QHash<QString, QString> found;
        QDirIterator it(QStringLiteral(":/Halvet/Views"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            found.insert(QFileInfo(path).completeBaseName(), path.mid(QStringLiteral(":/Halvet/").size()));
        }
        return found;
    }();
    return files.value(type);
}

// The file of the module that puts a stock control on the screen: one of the application's own
// controls built on it (a file in Controls), a screen's file whose root it is, or the file that
// declares it as it comes. Empty when Qt's own files or a test's inline QML do.
QString definingFile(const QObject *object)
{
    static const QRegularExpression composite(QStringLiteral("^(\\w+?)_QML(TYPE)?_\\d+$"));
    QString screenFile;
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        const QRegularExpressionMatch match = composite.match(QString::fromLatin1(meta->className()));
        if (!match.hasMatch())
            break;
        const QString file = moduleFileOfType(match.captured(1));
        if (file.startsWith(QStringLiteral("Views/Controls/")))
            return file;
        if (screenFile.isEmpty())
            screenFile = file;
    }
    return screenFile.isEmpty() ? declaringFile(object) : screenFile;
}

// Whether the object is the application's push button or one built on it (SmallButton, …).
bool isPushButton(const QObject *object)
{
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (QByteArray(meta->className()).startsWith("PushButton_QML"))
            return true;
    }
    return false;
}

// The lines Qt Quick lays a text item out in at its width (its paddings taken off); none for a
// text that does not wrap or has no width.
struct LaidOutText
{
    QString text;
    QList<QTextLine> lines;
    std::shared_ptr<QTextLayout> layout;
};

LaidOutText laidOut(const QQuickItem *item)
{
    LaidOutText result;
    const bool isText = item->inherits("QQuickText") || item->inherits("QQuickTextEdit");
    if (!isText || item->property("wrapMode").toInt() == QTextOption::NoWrap
        || item->property("textFormat").toInt() == Qt::RichText)
        return result;
    result.text = item->property("text").toString();
    result.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const qreal width = item->width() - item->property("leftPadding").toReal() - item->property("rightPadding").toReal();
    if (width <= 0 || result.text.trimmed().isEmpty())
        return result;
    result.layout = std::make_shared<QTextLayout>(result.text, item->property("font").value<QFont>());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapMode(item->property("wrapMode").toInt()));
    option.setUseDesignMetrics(true);
    result.layout->setTextOption(option);
    result.layout->beginLayout();
    for (QTextLine line = result.layout->createLine(); line.isValid(); line = result.layout->createLine()) {
        line.setLineWidth(width);
        result.lines.append(line);
    }
    result.layout->endLayout();
    // A text cut after its last allowed line shows only those.
    const int allowed = item->property("maximumLineCount").toInt();
    if (item->inherits("QQuickText") && allowed > 0 && result.lines.size() > allowed)
        result.lines.clear();
    return result;
}

// Whether the item, or anything in it, draws something while it shows: a text with words, a
// filled or framed rectangle, an image, a field.
bool drawsSomething(QQuickItem *item, qreal opacity)
{
    opacity *= item->opacity();
    if (!item->isVisible() || opacity <= 0.0 || item->width() <= 0 || item->height() <= 0)
        return false;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        if (!item->property("text").toString().trimmed().isEmpty())
            return true;
    } else if (item->inherits("QQuickRectangle")) {
        const QColor fill = item->property("color").value<QColor>();
        const qreal border = item->property("border").value<QObject *>()
            ? item->property("border").value<QObject *>()->property("width").toReal() : 0;
        if (fill.alpha() > 0 || border > 0)
            return true;
    } else if (item->flags() & QQuickItem::ItemHasContents) {
        return true;
    }
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(),
                       [opacity](QQuickItem *child) { return drawsSomething(child, opacity); });
}

} // namespace

QStringList ScreenInspector::overflowingTexts(QQuickWindow *window)
{
    QStringList faults;
    const QList<QQuickItem *> items = visibleItems(window);
    for (QQuickItem *item : items) {
        // A box of a value that follows from other fields draws the value cut to its width itself.
        if (typeName(item) == QLatin1String("ReadOnlyFieldBox") && !item->property("blank").toBool()) {
            const QString value = item->property("value").toString().trimmed();
            for (const QQuickItem *child : item->childItems()) {
                if (child->inherits("QQuickTextEdit") && child->property("text").toString() != value)
                    faults.append(QStringLiteral("\"%1\" in %2 is elided").arg(value, whereIs(item)));
            }
            continue;
        }
        if (!item->inherits("QQuickText") || item->property("text").toString().trimmed().isEmpty())
            continue;
        const QString overflow = overflowOf(item);
        if (!overflow.isEmpty())
            faults.append(describe(item) + QLatin1Char(' ') + overflow);
    }
    return faults;
}

QStringList ScreenInspector::offCentreTexts(QQuickWindow *window)
{
    QStringList faults;
    for (QQuickItem *item : visibleItems(window)) {
        if (!item->inherits("QQuickText") || item->property("text").toString().trimmed().isEmpty())
            continue;
        if (!item->parentItem() || !item->parentItem()->inherits("QQuickLayout"))
            continue;
        // A text placed at its box's top or bottom on purpose (Layout.alignment) keeps its room there.
        const QObject *placement = nullptr;
        for (const QObject *child : item->children()) {
            if (QByteArray(child->metaObject()->className()).startsWith("QQuickLayoutAttached"))
                placement = child;
        }
        if (placement && (placement->property("alignment").toInt() & (Qt::AlignTop | Qt::AlignBottom)))
            continue;
        if (item->property("verticalAlignment").toInt() != Qt::AlignTop)
            continue;
        const int lines = item->property("lineCount").toInt();
        const qreal drawn = item->property("contentHeight").toReal();
        if (lines < 1 || drawn <= 0)
            continue;
        const qreal box = item->height() - item->property("topPadding").toReal() - item->property("bottomPadding").toReal();
        const qreal lineHeight = drawn / lines;
        if (box - drawn < lineHeight - tolerance)
            continue;
        faults.append(QStringLiteral("%1 keeps the room of %2 lines but draws %3, %4 px above its box's centre")
                          .arg(describe(item))
                          .arg(qRound(box / lineHeight))
                          .arg(lines)
                          .arg((box - drawn) / 2, 0, 'f', 0));
    }
    return faults;
}

QStringList ScreenInspector::brokenPaths(QQuickWindow *window)
{
    QStringList faults;
    for (QQuickItem *item : visibleItems(window)) {
        const bool isText = item->inherits("QQuickText") || item->inherits("QQuickTextEdit");
        if (!isText || item->property("wrapMode").toInt() == QTextOption::NoWrap)
            continue;
        QString text = item->property("text").toString();
        if (!text.contains(QLatin1Char('/')) || item->property("textFormat").toInt() == Qt::RichText)
            continue;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const QFont font = item->property("font").value<QFont>();
        const qreal width = item->width() - item->property("leftPadding").toReal() - item->property("rightPadding").toReal();
        if (width <= 0)
            continue;
        // The lines as Qt Quick lays them out at the item's width.
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapMode(item->property("wrapMode").toInt()));
        option.setUseDesignMetrics(true);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(width);
        layout.endLayout();
        for (int i = 0; i + 1 < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const qsizetype start = line.textStart();
            const qsizetype end = start + line.textLength();
            // Words end at spaces, and at the ideographs and full-width marks of CJK text.
            const auto bounds = [&](qsizetype at) { return text.at(at).isSpace() || text.at(at).unicode() >= 0x2E80; };
            if (end >= text.size() || bounds(end - 1) || bounds(end))
                continue; // broken between words
            // The word the line ends inside, and whether a space before it was free on this line.
            qsizetype wordStart = end;
            while (wordStart > start && !bounds(wordStart - 1))
                --wordStart;
            qsizetype wordEnd = end;
            while (wordEnd < text.size() && !bounds(wordEnd))
                ++wordEnd;
            const QString word = text.mid(wordStart, wordEnd - wordStart);
            if (wordStart == start || !text.at(wordStart - 1).isSpace() || !word.contains(QLatin1Char('/'))
                || QFontMetricsF(font).horizontalAdvance(word) > width)
                continue;
            faults.append(QStringLiteral("%1 breaks \"%2\" after \"%3\"")
                              .arg(describe(item), word, text.mid(wordStart, end - wordStart)));
            break;
        }
    }
    return faults;
}

QStringList ScreenInspector::stockControls(QQuickWindow *window)
{
    if (!window)
        return {};
    QList<QObject *> objects = window->findChildren<QObject *>();
    for (QQuickItem *item : visibleItems(window))
        objects.append(item);
    QSet<QObject *> seen;
    QStringList faults;
    for (QObject *object : std::as_const(objects)) {
        if (seen.contains(object) || !isStockControl(object))
            continue;
        seen.insert(object);
        const QString file = definingFile(object);
        if (file.isEmpty() || file.startsWith(QStringLiteral("Views/Controls/")))
            continue;
        const QString fault = QStringLiteral("%1 in %2").arg(typeName(object), file);
        if (!faults.contains(fault))
            faults.append(fault);
    }
    return faults;
}

QStringList ScreenInspector::shortButtons(QQuickWindow *window)
{
    constexpr qreal desktopButtonHeight = 28;
    QStringList faults;
    for (QQuickItem *item : visibleItems(window)) {
        if (!isPushButton(item))
            continue;
        if (item->property("plain").toBool() || item->height() >= desktopButtonHeight - tolerance / 2)
            continue;
        faults.append(QStringLiteral("\"%1\" in %2 is %3 px tall")
                          .arg(item->property("text").toString(), whereIs(item))
                          .arg(item->height(), 0, 'f', 0));
    }
    return faults;
}

QStringList ScreenInspector::strandedWords(QQuickWindow *window)
{
    // Words end at spaces; CJK text breaks between its characters.
    const auto isCJK = [](QChar c) { return c.unicode() >= 0x2E80; };
    QStringList faults;
    for (QQuickItem *item : visibleItems(window)) {
        const LaidOutText shown = laidOut(item);
        if (shown.lines.size() < 2)
            continue;
        const QTextLine &last = shown.lines.constLast();
        const QTextLine &before = shown.lines.at(shown.lines.size() - 2);
        const QString lastText = shown.text.mid(last.textStart(), last.textLength()).trimmed();
        const QString beforeText = shown.text.mid(before.textStart(), before.textLength()).trimmed();
        if (lastText.isEmpty() || shown.text.at(last.textStart() - 1) == QChar::LineSeparator)
            continue; // a line of its own
        const bool cjk = std::any_of(lastText.cbegin(), lastText.cend(), isCJK);
        const bool alone = cjk ? lastText.size() <= 2 : !lastText.contains(QLatin1Char(' '))
            && beforeText.contains(QLatin1Char(' ')) && last.naturalTextWidth() < before.naturalTextWidth() / 3;
        if (!alone)
            continue;
        faults.append(QStringLiteral("%1 leaves \"%2\" alone on its last line").arg(describe(item), lastText));
    }
    return faults;
}

namespace {

bool isIdeograph(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF);
}

// The spans of a text that read as one name: what stands between quotation marks ('Edit Plan…',
// "…", “…”, 「…」), each as its first and one past its last character, marks included.
QList<std::pair<qsizetype, qsizetype>> quotedSpans(const QString &text)
{
    QList<std::pair<qsizetype, qsizetype>> spans;
    const auto opens = [&text](qsizetype at) {
        return at == 0 || text.at(at - 1).isSpace() || text.at(at - 1) == QLatin1Char('(') || isIdeograph(text.at(at - 1))
            || text.at(at - 1).unicode() >= 0x3000;
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        QChar close;
        if (c == QChar(0x300C))
            close = QChar(0x300D);
        else if (c == QChar(0x201C))
            close = QChar(0x201D);
        else if (c == QChar(0x2018))
            close = QChar(0x2019);
        else if ((c == QLatin1Char('\'') || c == QLatin1Char('"')) && opens(at))
            close = c;
        else
            continue;
        const qsizetype end = text.indexOf(close, at + 1);
        if (end < 0)
            continue;
        // An apostrophe inside a word ("location's") closes nothing.
        if (close == QLatin1Char('\'') && end + 1 < text.size() && text.at(end + 1).isLetter())
            continue;
        spans.append({at, end + 1});
        at = end;
    }
    return spans;
}

} // namespace

QStringList ScreenInspector::splitWholes(QQuickWindow *window)
{
    static const QString separator = QStringLiteral("\u00B7");
    const auto isMark = [](QChar c) { return (c.unicode() >= 0x3000 && c.unicode() <= 0x303F) || c.unicode() >= 0xFF00; };
    QStringList faults;
    for (QQuickItem *item : visibleItems(window)) {
        // A document drawn as it was written (a licence, a log) keeps its own words.
        if (QFontInfo(item->property("font").value<QFont>()).fixedPitch())
            continue;
        const LaidOutText shown = laidOut(item);
        if (shown.lines.size() < 2)
            continue;
        const QString &text = shown.text;
        const QFontMetricsF metrics(item->property("font").value<QFont>());
        const qreal width = shown.lines.constFirst().width();
        const auto spans = quotedSpans(text);
        QString fault;
        for (qsizetype i = 0; i + 1 < shown.lines.size() && fault.isEmpty(); ++i) {
            const QTextLine &line = shown.lines.at(i);
            const qsizetype end = line.textStart() + line.textLength();
            if (end <= 0 || end >= text.size() || text.at(end - 1) == QChar::LineSeparator)
                continue;
            const QString before = text.mid(line.textStart(), line.textLength()).trimmed();
            const QString after = text.mid(end).trimmed();
            if (before.endsWith(separator) || after.startsWith(separator)) {
                fault = QStringLiteral("breaks at a separator: \"%1\" | \"%2\"").arg(before.right(12), after.left(12));
                break;
            }
            for (const auto &[from, to] : spans) {
                const QString name = text.mid(from, to - from);
                if (end > from + 1 && end < to && metrics.horizontalAdvance(name) <= width) {
                    fault = QStringLiteral("breaks the quoted %1 after \"%2\"").arg(name, text.mid(from, end - from).trimmed());
                    break;
                }
            }
            if (!fault.isEmpty())
                break;
            // Two ideographs split, one of them alone between the break and a space, a mark or
            // the text's end.
            if (isIdeograph(text.at(end - 1)) && isIdeograph(text.at(end))) {
                const bool aloneBefore = end - 1 == line.textStart() || !isIdeograph(text.at(end - 2));
                const bool aloneAfter = end + 1 == text.size() || !isIdeograph(text.at(end + 1));
                const bool markNear = aloneBefore ? (end - 1 == line.textStart() || text.at(end - 2).isSpace() || isMark(text.at(end - 2)))
                                                  : aloneAfter && (end + 1 == text.size() || text.at(end + 1).isSpace() || isMark(text.at(end + 1)));
                if ((aloneBefore || aloneAfter) && markNear)
                    fault = QStringLiteral("splits \"%1\" | \"%2\"").arg(text.mid(end - 2, 2).trimmed(), text.mid(end, 2).trimmed());
            }
        }
        if (!fault.isEmpty())
            faults.append(describe(item) + QLatin1Char(' ') + fault);
    }
    return faults;
}

QStringList ScreenInspector::emptyButtons(QQuickWindow *window)
{
    QStringList faults;
    for (QQuickItem *item : visibleItems(window)) {
        if (!isPushButton(item) || item->width() <= 0 || item->height() <= 0)
            continue;
        if (!item->property("text").toString().trimmed().isEmpty())
            continue;
        const QObject *icon = item->property("icon").value<QObject *>();
        QVariant source = icon ? icon->property("source") : QVariant();
        if (!icon) {
            // QQuickIcon is a value type.
            const QVariant value = item->property("icon");
            const QMetaType type = value.metaType();
            if (const QMetaObject *meta = type.metaObject()) {
                const int index = meta->indexOfProperty("source");
                if (index >= 0)
                    source = meta->property(index).readOnGadget(value.constData());
            }
        }
        if (!source.toUrl().isEmpty())
            continue;
        auto *content = item->property("contentItem").value<QQuickItem *>();
        if (content && drawsSomething(content, 1.0))
            continue;
        faults.append(QStringLiteral("a button with no text and no symbol in %1, %2×%3 px")
                          .arg(whereIs(item))
                          .arg(item->width(), 0, 'f', 0)
                          .arg(item->height(), 0, 'f', 0));
    }
    return faults;
}

QStringList ScreenInspector::emptyRooms(QQuickWindow *window)
{
    QStringList faults;
    for (QQuickItem *item : visibleItems(window)) {
        QQuickItem *column = item->parentItem();
        if (!column || !column->inherits("QQuickColumnLayout"))
            continue;
        // A spacer that fills the column's height on purpose holds no children.
        if (item->childItems().isEmpty() && !item->inherits("QQuickText"))
            continue;
        if (item->height() <= column->property("spacing").toReal() + tolerance || drawsSomething(item, 1.0))
            continue;
        // Beside a neighbour in a row about as tall, the column's room is the row's anyway: it
        // makes the row no taller than a gap of the column, or of the column the row stands in.
        if (QQuickItem *row = column->parentItem(); row && row->inherits("QQuickRowLayout")) {
            const QList<QQuickItem *> beside = row->childItems();
            QQuickItem *outer = row->parentItem();
            const qreal gap = std::max(column->property("spacing").toReal(),
                                       outer && outer->inherits("QQuickColumnLayout") ? outer->property("spacing").toReal() : 0.0);
            if (std::any_of(beside.cbegin(), beside.cend(), [column, gap](QQuickItem *other) {
                    return other != column && other->isVisible() && other->height() >= column->height() - gap - tolerance;
                }))
                continue;
        }
        faults.append(QStringLiteral("an empty room %1 px tall in %2").arg(item->height(), 0, 'f', 0).arg(whereIs(item)));
    }
    return faults;
}

QStringList ScreenInspector::crampedSegments(QQuickWindow *window)
{
    constexpr qreal minimumRoom = 8;
    QStringList faults;
    for (QQuickItem *item : visibleItems(window)) {
        if (!QByteArray(item->metaObject()->className()).startsWith("SegmentedPicker"))
            continue;
        QList<QQuickItem *> segments;
        collectVisible(item, 1.0, segments);
        for (QQuickItem *segment : std::as_const(segments)) {
            if (!segment->objectName().startsWith(QStringLiteral("segment")))
                continue;
            auto *title = segment->property("contentItem").value<QQuickItem *>();
            if (!title || !title->inherits("QQuickText"))
                continue;
            // The title is centred in its segment.
            const qreal room = (segment->width() - title->property("contentWidth").toReal()) / 2;
            if (room < minimumRoom - tolerance / 2)
                faults.append(QStringLiteral("\"%1\" in %2 leaves %3 px to its segment's edges")
                                  .arg(title->property("text").toString(), whereIs(item))
                                  .arg(room, 0, 'f', 1));
        }
    }
    return faults;
}

} // namespace halvet::test
