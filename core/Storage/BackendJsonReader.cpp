/*
 * Gives typed access to the members of one JSON object and turns a mismatch into an exception. The
 * constructor accepts objects only; required members pass through requiredValue(), optional ones
 * are tested for absence first, and both end in string() or integer(), which check the type. Text
 * is not converted to numbers or the reverse.
 */
#include "BackendJsonReader.h"

#include <cmath>
#include <limits>

namespace halvet {

BackendJsonReader::BackendJsonReader(const QJsonValue &value)
{
    if (!value.isObject())
        throw BackendFormatError(BackendFormatError::Kind::typeMismatch, {},
                                 QStringLiteral("Expected to decode an object but found another value."));
    m_object = value.toObject();
}

void BackendJsonReader::fail(BackendFormatError::Kind kind, const QString &key, const QString &description)
{
    // An empty key means the error concerns the value itself, so the path stays empty until a
    // caller prefixes it.
    throw BackendFormatError(kind, key.isEmpty() ? QStringList() : QStringList{key}, description);
}

QJsonValue BackendJsonReader::requiredValue(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    // QJsonObject::value() gives undefined for a missing key, which keeps that case apart from a
    // stored null.
    if (value.isUndefined())
        fail(BackendFormatError::Kind::keyNotFound, key, QStringLiteral("No value associated with key \"%1\".").arg(key));
    if (value.isNull())
        fail(BackendFormatError::Kind::valueNotFound, key, QStringLiteral("Expected a value for key \"%1\" but found null.").arg(key));
    return value;
}

QString BackendJsonReader::requiredString(const QString &key) const
{
    return string(requiredValue(key), key);
}

std::optional<QString> BackendJsonReader::optionalString(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return string(value, key);
}

int BackendJsonReader::requiredInt(const QString &key) const
{
    return integer(requiredValue(key), key);
}

std::optional<int> BackendJsonReader::optionalInt(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return integer(value, key);
}

QString BackendJsonReader::string(const QJsonValue &value, const QString &key)
{
    if (!value.isString())
        fail(BackendFormatError::Kind::typeMismatch, key, QStringLiteral("Expected a string for key \"%1\".").arg(key));
    return value.toString();
}

int BackendJsonReader::integer(const QJsonValue &value, const QString &key)
{
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        fail(BackendFormatError::Kind::typeMismatch, key, QStringLiteral("Expected an integer for key \"%1\".").arg(key));
    return static_cast<int>(number);
}

} // namespace halvet
