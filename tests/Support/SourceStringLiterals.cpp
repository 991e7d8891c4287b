/*
 * Scans a source text once from left to right and collects its string literals with the line each
 * one starts on. read() runs a Reader, whose loop looks at the character at m_pos and hands over
 * to a method that skips or reads from there and leaves m_pos behind what it consumed. m_line
 * follows the line feeds passed on the way. m_joinable carries over from one literal to the next
 * and decides whether add() extends the last entry or appends a new one.
 */
#include "SourceStringLiterals.h"

namespace halvet::test {

namespace {

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

class Reader
{
public:
    Reader(const QString &source, SourceStringLiterals::Syntax syntax)
        : m_source(source)
        , m_syntax(syntax)
    {
    }

    QList<SourceStringLiterals::Literal> run()
    {
        while (m_pos < m_source.size()) {
            const QChar c = m_source.at(m_pos);
            if (c == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
                skipTo(QStringLiteral("\n"));
            } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
                m_pos += 2;
                skipTo(QStringLiteral("*/"));
            } else if (c == QLatin1Char('"') && startsRawString()) {
                readRawString();
            } else if (c == QLatin1Char('#') && m_source.mid(m_pos, 8) == QLatin1String("#include")) {
                skipTo(QStringLiteral("\n")); // a file name, not a text
            } else if (c == QLatin1Char('"')) {
                readLiteral(c);
            } else if (c == QLatin1Char('\'') || (c == QLatin1Char('`') && m_syntax == SourceStringLiterals::Syntax::qml)) {
                if (m_syntax == SourceStringLiterals::Syntax::qml) {
                    // In 1'000 the quote follows a digit; taken as the start of a character
                    // literal, it would swallow the code up to the next single quote.
                    readLiteral(c);
                } else if (m_pos > 0 && isIdentifierChar(m_source.at(m_pos - 1))) {
                    advance(); // a digit separator (1'000) or a prefixed character literal's quote
                } else {
                    readQuoted(c); // a character literal: read past it, keep nothing
                    m_joinable = false;
                }
            } else {
                if (!c.isSpace())
                    m_joinable = false;
                advance();
            }
        }
        return m_literals;
    }

private:
    QChar peek(int offset) const
    {
        const qsizetype at = m_pos + offset;
        // Past the end this is a null character, which matches nothing the loop looks for, so
        // callers need no bounds check.
        return at < m_source.size() ? m_source.at(at) : QChar();
    }

    void advance(qsizetype count = 1)
    {
        for (qsizetype i = 0; i < count && m_pos < m_source.size(); ++i, ++m_pos) {
            if (m_source.at(m_pos) == QLatin1Char('\n'))
                ++m_line;
        }
    }

    // Leaves the position after `end` (or at the end of the text); a line comment keeps its line feed.
    void skipTo(const QString &end)
    {
        const qsizetype found = m_source.indexOf(end, m_pos);
        const qsizetype stop = found < 0 ? m_source.size() : (end == QLatin1String("\n") ? found : found + end.size());
        advance(stop - m_pos);
    }

    bool startsRawString() const
    {
        if (m_syntax != SourceStringLiterals::Syntax::cpp || m_pos == 0 || m_source.at(m_pos - 1) != QLatin1Char('R'))
            return false;
        // R"…", or with an encoding prefix: u8R, uR, UR, LR.
        qsizetype start = m_pos - 1;
        // Walks back over the whole identifier before the quote: BAR"x" gives the prefix BA, so
        // its quote opens an ordinary literal.
        while (start > 0 && isIdentifierChar(m_source.at(start - 1)))
            --start;
        const QString prefix = m_source.mid(start, m_pos - 1 - start);
        return prefix.isEmpty() || prefix == QLatin1String("u8") || prefix == QLatin1String("u")
            || prefix == QLatin1String("U") || prefix == QLatin1String("L");
    }

    void add(int line, const QString &text)
    {
        // A joined literal keeps the line of its first piece; the line passed in is dropped.
        if (m_joinable && !m_literals.isEmpty())
            m_literals.last().text += text;
        else
            m_literals.append({line, text});
        m_joinable = true;
    }

    void readRawString()
    {
        // Taken before advance() moves on, since a raw string may span several lines.
        const int line = m_line;
        const qsizetype open = m_source.indexOf(QLatin1Char('('), m_pos);
        if (open < 0) {
            advance(m_source.size() - m_pos);
            return;
        }
        // The closing mark repeats the delimiter between the quote and the parenthesis: R"x(a)b)x"
        // ends at )x" and gives a)b.
        const QString close = QLatin1Char(')') + m_source.mid(m_pos + 1, open - m_pos - 1) + QLatin1Char('"');
        const qsizetype end = m_source.indexOf(close, open + 1);
        // Without a closing mark, the rest of the source becomes the text.
        const qsizetype stop = end < 0 ? m_source.size() : end;
        const QString text = m_source.mid(open + 1, stop - open - 1);
        advance((end < 0 ? stop : stop + close.size()) - m_pos);
        add(line, text);
    }

    void readLiteral(QChar quote)
    {
        const int line = m_line;
        add(line, readQuoted(quote));
    }

    // Reads past the literal that starts here and returns its text.
    QString readQuoted(QChar quote)
    {
        advance();
        QString text;
        while (m_pos < m_source.size() && m_source.at(m_pos) != quote) {
            QChar c = m_source.at(m_pos);
            // The character after a backslash is consumed here and never meets the loop condition,
            // so "a\"b" is read as a"b instead of ending at the inner quote.
            if (c == QLatin1Char('\\') && m_pos + 1 < m_source.size()) {
                advance();
                c = m_source.at(m_pos);
                if (c == QLatin1Char('n'))
                    c = QLatin1Char('\n');
                else if (c == QLatin1Char('t'))
                    c = QLatin1Char('\t');
            }
            text.append(c);
            advance();
        }
        advance(); // the closing quote
        return text;
    }

    // A reference, not a copy: the text must outlive the Reader, which read() ensures by using it
    // within one expression.
    const QString &m_source;
    const SourceStringLiterals::Syntax m_syntax;
    qsizetype m_pos = 0;
    int m_line = 1;
    // Whether only blanks and comments stand between the last literal and here.
    bool m_joinable = false;
    QList<SourceStringLiterals::Literal> m_literals;
};

} // namespace

QList<SourceStringLiterals::Literal> SourceStringLiterals::read(const QString &source, Syntax syntax)
{
    return Reader(source, syntax).run();
}

SourceStringLiterals::Syntax SourceStringLiterals::syntaxOf(const QString &fileName)
{
    // The comparison is case-sensitive, so a name ending in ".QML" counts as C++.
    return fileName.endsWith(QLatin1String(".qml")) || fileName.endsWith(QLatin1String(".js")) ? Syntax::qml
                                                                                                 : Syntax::cpp;
}

} // namespace halvet::test
