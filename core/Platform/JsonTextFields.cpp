/*
 * Reads text fields out of a JSON object and gathers errors of kind in one flag instead of
 * reporting them field by field. A caller parses first, reads its fields, and asks readable() only
 * after the last read, since each read can clear the flag and nothing sets it again.
 */
#include "JsonTextFields.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <utility>

namespace halvet {

JsonTextFields::JsonTextFields(QJsonObject object)
    : m_object(std::move(object))
{
}

std::optional<JsonTextFields> JsonTextFields::parse(const QByteArray &json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return JsonTextFields(document.object());
}

QString JsonTextFields::required(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    // A missing key yields an undefined value, which is no string either, so absence, null and a
    // number all end here.
    if (!value.isString()) {
        m_readable = false;
        return {};
    }
    return value.toString();
}

std::optional<QString> JsonTextFields::optional(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    // Absence and null must be sorted out before the type check below, which would otherwise clear
    // the flag for them too.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        m_readable = false;
        return std::nullopt;
    }
    return value.toString();
}

void JsonTextFields::insertPresent(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace halvet
