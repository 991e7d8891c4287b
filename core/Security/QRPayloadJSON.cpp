/*
 * Converts a kit's QR content to JSON and back, with both directions sharing the field names
 * below. Reading yields either a complete payload or nothing, so a caller does not see a
 * half-filled one.
 */
#include "QRPayloadJSON.h"

#include "Platform/JsonTextFields.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace halvet {
namespace {

const QString kKey = QStringLiteral("key");
const QString kURI = QStringLiteral("uri");
const QString kRegion = QStringLiteral("region");
const QString kLookup = QStringLiteral("lookup");
const QString kName = QStringLiteral("name");

} // namespace

QByteArray QRPayloadJSON::toJson() const
{
    QJsonObject object;
    object.insert(kKey, key);
    JsonTextFields::insertPresent(object, kURI, uri);
    JsonTextFields::insertPresent(object, kRegion, region);
    JsonTextFields::insertPresent(object, kLookup, lookup);
    JsonTextFields::insertPresent(object, kName, name);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QRPayloadJSON> QRPayloadJSON::fromJson(const QByteArray &json)
{
    std::optional<JsonTextFields> fields = JsonTextFields::parse(json);
    if (!fields)
        return std::nullopt;
    QRPayloadJSON payload;
    payload.key = fields->required(kKey);
    payload.uri = fields->optional(kURI);
    payload.region = fields->optional(kRegion);
    payload.lookup = fields->optional(kLookup);
    payload.name = fields->optional(kName);
    // Asked once, after the five reads above: an earlier check could not report on a field read
    // later. One unreadable field discards the whole payload, the key included.
    if (!fields->readable())
        return std::nullopt;
    return payload;
}

} // namespace halvet
