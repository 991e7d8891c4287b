#include "LineBalance.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace halvet {

namespace {

// How a text wraps at one width.
struct Wrapping
{
    int lines = 0;
    // The sum of the lines' widths, their trailing spaces left out.
    qreal total = 0;
    // A line ends inside a path or an address that could have started the next line after a
    // space and would have fitted on it whole.
    bool breaksPathNeedlessly = false;
};

// Whether the line break at `end` (after the line starting at `lineStart`) cuts a path or an
// address that a break at the space before it would have kept whole.
bool cutsPathNeedlessly(const QString &text, qsizetype lineStart, qsizetype end, const QFont &font, qreal width)
{
    // Words end at spaces, and at the ideographs and full-width marks of CJK text.
    const auto bounds = [&text](qsizetype at) { return text.at(at).isSpace() || text.at(at).unicode() >= 0x2E80; };
    if (end <= lineStart || end >= text.size() || bounds(end - 1) || bounds(end))
        return false;
    qsizetype start = end;
    while (start > lineStart && !bounds(start - 1))
        --start;
    if (start == lineStart || !text.at(start - 1).isSpace())
        return false; // no space before it on this line
    qsizetype stop = end;
    while (stop < text.size() && !bounds(stop))
        ++stop;
    const QString word = text.mid(start, stop - start);
    return word.contains(QLatin1Char('/')) && QFontMetricsF(font).horizontalAdvance(word) <= width;
}

Wrapping wrap(const QString &text, const QFont &font, qreal width, QTextOption::WrapMode mode)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(mode);
    // As Qt Quick's text lays out in its default rendering.
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    Wrapping result;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++result.lines;
        result.total += line.naturalTextWidth();
    }
    layout.endLayout();
    for (int i = 0; i + 1 < layout.lineCount() && !result.breaksPathNeedlessly; ++i) {
        const QTextLine line = layout.lineAt(i);
        result.breaksPathNeedlessly =
            cutsPathNeedlessly(text, line.textStart(), line.textStart() + line.textLength(), font, width);
    }
    return result;
}

// The width of the longest run of spaces in `text`, with room for the rounding of the layout.
qreal widestSpaces(const QString &text, const QFont &font)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    QChar widest = QLatin1Char(' ');
    for (const QChar c : text) {
        run = c.isSpace() ? run + 1 : 0;
        longest = std::max(longest, run);
        if (c.isSpace() && c.unicode() > widest.unicode())
            widest = c; // the ideographic space is the widest
    }
    return longest == 0 ? 0 : QFontMetricsF(font).horizontalAdvance(QString(longest, widest)) * 1.1 + 1;
}

} // namespace

QString LineBalance::keepingPathsWhole(const QString &text)
{
    static const QChar joiner(0x2060);
    QString kept;
    kept.reserve(text.size() + 8);
    bool inPath = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c.isSpace()) {
            // A word after a space that holds a "/" is a path or an address.
            qsizetype stop = at + 1;
            while (stop < text.size() && !text.at(stop).isSpace())
                ++stop;
            inPath = text.mid(at + 1, stop - at - 1).contains(QLatin1Char('/'));
        }
        kept.append(c);
        if (inPath && c == QLatin1Char('/') && at + 1 < text.size() && !text.at(at + 1).isSpace())
            kept.append(joiner);
    }
    return kept;
}

qreal LineBalance::wrapWidth(const QString &text, const QFont &font, qreal width, int wrapMode, int maximumLineCount)
{
    // A label asks again for the widths its layout passes through while it is made; the answers
    // are kept for as long as the texts stay few.
    struct Question
    {
        QString text;
        QString font;
        qreal width;
        int wrapMode;
        int maximumLineCount;
        bool operator==(const Question &) const = default;
    };
    struct QuestionHash
    {
        size_t operator()(const Question &question) const noexcept
        {
            return qHashMulti(0, question.text, question.font, question.width, question.wrapMode,
                              question.maximumLineCount);
        }
    };
    static std::unordered_map<Question, qreal, QuestionHash> answers;
    Question question{text, font.key(), width, wrapMode, maximumLineCount};
    if (const auto known = answers.find(question); known != answers.end())
        return known->second;
    if (answers.size() >= 256)
        answers.clear();
    const qreal answer = fittedWidth(text, font, width, wrapMode, maximumLineCount);
    answers.emplace(std::move(question), answer);
    return answer;
}

qreal LineBalance::fittedWidth(const QString &shown, const QFont &font, qreal width, int wrapMode, int maximumLineCount)
{
    const auto mode = QTextOption::WrapMode(wrapMode);
    if (width <= 0 || shown.isEmpty() || mode == QTextOption::NoWrap || mode == QTextOption::ManualWrap)
        return width;
    QString text = shown;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const Wrapping whole = wrap(text, font, width, mode);
    if (whole.lines <= 1 || (maximumLineCount > 0 && whole.lines > maximumLineCount))
        return width;
    // The narrowest width that keeps the number of lines.
    qreal narrow = 0;
    qreal even = width;
    // Below `tooNarrow` the text needs more lines, and no layout to tell: its lines hold the
    // whole text less the spaces they end with, and none is wider than the width when a word
    // may break anywhere.
    const bool breaksAnywhere = mode == QTextOption::WrapAnywhere || mode == QTextOption::WrapAtWordBoundaryOrAnywhere;
    const qreal tooNarrow = breaksAnywhere ? (whole.total - whole.lines * widestSpaces(text, font)) / whole.lines - 1 : 0;
    for (int step = 0; step < 16 && even - narrow > 0.25; ++step) {
        const qreal middle = (narrow + even) / 2;
        if (middle > tooNarrow && wrap(text, font, middle, mode).lines <= whole.lines)
            even = middle;
        else
            narrow = middle;
    }
    // A little room for the rounding of the text's own layout.
    const auto withRoom = [width](qreal at) { return std::min(width, std::ceil(at) + 1); };
    const Wrapping balanced = wrap(text, font, withRoom(even), mode);
    if (!balanced.breaksPathNeedlessly)
        return withRoom(even);
    // Wider, until the path starts a line of its own.
    constexpr int kTries = 64;
    const qreal stride = std::max<qreal>(1, (width - even) / kTries);
    for (qreal at = even + stride; at < width + stride; at += stride) {
        const Wrapping wider = wrap(text, font, withRoom(at), mode);
        if (wider.lines == whole.lines && !wider.breaksPathNeedlessly)
            return withRoom(at);
    }
    return withRoom(even);
}

} // namespace halvet
