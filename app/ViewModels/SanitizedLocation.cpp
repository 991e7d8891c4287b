/*
 * Copies chosen profile fields into a reduced record, redacting the address on the way in, so the
 * JSON built later from that record never touches the profile itself.
 */
#include "SanitizedLocation.h"

#include "Services/SortedPrettyJSONWriter.h"

#include "Security/SecretRedactor.h"
#include "Storage/SFTPConfigError.h"

#include <QJsonArray>

namespace halvet {

SanitizedLocation SanitizedLocation::from(const RepositoryProfile &location,
                                          const QHash<QUuid, bool> &credentialCompleteness)
{
    SanitizedLocation sanitized;
    sanitized.id = location.id;
    sanitized.name = location.name;
    sanitized.preset = rawValue(location.backend.preset());
    // Only a broken SFTP configuration is absorbed here, so one such location still appears in the
    // audit; any other exception leaves the function.
    try {
        sanitized.uri = SecretRedactor::redactPatterns(location.backend.resticURI(), {});
    } catch (const SFTPConfigError &) {
        sanitized.uri.clear();
    }
    sanitized.secretInKeychain = credentialCompleteness.value(location.id, false);
    return sanitized;
}

QJsonObject SanitizedLocation::toJson() const
{
    // QJsonObject keeps its keys sorted, so the order written here does not affect the output.
    return {
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("name"), name},
        {QStringLiteral("preset"), preset},
        {QStringLiteral("uri"), uri},
        {QStringLiteral("secretInKeychain"), secretInKeychain},
    };
}

QString SanitizedLocation::auditJSON(const QList<SanitizedLocation> &locations)
{
    // With no locations this stays an empty array, which is still written as a document.
    QJsonArray document;
    for (const SanitizedLocation &location : locations)
        document.append(location.toJson());
    return QString::fromUtf8(SortedPrettyJSONWriter::write(document));
}

} // namespace halvet
