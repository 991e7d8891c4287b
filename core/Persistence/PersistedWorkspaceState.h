#pragma once

#include "Persistence/BackupPlan.h"
#include "Persistence/RepositoryProfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>

namespace halvet {

// The whole workspace document: every storage location, every plan and the first-run flag.
// Holds nothing secret.
struct PersistedWorkspaceState
{
    static constexpr int currentSchemaVersion = 2;

    int schemaVersion = currentSchemaVersion;
    QList<RepositoryProfile> repositories;
    QList<BackupPlan> plans;
    bool onboardingCompleted = false;

    // Reads the document. Missing optional keys take their defaults; a missing creation time
    // reads as `now`. Throws WorkspaceFormatError (the whole document fails).
    static PersistedWorkspaceState fromJson(const QJsonObject &object, const QDateTime &now);
    // The same from the file's bytes, which must hold one JSON object.
    static PersistedWorkspaceState fromJsonData(const QByteArray &data, const QDateTime &now);

    // Throws WorkspaceFormatError for an instant that cannot be written.
    QJsonObject toJson() const;
    // Pretty-printed, keys of every object in ascending order.
    QByteArray toJsonData() const;

    // The outcomes kept at `location` of the plans that back up to it (active or paused): a
    // plan deleted, or one that no longer backs up there, takes its outcome with it. The document
    // is read and written with only those.
    QHash<QUuid, DestinationOutcome> outcomesOfPlansAt(const RepositoryProfile &location) const;
    void dropOutcomesOfGonePlans();

    bool operator==(const PersistedWorkspaceState &) const = default;
};

} // namespace halvet
