/*
 * Reads and writes the record of one storage location, and tells whether it lies on removable
 * media and whether that volume is present. Reading rethrows errors from the backend object as
 * workspace errors carrying the full key path, and merges an older single outcome with the newer
 * map into one hash keyed by plan. The volume methods all start from removableMediaPath, so remote
 * and fixed local locations count as not external and as available.
 */
#include "RepositoryProfile.h"

#include "Storage/BackendFormatError.h"
#include "Storage/RemovableMedia.h"
#include "Storage/TildeExpansion.h"
#include "WorkspaceFormatError.h"
#include "WorkspaceJsonReader.h"
#include "WorkspaceValueCodec.h"

#include <algorithm>
#include <utility>

namespace halvet {

namespace {

// Both keyNotFound and valueNotFound become missingKey, so the two can no longer be told apart.
// The break for dataCorrupted leads to the final return, which also covers a value outside the
// enum.
WorkspaceFormatError::Kind formatErrorKind(BackendFormatError::Kind kind)
{
    switch (kind) {
    case BackendFormatError::Kind::keyNotFound:
    case BackendFormatError::Kind::valueNotFound:
        return WorkspaceFormatError::Kind::missingKey;
    case BackendFormatError::Kind::typeMismatch:
        return WorkspaceFormatError::Kind::wrongType;
    case BackendFormatError::Kind::dataCorrupted:
        break;
    }
    return WorkspaceFormatError::Kind::invalidValue;
}

// The "~"-expanded path of a local location on removable media; nullopt otherwise.
std::optional<QString> removableMediaPath(const RepositoryBackend &backend)
{
    // A null pointer means that the backend has no local path, so remote locations leave here.
    const QString *path = backend.localPath();
    if (!path)
        return std::nullopt;
    // The tilde is only shorthand for the home folder, so the path is expanded before it is
    // tested.
    const QString expanded = TildeExpansion::expand(*path);
    if (!RemovableMedia::isRemovableMediaPath(expanded))
        return std::nullopt;
    return expanded;
}

} // namespace

// Parameters and members share their names: inside the parentheses the name means the parameter,
// which may have been moved from by the time a body would run. The two per-plan hashes have no
// parameter, so they keep their defaults and must be filled afterwards.
RepositoryProfile::RepositoryProfile(QUuid id, QString name, RepositoryBackend backend, QUuid credentialID,
                                     std::optional<QString> resticRepositoryID, std::optional<QString> keyFingerprint,
                                     std::optional<QString> s3AccessKeyIDHint, QDateTime createdAt,
                                     std::optional<QDateTime> lastBackupAt, std::optional<QString> lastSnapshotID,
                                     bool autoBackupOnMount, bool autoCheckEnabled,
                                     std::optional<QDateTime> lastCheckAt, bool lastCheckHealthy)
    : id(id)
    , name(std::move(name))
    , backend(std::move(backend))
    , credentialID(credentialID)
    , resticRepositoryID(std::move(resticRepositoryID))
    , keyFingerprint(std::move(keyFingerprint))
    , s3AccessKeyIDHint(std::move(s3AccessKeyIDHint))
    , createdAt(std::move(createdAt))
    , lastBackupAt(std::move(lastBackupAt))
    , lastSnapshotID(std::move(lastSnapshotID))
    , autoBackupOnMount(autoBackupOnMount)
    , autoCheckEnabled(autoCheckEnabled)
    , lastCheckAt(std::move(lastCheckAt))
    , lastCheckHealthy(lastCheckHealthy)
{
}

// Returns the paths as stored, without expanding a tilde. Locations without a local path are
// skipped, so an index in the result need not match one in the given list.
QStringList RepositoryProfile::localFolders(const QList<RepositoryProfile> &locations)
{
    QStringList folders;
    for (const RepositoryProfile &location : locations) {
        if (const QString *path = location.backend.localPath())
            folders.append(*path);
    }
    return folders;
}

bool RepositoryProfile::isExternalVolume() const
{
    return removableMediaPath(backend).has_value();
}

bool RepositoryProfile::isVolumeAvailable() const
{
    if (!removableMediaPath(backend))
        return true;
    // The dereference relies on the check above: removableMediaPath gives a value only when
    // localPath is not null.
    return RepositoryBackend::isMountedVolumePresent(*backend.localPath());
}

// Answers the same question through the caller's folder test, which is not called at all for
// locations off removable media.
bool RepositoryProfile::isVolumeAvailable(const std::function<bool(const QString &folder)> &folderExists) const
{
    const std::optional<QString> path = removableMediaPath(backend);
    if (!path)
        return true;
    // One existing candidate folder is enough. If there are no candidates, any_of returns false
    // and the volume counts as absent.
    const QStringList folders = RemovableMedia::candidateVolumeFolders(*path);
    return std::any_of(folders.cbegin(), folders.cend(), folderExists);
}

RepositoryProfile RepositoryProfile::fromJson(const WorkspaceJsonReader &reader)
{
    RepositoryProfile profile;
    profile.id = reader.requiredUuid(QStringLiteral("id"));
    profile.name = reader.requiredString(QStringLiteral("name"));

    const QString backendPath = reader.keyPath(QStringLiteral("backend"));
    const QJsonObject backendObject = reader.requiredObject(QStringLiteral("backend"));
    try {
        profile.backend = RepositoryBackend::fromJson(backendObject);
    } catch (const BackendFormatError &error) {
        // The backend reports a key path relative to its own object, so the outer path is put in
        // front: repositories[0].backend with the inner keys a and b becomes
        // repositories[0].backend.a.b. An empty inner path means the object as a whole, and no dot
        // is added.
        const QString path = error.keyPath().isEmpty() ? backendPath
                                                       : backendPath + QLatin1Char('.') + error.keyPath().join(QLatin1Char('.'));
        throw WorkspaceFormatError(formatErrorKind(error.kind()), path, error.description());
    }

    profile.credentialID = reader.requiredUuid(QStringLiteral("credentialID"));
    profile.resticRepositoryID = reader.optionalString(QStringLiteral("resticRepositoryID"));
    profile.keyFingerprint = reader.optionalString(QStringLiteral("keyFingerprint"));
    profile.s3AccessKeyIDHint = reader.optionalString(QStringLiteral("s3AccessKeyIDHint"));
    profile.createdAt = reader.optionalInstant(QStringLiteral("createdAt")).value_or(reader.now());
    profile.lastBackupAt = reader.optionalInstant(QStringLiteral("lastBackupAt"));
    profile.lastSnapshotID = reader.optionalString(QStringLiteral("lastSnapshotID"));
    if (const std::optional<QJsonObject> byPlan = reader.optionalObject(QStringLiteral("lastSnapshotIDByPlan"))) {
        // The child reader carries the path of the map, so an error in one entry names that entry.
        const WorkspaceJsonReader plans = reader.child(*byPlan, reader.keyPath(QStringLiteral("lastSnapshotIDByPlan")));
        for (auto entry = byPlan->begin(); entry != byPlan->end(); ++entry) {
            const std::optional<QUuid> planID = WorkspaceValueCodec::uuidFromText(entry.key());
            // A key that is no UUID fails the whole document; skipping it would lose the entry
            // without notice at the next save.
            if (!planID)
                throw WorkspaceFormatError(WorkspaceFormatError::Kind::invalidValue, plans.keyPath(entry.key()),
                                           QStringLiteral("\"%1\" is not a UUID").arg(entry.key()));
            profile.lastSnapshotIDByPlan.insert(*planID, plans.requiredString(entry.key()));
        }
    }
    profile.autoBackupOnMount = reader.optionalBool(QStringLiteral("autoBackupOnMount")).value_or(false);
    profile.autoCheckEnabled = reader.optionalBool(QStringLiteral("autoCheckEnabled")).value_or(false);
    profile.lastCheckAt = reader.optionalInstant(QStringLiteral("lastCheckAt"));
    // Without the key a location counts as healthy, so a missing result does not show up as a
    // failed check.
    profile.lastCheckHealthy = reader.optionalBool(QStringLiteral("lastCheckHealthy")).value_or(true);
    // Files of before each plan's outcome was kept hold the location's last one, that of its plan.
    if (const std::optional<QJsonObject> outcome = reader.optionalObject(QStringLiteral("lastOutcome"))) {
        const DestinationOutcome last
            = DestinationOutcome::fromJson(reader.child(*outcome, reader.keyPath(QStringLiteral("lastOutcome"))));
        profile.lastOutcomeByPlan.insert(last.planID, last);
    }
    // Read after the single outcome on purpose: insert replaces an existing entry, so when both
    // hold an outcome of the same plan, the one from the map wins.
    if (const std::optional<QJsonObject> byPlan = reader.optionalObject(QStringLiteral("lastOutcomeByPlan"))) {
        const WorkspaceJsonReader plans = reader.child(*byPlan, reader.keyPath(QStringLiteral("lastOutcomeByPlan")));
        for (auto entry = byPlan->begin(); entry != byPlan->end(); ++entry) {
            DestinationOutcome outcome
                = DestinationOutcome::fromJson(plans.child(plans.requiredObject(entry.key()), plans.keyPath(entry.key())));
            // The plan is named twice, by the key and inside the outcome, and both must agree. A
            // key that is no UUID gives nullopt, which differs from every plan ID and therefore
            // fails here too.
            if (WorkspaceValueCodec::uuidFromText(entry.key()) != outcome.planID)
                throw WorkspaceFormatError(WorkspaceFormatError::Kind::invalidValue, plans.keyPath(entry.key()),
                                           QStringLiteral("the outcome is of another plan"));
            profile.lastOutcomeByPlan.insert(outcome.planID, outcome);
        }
    }
    return profile;
}

// The path does not end up in the output; it only lets an encoding error name the place, such as
// repositories[2].createdAt.
QJsonObject RepositoryProfile::toJson(const QString &path) const
{
    const auto keyPath = [&path](const char *key) { return path + QLatin1Char('.') + QLatin1String(key); };
    QJsonObject object{
        {QStringLiteral("id"), WorkspaceValueCodec::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("backend"), backend.toJson()},
        {QStringLiteral("credentialID"), WorkspaceValueCodec::uuidText(credentialID)},
        {QStringLiteral("createdAt"), WorkspaceValueCodec::encodeInstant(createdAt, keyPath("createdAt"))},
        {QStringLiteral("autoBackupOnMount"), autoBackupOnMount},
        {QStringLiteral("autoCheckEnabled"), autoCheckEnabled},
        {QStringLiteral("lastCheckHealthy"), lastCheckHealthy},
    };
    // An absent value leaves its key out instead of writing null, and fromJson reads the missing
    // key back as nullopt.
    const auto insertText = [&object](const char *key, const std::optional<QString> &value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    const auto insertInstant = [&object, &keyPath](const char *key, const std::optional<QDateTime> &value) {
        if (value)
            object.insert(QLatin1String(key), WorkspaceValueCodec::encodeInstant(*value, keyPath(key)));
    };
    insertText("resticRepositoryID", resticRepositoryID);
    insertText("keyFingerprint", keyFingerprint);
    insertText("s3AccessKeyIDHint", s3AccessKeyIDHint);
    insertInstant("lastBackupAt", lastBackupAt);
    insertText("lastSnapshotID", lastSnapshotID);
    // An empty hash writes no key, which reads back as an empty hash.
    if (!lastSnapshotIDByPlan.isEmpty()) {
        QJsonObject byPlan;
        for (auto entry = lastSnapshotIDByPlan.begin(); entry != lastSnapshotIDByPlan.end(); ++entry)
            byPlan.insert(WorkspaceValueCodec::uuidText(entry.key()), entry.value());
        object.insert(QStringLiteral("lastSnapshotIDByPlan"), byPlan);
    }
    insertInstant("lastCheckAt", lastCheckAt);
    // Only the map is written. An outcome read from the older lastOutcome key is in this hash as
    // well, so it moves to the new form with the next save.
    if (!lastOutcomeByPlan.isEmpty()) {
        QJsonObject byPlan;
        for (auto entry = lastOutcomeByPlan.begin(); entry != lastOutcomeByPlan.end(); ++entry) {
            // The key comes from the hash, not from the outcome. Code that fills the hash must use
            // the outcome's own planID, otherwise fromJson rejects the written document.
            const QString key = WorkspaceValueCodec::uuidText(entry.key());
            byPlan.insert(key, entry.value().toJson(keyPath("lastOutcomeByPlan") + QLatin1Char('.') + key));
        }
        object.insert(QStringLiteral("lastOutcomeByPlan"), byPlan);
    }
    return object;
}

} // namespace halvet
