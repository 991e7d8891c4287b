#pragma once

#include "Persistence/RepositoryProfile.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

namespace halvet {

// What the configuration audit tells of one storage location: where it is and whether its
// secrets are stored, and no secret. Anything that looks like a credential in the address (a
// password or key typed into an endpoint) is redacted.
struct SanitizedLocation
{
    QUuid id;
    QString name;
    // The provider preset's raw value.
    QString preset;
    // restic's address of the repository, redacted; empty when the connection settings do not
    // make one.
    QString uri;
    // Whether the keyring holds every secret the location needs (false when unknown).
    bool secretInKeychain = false;

    static SanitizedLocation from(const RepositoryProfile &location, const QHash<QUuid, bool> &credentialCompleteness);

    // {"id", "name", "preset", "secretInKeychain", "uri"}; the id in upper case.
    QJsonObject toJson() const;

    // The audit document: a JSON array of the locations in their order, in the layout of
    // SortedPrettyJSONWriter.
    static QString auditJSON(const QList<SanitizedLocation> &locations);
};

} // namespace halvet
