/*
 * Escapes the characters that would change the meaning of a path inside a URL, and recovers the
 * path from such an address. decode() cuts off query and fragment before unescaping, so an encoded
 * "%23" or "%3F" survives as part of the path.
 */
#include "ResticURLPath.h"

#include <QByteArray>
#include <QRegularExpression>

namespace halvet {

namespace {

bool needsEscape(QChar c)
{
    return c == QLatin1Char('%') || c == QLatin1Char('#') || c == QLatin1Char('?') || c.unicode() < 0x20
           || c.unicode() == 0x7F;
}

} // namespace

QString ResticURLPath::encode(const QString &path)
{
    QString encoded;
    encoded.reserve(path.size());
    for (const QChar c : path) {
        // "%" itself is escaped so that decoding is unambiguous: "a#b%" becomes "a%23b%25".
        // Padding to two digits turns a tab into "%09".
        if (needsEscape(c))
            encoded += QLatin1Char('%') + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            encoded += c;
    }
    return encoded;
}

QString ResticURLPath::decode(const QString &addressPath)
{
    return percentDecodedOrUnchanged(withoutQueryAndFragment(addressPath));
}

QString ResticURLPath::percentDecodedOrUnchanged(const QString &text)
{
    static const QRegularExpression invalidEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    // A single malformed escape leaves the whole text as it is: "a%20b%" is not decoded at all.
    if (invalidEscape.match(text).hasMatch())
        return text;
    const QByteArray decoded = QByteArray::fromPercentEncoding(text.toUtf8());
    const QString result = QString::fromUtf8(decoded);
    // Bytes that are not valid UTF-8 do not survive the round trip, so "%FF" is returned
    // unchanged.
    if (result.toUtf8() != decoded)
        return text;
    return result;
}

QString ResticURLPath::withoutQueryAndFragment(const QString &address)
{
    // Without a match indexOf() gives -1, and left(-1) returns the whole string.
    QString result = address.left(address.indexOf(QLatin1Char('#')));
    return result.left(result.indexOf(QLatin1Char('?')));
}

} // namespace halvet
