#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <concepts>
#include <optional>

namespace halvet {

// A restic record type that can turn itself back into a JSON object.
template <typename T>
concept ResticWritableRecord = requires(const T &record) {
    { record.toJson() } -> std::same_as<QJsonObject>;
};

// Writes the fields of one restic record under restic's keys: required fields always, optional
// fields only when present. The counterpart of ResticJSONObjectReader.
class ResticJSONObjectWriter
{
public:
    // Writes a record whose type lists its keys with visitFields(record, visitor).
    template <typename Record>
    static QJsonObject writeRecord(const Record &record)
    {
        ResticJSONObjectWriter writer;
        Record::visitFields(record, writer);
        return writer.object();
    }

    template <typename T>
    void field(const char *key, const T &value)
    {
        m_object.insert(QLatin1String(key), toValue(value));
    }

    template <typename T>
    void field(const char *key, const std::optional<T> &value)
    {
        if (value)
            m_object.insert(QLatin1String(key), toValue(*value));
    }

    QJsonObject object() const { return m_object; }

    static QJsonValue toValue(const QString &value);
    static QJsonValue toValue(qint64 value);
    static QJsonValue toValue(quint64 value);
    static QJsonValue toValue(double value);
    static QJsonValue toValue(const QDateTime &value);
    static QJsonValue toValue(const QStringList &value);

    template <ResticWritableRecord T>
    static QJsonValue toValue(const T &value)
    {
        return value.toJson();
    }

    template <ResticWritableRecord T>
    static QJsonValue toValue(const QList<T> &values)
    {
        QJsonArray array;
        for (const T &value : values)
            array.append(value.toJson());
        return array;
    }

private:
    QJsonObject m_object;
};

} // namespace halvet
