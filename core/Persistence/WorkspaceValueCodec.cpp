/*
 * Converts UUIDs and instants to and from the texts kept in the workspace file. Each reader
 * matches the whole text against a strict pattern before Qt's types take it, and instantFromText()
 * ends by asking instantText() whether its result could be written, so both directions share one
 * range.
 */
#include "WorkspaceValueCodec.h"

#include "WorkspaceFormatError.h"

#include <QRegularExpression>

namespace halvet {

QString WorkspaceValueCodec::uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> WorkspaceValueCodec::uuidFromText(const QString &text)
{
    // \A and \z bind the pattern to the whole text, so braces or a trailing newline fail;
    // QUuid::fromString() alone would accept the braced form.
    static const QRegularExpression pattern(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QJsonArray WorkspaceValueCodec::uuidArray(const QList<QUuid> &uuids)
{
    QJsonArray array;
    for (const QUuid &uuid : uuids)
        array.append(uuidText(uuid));
    return array;
}

std::optional<QString> WorkspaceValueCodec::instantText(const QDateTime &instant)
{
    if (!instant.isValid())
        return std::nullopt;
    // The year is checked after the conversion, as the shift to UTC can cross a year's end.
    const QDateTime utc = instant.toUTC();
    const int year = utc.date().year();
    if (year < 1 || year > 9999)
        return std::nullopt;
    // The quoted Z is literal text, true only because the value was converted to UTC above.
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString WorkspaceValueCodec::encodeInstant(const QDateTime &instant, const QString &keyPath)
{
    const std::optional<QString> text = instantText(instant);
    if (!text)
        throw WorkspaceFormatError(WorkspaceFormatError::Kind::invalidValue, keyPath,
                                   QStringLiteral("the date is not valid or outside the years 1 to 9999"));
    return *text;
}

std::optional<QDateTime> WorkspaceValueCodec::instantFromText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(?:(Z)|([+-])(\\d{2}):(\\d{2}))\\z"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) { return match.captured(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    // The pattern checks digits only; month 13, 30 February or second 60 is turned away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // A fraction of a second is read and dropped, as writing drops it: a document loaded and
    // saved again is the document that was loaded.
    QDateTime instant(date, time, Qt::UTC);

    if (match.captured(8).isEmpty()) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // Local time is UTC plus the offset, so the offset is subtracted: 22:30:00+02:00 gives
        // 7200 and becomes 20:30:00.
        const int offset = (hours * 3600 + minutes * 60) * (match.captured(9) == QLatin1String("-") ? -1 : 1);
        instant = instant.addSecs(-offset);
    }
    // Only what can be written again: an offset can move an instant out of the years 1 to 9999.
    if (!instantText(instant))
        return std::nullopt;
    return instant;
}

} // namespace halvet
