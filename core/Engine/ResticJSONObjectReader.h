#pragma once

#include "ResticJSONReadError.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <concepts>
#include <optional>

namespace halvet {

// A restic record type: read from one JSON object, the path naming where it sits (for errors).
template <typename T>
concept ResticReadableRecord = requires(const QJsonObject &object, const QString &path) {
    { T::fromJson(object, path) } -> std::same_as<T>;
};

// Reads the fields of one restic record from a JSON object by the shared rules: a required key
// must be present, not null and of the field's type; an optional field is absent when its key is
// missing or null, and a value of another type fails. Keys not asked for are ignored. The first
// problem met throws a ResticJSONReadError naming the key path and the problem.
class ResticJSONObjectReader
{
public:
    ResticJSONObjectReader(const QJsonObject &object, QString path);

    // Reads a record whose type lists its keys with visitFields(record, visitor).
    template <typename Record>
    static Record readRecord(const QJsonObject &object, const QString &path)
    {
        Record record{};
        ResticJSONObjectReader reader(object, path);
        Record::visitFields(record, reader);
        return record;
    }

    // Required field: any type except std::optional.
    template <typename T>
    void field(const char *key, T &out) const
    {
        const QString path = childPath(key);
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            fail(path, QStringLiteral("missing"));
        if (value.isNull())
            fail(path, QStringLiteral("null value"));
        read(value, out, path);
    }

    // Optional field.
    template <typename T>
    void field(const char *key, std::optional<T> &out) const
    {
        const QString path = childPath(key);
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            out.reset();
            return;
        }
        T readValue{};
        read(value, readValue, path);
        out = std::move(readValue);
    }

    // The kinds of values a field can hold.
    static void read(const QJsonValue &value, QString &out, const QString &path);
    static void read(const QJsonValue &value, qint64 &out, const QString &path);
    static void read(const QJsonValue &value, quint64 &out, const QString &path);
    static void read(const QJsonValue &value, double &out, const QString &path);
    static void read(const QJsonValue &value, QDateTime &out, const QString &path);
    static void read(const QJsonValue &value, QStringList &out, const QString &path);

    template <ResticReadableRecord T>
    static void read(const QJsonValue &value, T &out, const QString &path)
    {
        if (!value.isObject())
            fail(path, QStringLiteral("expected an object"));
        out = T::fromJson(value.toObject(), path);
    }

    template <ResticReadableRecord T>
    static void read(const QJsonValue &value, QList<T> &out, const QString &path)
    {
        if (!value.isArray())
            fail(path, QStringLiteral("expected a list"));
        const QJsonArray array = value.toArray();
        out.clear();
        out.reserve(array.size());
        for (qsizetype index = 0; index < array.size(); ++index) {
            T element{};
            read(array.at(index), element, elementPath(path, index));
            out.append(std::move(element));
        }
    }

    // The path of an element of a list at `path`, such as "matches[2]".
    static QString elementPath(const QString &path, qsizetype index);
    [[noreturn]] static void fail(const QString &path, const QString &problem);

private:
    QString childPath(const char *key) const;

    QJsonObject m_object;
    QString m_path;
};

} // namespace halvet
