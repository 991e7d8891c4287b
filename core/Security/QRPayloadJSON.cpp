#include "QRPayloadJSON.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace halvet {

QByteArray QRPayloadJSON::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("key"), key);
    const auto insertPresent = [&object](const char *name, const std::optional<QString> &value) {
        if (value)
            object.insert(QLatin1String(name), *value);
    };
    insertPresent("uri", uri);
    insertPresent("region", region);
    insertPresent("lookup", lookup);
    insertPresent("name", name);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QRPayloadJSON> QRPayloadJSON::fromJson(const QByteArray &json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue key = object.value(QStringLiteral("key"));
    if (!key.isString())
        return std::nullopt;
    QRPayloadJSON payload;
    payload.key = key.toString();
    bool readable = true;
    const auto readOptional = [&object, &readable](const char *name) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            readable = false;
            return std::nullopt;
        }
        return value.toString();
    };
    payload.uri = readOptional("uri");
    payload.region = readOptional("region");
    payload.lookup = readOptional("lookup");
    payload.name = readOptional("name");
    if (!readable)
        return std::nullopt;
    return payload;
}

} // namespace halvet
