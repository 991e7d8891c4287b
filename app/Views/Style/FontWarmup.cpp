/*
 * Draws a text sample once in each given font, into images that are then dropped. textsOf and
 * sample prepare the text and screenFonts the fonts; start posts the first warmNext, and each turn
 * posts the next until the last font is done. m_font and m_offset keep the position between turns,
 * so a start after stop goes on from there.
 */
#include "FontWarmup.h"

#include <QGuiApplication>
#include <QImage>
#include <QMetaProperty>
#include <QPainter>
#include <QSet>
#include <QTextLayout>
#include <QTimer>
#include <QVariant>

namespace halvet {

namespace {

// Characters laid out and drawn each turn: a turn stays well under a millisecond.
constexpr qsizetype charactersPerTurn = 12;

// Goes down into maps and lists to any depth. Of a map only the values count, not the keys; other
// types add nothing.
void appendTexts(const QVariant &value, QString &texts)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        texts += value.toString();
        break;
    case QMetaType::QVariantMap:
        for (const QVariant &each : value.toMap())
            appendTexts(each, texts);
        break;
    case QMetaType::QVariantList:
        for (const QVariant &each : value.toList())
            appendTexts(each, texts);
        break;
    default:
        break;
    }
}

} // namespace

FontWarmup::FontWarmup(QList<QFont> fonts, QString sample, QObject *parent)
    : QObject(parent)
    , m_fonts(std::move(fonts))
    , m_sample(std::move(sample))
{
}

QList<QFont> FontWarmup::screenFonts(int semiboldWeight)
{
    const QFont base = QGuiApplication::font();
    QList<QFont> fonts;
    const auto add = [&fonts, &base](int pixelSize, int weight) {
        QFont font(base);
        font.setPixelSize(pixelSize);
        font.setWeight(QFont::Weight(weight));
        fonts.append(font);
    };
    // The most drawn first: body and titles, captions, headlines, callouts.
    add(13, QFont::Medium);
    add(11, QFont::Normal);
    add(13, QFont::Normal);
    add(13, semiboldWeight);
    add(12, QFont::Normal);
    add(17, semiboldWeight);
    return fonts;
}

QString FontWarmup::sample(const QString &texts)
{
    QString sample;
    QSet<char16_t> seen;
    for (const QChar c : texts) {
        // "备份 A 备" gives "备份": the space and the A lie below the limit, and the second 备 is
        // already seen.
        if (c.unicode() >= 0x2e80 && !seen.contains(c.unicode())) {
            seen.insert(c.unicode());
            sample.append(c);
        }
    }
    return sample;
}

QString FontWarmup::textsOf(const QObject *state)
{
    QString texts;
    if (!state)
        return texts;
    const QMetaObject *meta = state->metaObject();
    // Starts after QObject's own properties. The type is checked before the read, so getters of
    // other types are not called.
    for (int index = QObject::staticMetaObject.propertyCount(); index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        const int type = property.metaType().id();
        if (type == QMetaType::QString || type == QMetaType::QVariantMap || type == QMetaType::QVariantList)
            appendTexts(property.read(state), texts);
    }
    return texts;
}

void FontWarmup::start()
{
    if (m_running || m_sample.isEmpty() || m_fonts.isEmpty())
        return;
    m_running = true;
    QTimer::singleShot(0, this, &FontWarmup::warmNext);
}

// A turn already posted still arrives, but warmNext returns at once.
void FontWarmup::stop()
{
    m_running = false;
}

void FontWarmup::warmNext()
{
    if (!m_running || m_font >= m_fonts.size())
        return;
    QTextLayout layout(m_sample.mid(m_offset, charactersPerTurn), m_fonts.at(m_font));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only one line is created, so it must be wide enough to hold the whole slice.
    line.setLineWidth(1e6);
    layout.endLayout();
    QImage canvas(qCeil(line.naturalTextWidth()) + 8, qCeil(line.height()) + 4, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    layout.draw(&painter, QPointF(2, 2));
    painter.end();
    m_offset += charactersPerTurn;
    // With 30 characters the slices start at 0, 12 and 24, the last holding 6; then the offset
    // reaches 36 and the next font begins at 0.
    if (m_offset >= m_sample.size()) {
        m_offset = 0;
        ++m_font;
    }
    if (m_font < m_fonts.size())
        QTimer::singleShot(0, this, &FontWarmup::warmNext);
}

} // namespace halvet
