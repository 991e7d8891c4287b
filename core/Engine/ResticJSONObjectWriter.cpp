/*
 * Turns each kind of field value into the QJsonValue that field() stores under its key.
 */
#include "ResticJSONObjectWriter.h"

#include <limits>

namespace halvet {

QJsonValue ResticJSONObjectWriter::toValue(const QString &value)
{
    return value;
}

QJsonValue ResticJSONObjectWriter::toValue(qint64 value)
{
    return value;
}

QJsonValue ResticJSONObjectWriter::toValue(quint64 value)
{
    // What fits qint64 is stored as an integer and stays exact; as a double it could be rounded
    // from 2^53 on.
    if (value <= static_cast<quint64>(std::numeric_limits<qint64>::max()))
        return static_cast<qint64>(value);
    return static_cast<double>(value);
}

QJsonValue ResticJSONObjectWriter::toValue(double value)
{
    return value;
}

QJsonValue ResticJSONObjectWriter::toValue(const QDateTime &value)
{
    // Times are written in UTC: 10:00 at offset +02:00 becomes 08:00 with a "Z".
    return value.toUTC().toString(Qt::ISODateWithMs);
}

QJsonValue ResticJSONObjectWriter::toValue(const QStringList &value)
{
    return QJsonArray::fromStringList(value);
}

} // namespace halvet
