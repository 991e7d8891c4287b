/*
 * Converts a repository's secrets to compact JSON and back, and lists the values that are worth
 * masking in text. Writing and reading share one set of key names, and only the repository
 * password is required; a wrong type in any known field rejects the whole object.
 */
#include "RepositorySecrets.h"

#include "Security/GraphemeClusters.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace halvet {
namespace {

// These names are the stored format. Renaming the password key would make existing items
// unreadable, and renaming another would silently lose its value on reading.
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
        // Values of three characters or fewer are left out, since masking "abc" wherever it occurs
        // would garble ordinary text.
        if (GraphemeClusters::count(value) > 3)
            values.append(value);
    };
    consider(repositoryPassword);
    // The access key ID is not in this list, so callers get no entry for it.
    for (const auto *optional : {&s3SecretAccessKey, &s3SessionToken, &sftpPassword}) {
        if (optional->has_value())
            consider(**optional);
    }
    return values;
}

QByteArray RepositorySecrets::toJson() const
{
    QJsonObject object;
    object.insert(kRepositoryPassword, repositoryPassword);
    const auto insertPresent = [&object](const QString &key, const std::optional<QString> &value) {
        // An absent value gets no key at all, while an empty one is written, so the difference
        // survives a round trip.
        if (value)
            object.insert(key, *value);
    };
    insertPresent(kS3AccessKeyID, s3AccessKeyID);
    insertPresent(kS3SecretAccessKey, s3SecretAccessKey);
    insertPresent(kS3SessionToken, s3SessionToken);
    insertPresent(kSftpPassword, sftpPassword);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<RepositorySecrets> RepositorySecrets::fromJson(const QByteArray &json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue password = object.value(kRepositoryPassword);
    // Covers a missing password as well as a wrong type; an empty string is accepted.
    if (!password.isString())
        return std::nullopt;

    RepositorySecrets secrets;
    secrets.repositoryPassword = password.toString();
    // An empty result cannot tell "absent" from "wrong type", so the lambda reports the latter
    // through this flag.
    bool readable = true;
    const auto readOptional = [&object, &readable](const QString &key) -> std::optional<QString> {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            readable = false;
            return std::nullopt;
        }
        return value.toString();
    };
    secrets.s3AccessKeyID = readOptional(kS3AccessKeyID);
    secrets.s3SecretAccessKey = readOptional(kS3SecretAccessKey);
    secrets.s3SessionToken = readOptional(kS3SessionToken);
    secrets.sftpPassword = readOptional(kSftpPassword);
    // Tested after all four reads: a number under one key makes the whole object unreadable rather
    // than dropping that secret unnoticed.
    if (!readable)
        return std::nullopt;
    return secrets;
}

} // namespace halvet
