#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace halvet {

// Reads the timestamps restic writes in its JSON output: RFC 3339 date-times with a fraction
// of a second of any length or none. Times are kept to the millisecond, in UTC.
class ResticDateCodec
{
public:
    // The point in time the text names, or nullopt when it is not such a timestamp.
    static std::optional<QDateTime> parse(const QString &text);

    // The message of a time field that does not read.
    static QString invalidTimestampMessage(const QString &text);

private:
    static std::optional<QDateTime> parseInternetDateTime(const QString &text, bool withFraction);
};

} // namespace halvet
