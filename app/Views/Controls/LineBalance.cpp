#include "LineBalance.h"

#include "Localization/LocalizedText.h"

#include <QFontMetricsF>
#include <QRegularExpression>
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
    // Line breaks where a reader would not break: inside a path or an address that could have
    // started the next line after a space and would have fitted on it whole, beside a separator,
    // inside a quoted name that fits on a line, or inside a CJK word beside a mark.
    int faults = 0;
    // The sum of the lines' widths, their trailing spaces left out.
    qreal total = 0;
};

const QChar separator(0x00B7);

bool isIdeograph(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF);
}

// A CJK punctuation mark or a full-width form: a line may end after it.
bool isFullWidthMark(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x303F) || u >= 0xFF00;
}

// The spans of a text that read as one name: what stands between quotation marks ('Edit Plan…',
// “…”, 「…」), marks included, as [first, one past the last).
QList<std::pair<qsizetype, qsizetype>> quotedNames(const QString &text)
{
    QList<std::pair<qsizetype, qsizetype>> names;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        QChar close;
        if (c == QChar(0x300C))
            close = QChar(0x300D);
        else if (c == QChar(0x201C))
            close = QChar(0x201D);
        else if (c == QChar(0x2018))
            close = QChar(0x2019);
        else if ((c == QLatin1Char('\'') || c == QLatin1Char('"'))
                 && (at == 0 || !text.at(at - 1).isLetterOrNumber()))
            close = c; // an opening quote, not an apostrophe
        else
            continue;
        const qsizetype end = text.indexOf(close, at + 1);
        // A closing apostrophe inside a word ("the plan's") ends no name.
        if (end < 0 || (close == QLatin1Char('\'') && end + 1 < text.size() && text.at(end + 1).isLetter()))
            continue;
        names.append({at, end + 1});
        at = end;
    }
    return names;
}

// Whether the break at `end` of the line starting at `lineStart` parts what reads as one.
bool splitsWhole(const QString &text, const QList<std::pair<qsizetype, qsizetype>> &names, qsizetype lineStart,
                 qsizetype end, const QFontMetricsF &metrics, qreal width)
{
    if (end <= lineStart || end >= text.size() || text.at(end - 1) == QChar::LineSeparator)
        return false;
    // "Keep 7d" | "· 4w" or "Cloud archive ·" | "Credentials needed".
    qsizetype before = end;
    while (before > lineStart && text.at(before - 1).isSpace())
        --before;
    qsizetype after = end;
    while (after < text.size() && text.at(after).isSpace())
        ++after;
    if ((before > lineStart && text.at(before - 1) == separator) || (after < text.size() && text.at(after) == separator))
        return true;
    for (const auto &[from, to] : names) {
        if (end > from + 1 && end < to)
            return metrics.horizontalAdvance(text.mid(from, to - from)) <= width;
    }
    // Two ideographs parted one character away from a mark or a space, where the line could
    // have ended at the mark: 「6 个」|「月」, 「失去快」|「照：」.
    if (isIdeograph(text.at(end - 1)) && isIdeograph(text.at(end))) {
        const auto bounds = [&text](qsizetype at) {
            return at < 0 || at >= text.size() || text.at(at).isSpace() || isFullWidthMark(text.at(at));
        };
        return (end - 1 > lineStart && bounds(end - 2)) || bounds(end + 1);
    }
    return false;
}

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
    const QFontMetricsF metrics(font);
    const auto names = quotedNames(text);
    for (int i = 0; i + 1 < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qsizetype end = line.textStart() + line.textLength();
        if (cutsPathNeedlessly(text, line.textStart(), end, font, width)
            || splitsWhole(text, names, line.textStart(), end, metrics, width))
            ++result.faults;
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
    // A quoted name short enough for any line is one unit.
    constexpr qsizetype kShortName = 32;
    QString named;
    named.reserve(kept.size() + 16);
    qsizetype copied = 0;
    for (const auto &[from, to] : quotedNames(kept)) {
        if (to - from > kShortName)
            continue;
        named += QStringView(kept).sliced(copied, from - copied);
        named += unbrokenName(kept.mid(from, to - from));
        copied = to;
    }
    named += QStringView(kept).sliced(copied);
    // Two ideographs beside a space or a full-width mark stay together: the line breaks at the
    // mark instead ("…失去快照：", "6 个月").
    const auto bounds = [&named](qsizetype at) {
        return at < 0 || at >= named.size() || named.at(at).isSpace() || isFullWidthMark(named.at(at));
    };
    QString result;
    result.reserve(named.size() + 8);
    for (qsizetype at = 0; at < named.size(); ++at) {
        result.append(named.at(at));
        if (at + 1 < named.size() && isIdeograph(named.at(at)) && isIdeograph(named.at(at + 1))
            && (bounds(at - 1) || bounds(at + 2)))
            result.append(joiner);
    }
    return result;
}

QString LineBalance::breakingAtSeparators(const QString &text, const QFont &font, qreal width)
{
    // " · ", or with a no-break space before the separator.
    static const QRegularExpression joint(QStringLiteral("[ \\x{00A0}]\\x{00B7} "));
    const QFontMetricsF metrics(font);
    // A little room for the rounding of the text's own layout.
    const auto fits = [&](const QString &line) { return metrics.horizontalAdvance(line) <= width - 1; };
    if (width <= 0 || !text.contains(joint) || fits(text))
        return text;
    QString shown;
    QString line;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = joint.globalMatch(text); from <= text.size();) {
        const QRegularExpressionMatch match = it.hasNext() ? it.next() : QRegularExpressionMatch();
        const qsizetype to = match.hasMatch() ? match.capturedStart() : text.size();
        const QString part = text.mid(from, to - from);
        if (line.isEmpty()) {
            line = part;
        } else if (const QString joined = line + QStringLiteral(" \u00B7 ") + part; fits(joined)) {
            line = joined;
        } else {
            shown += line + QLatin1Char('\n');
            line = part;
        }
        if (!match.hasMatch())
            break;
        from = match.capturedEnd();
    }
    return shown + line;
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
    if (balanced.faults == 0)
        return withRoom(even);
    // Wider, until every line ends where a reader expects it to; else where the fewest do not.
    constexpr int kTries = 64;
    const qreal stride = std::max<qreal>(1, (width - even) / kTries);
    qreal best = even;
    int fewest = balanced.faults;
    for (qreal at = even + stride; at < width + stride; at += stride) {
        const Wrapping wider = wrap(text, font, withRoom(at), mode);
        if (wider.lines != whole.lines || wider.faults >= fewest)
            continue;
        best = at;
        fewest = wider.faults;
        if (fewest == 0)
            return withRoom(best);
    }
    // Else a line more, narrower, where every line ends well.
    for (qreal at = even - stride; at > even * 0.7; at -= stride) {
        const Wrapping narrower = wrap(text, font, withRoom(at), mode);
        if (narrower.lines > whole.lines + 1 || (maximumLineCount > 0 && narrower.lines > maximumLineCount))
            break;
        if (narrower.faults == 0)
            return withRoom(at);
    }
    return withRoom(best);
}

} // namespace halvet
