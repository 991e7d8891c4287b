/*
 * Converts one location's secrets to and from their stored JSON and lists the values to keep out
 * of messages. toJson() and fromJson() share the key names below, and a payload is either read as
 * a whole or rejected as a whole.
 */
#include "RepositorySecrets.h"

#include "Platform/GraphemeClusters.h"
#include "Platform/JsonTextFields.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace halvet {
namespace {

// These names are part of the stored format; after renaming one, fromJson() would no longer find
// that field in payloads already saved.
const QString kRepositoryPassword = QStringLiteral("repositoryPassword");
const QString kS3AccessKeyID = QStringLiteral("s3AccessKeyID");
const QString kS3SecretAccessKey = QStringLiteral("s3SecretAccessKey");
const QString kS3SessionToken = QStringLiteral("s3SessionToken");
const QString kSftpPassword = QStringLiteral("sftpPassword");

} // namespace

QStringList RepositorySecrets::sensitiveValues() const
{
    QStringList values;
    const auto consider = [&values](const QString &value) {
        // The repository password is held to the same length limit as the others: "abc" is left
        // out, "abcd" is listed.
        if (GraphemeClusters::count(value) > 3)
            values.append(value);
    };
    consider(repositoryPassword);
    for (const auto *optional : {&s3SecretAccessKey, &s3SessionToken, &sftpPassword}) {
        if (optional->has_value())
            consider(**optional);
    }
    return values;
}

QByteArray RepositorySecrets::toJson() const
{
    QJsonObject object;
    // Written even when empty, because fromJson() reads this field as required.
    object.insert(kRepositoryPassword, repositoryPassword);
    JsonTextFields::insertPresent(object, kS3AccessKeyID, s3AccessKeyID);
    JsonTextFields::insertPresent(object, kS3SecretAccessKey, s3SecretAccessKey);
    JsonTextFields::insertPresent(object, kS3SessionToken, s3SessionToken);
    JsonTextFields::insertPresent(object, kSftpPassword, sftpPassword);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<RepositorySecrets> RepositorySecrets::fromJson(const QByteArray &json)
{
    std::optional<JsonTextFields> fields = JsonTextFields::parse(json);
    if (!fields)
        return std::nullopt;
    RepositorySecrets secrets;
    secrets.repositoryPassword = fields->required(kRepositoryPassword);
    secrets.s3AccessKeyID = fields->optional(kS3AccessKeyID);
    secrets.s3SecretAccessKey = fields->optional(kS3SecretAccessKey);
    secrets.s3SessionToken = fields->optional(kS3SessionToken);
    secrets.sftpPassword = fields->optional(kSftpPassword);
    // Asked after the last read, so that partly filled secrets are dropped instead of returned.
    if (!fields->readable())
        return std::nullopt;
    return secrets;
}

} // namespace halvet
