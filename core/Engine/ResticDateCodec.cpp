/*
 * Turns timestamp text into a UTC QDateTime in two stages. parse() first brings any fraction of a
 * second to exactly three digits, then parseInternetDateTime() matches the whole text against a
 * fixed pattern, checks the ranges and takes the offset away. Bad text throws nothing: it comes
 * back as nullopt, and invalidTimestampMessage() words the complaint.
 */
#include "ResticDateCodec.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace halvet {

// For example "2024-05-01T10:20:30.123456789+02:00" is cut to ".123" and gives 08:20:30.123 UTC,
// while ".5" is padded to ".500".
std::optional<QDateTime> ResticDateCodec::parse(const QString &text)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        qsizetype end = point + 1;
        while (end < text.size() && text.at(end) >= QLatin1Char('0') && text.at(end) <= QLatin1Char('9'))
            ++end;
        // Exactly three fraction digits: padded with zeros, or cut without rounding.
        QString digits = text.mid(point + 1, end - point - 1).left(3);
        while (digits.size() < 3)
            digits.append(QLatin1Char('0'));
        // The tail from `end` on holds the zone, so it must be carried over or the pattern would
        // not match.
        const QString normalised = text.left(point) + QLatin1Char('.') + digits + text.mid(end);
        if (auto parsed = parseInternetDateTime(normalised, true))
            return parsed;
    }
    // Text with a point can also arrive here after failing above; the plain pattern has no place
    // for a point, so it ends as nullopt.
    return parseInternetDateTime(text, false);
}

QString ResticDateCodec::invalidTimestampMessage(const QString &text)
{
    return QStringLiteral("Invalid RFC 3339 timestamp: ") + text;
}

std::optional<QDateTime> ResticDateCodec::parseInternetDateTime(const QString &text, bool withFraction)
{
    // \A and \z tie the pattern to the whole text; unlike $, \z does not let a trailing newline
    // through.
    static const QRegularExpression withFractionForm(QStringLiteral(
        R"(\A(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})(Z|([+-])(\d{2}):(\d{2}))\z)"));
    // The empty group stands in for the fraction, so the zone and its parts keep the group numbers
    // 8 to 11 in both patterns.
    static const QRegularExpression plainForm(QStringLiteral(
        R"(\A(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})()(Z|([+-])(\d{2}):(\d{2}))\z)"));

    const QRegularExpressionMatch match = (withFraction ? withFractionForm : plainForm).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    auto number = [&match](int group) { return match.captured(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    const int milliseconds = withFraction ? number(7) : 0;
    const QTime time(number(4), number(5), number(6), milliseconds);
    // The patterns only count digits; this is what refuses 30 February, hour 24 or second 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    if (match.captured(8) != QLatin1String("Z")) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // The offset says how far local time is ahead of UTC, so it is subtracted below: +02:00
        // gives 7200 and 10:00 becomes 08:00, -05:30 gives -19800 and 10:00 becomes 15:30.
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

} // namespace halvet
