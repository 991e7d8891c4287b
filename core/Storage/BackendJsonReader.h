#pragma once

#include "Storage/BackendFormatError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace halvet {

// Reads the members of one backend JSON object. A required key must be present, not null and of
// its type; an optional key is absent when missing or null. Errors are BackendFormatErrors whose
// key path names the member.
class BackendJsonReader
{
public:
    // Throws typeMismatch when the value is not an object.
    explicit BackendJsonReader(const QJsonValue &value);

    const QJsonObject &object() const { return m_object; }

    QString requiredString(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    int requiredInt(const QString &key) const;
    std::optional<int> optionalInt(const QString &key) const;
    QJsonValue requiredValue(const QString &key) const;

    [[noreturn]] static void fail(BackendFormatError::Kind kind, const QString &key, const QString &description);

    // The enumeration value whose raw text `raw` was read under `key`; a text outside the table
    // is a dataCorrupted error naming the type.
    template <typename E>
    static E enumeration(const QString &key, const QString &raw, std::optional<E> (*fromRaw)(const QString &),
                         const char *typeName)
    {
        const std::optional<E> value = fromRaw(raw);
        if (!value)
            fail(BackendFormatError::Kind::dataCorrupted, key,
                 QStringLiteral("Cannot initialize %1 from invalid String value %2").arg(QLatin1String(typeName), raw));
        return *value;
    }

private:
    static QString string(const QJsonValue &value, const QString &key);
    static int integer(const QJsonValue &value, const QString &key);

    QJsonObject m_object;
};

} // namespace halvet
