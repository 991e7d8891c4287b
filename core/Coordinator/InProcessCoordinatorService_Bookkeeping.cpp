/*
 * Turns stored records into values that work can run on, and writes the results of that work back.
 * The two resolve functions copy records out under the mutex, then read the credential store after
 * releasing it and build the connections. The record functions load the workspace afresh, look the
 * record up by id and change only what they find, so a record removed during a long run is not
 * brought back. Failed saves reach the caller, except in recordDestinationOutcome and the two
 * learn functions, which swallow them.
 */
#include "Coordinator/InProcessCoordinatorService_Core.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/PlanSnapshotTag.h"
#include "Security/CredentialStoreError.h"
#include "Security/MasterKeyGenerator.h"

// Resolution of stored records into what the engine needs, and the records the repository work
// writes back. Each workspace step is one load-change-save under the lock.

namespace halvet {

namespace {

// The location and its credential item have separate ids. Of the secrets, only the password's
// fingerprint and the S3 access key id go into the record; storeNewLocation puts the secrets
// themselves into the credential store.
RepositoryProfile newLocationRecord(const QString &name, const RepositoryBackend &backend,
                                    const RepositorySecrets &secrets, const QUuid &credentialID)
{
    RepositoryProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.backend = backend;
    profile.credentialID = credentialID;
    profile.keyFingerprint = MasterKeyGenerator::keyFingerprint(secrets.repositoryPassword);
    profile.s3AccessKeyIDHint = secrets.s3AccessKeyID;
    profile.createdAt = QDateTime::currentDateTimeUtc();
    profile.autoBackupOnMount = false;
    profile.autoCheckEnabled = false;
    // Starts as healthy although no check has run. The check time is not set here;
    // recordCheckResult later writes both together.
    profile.lastCheckHealthy = true;
    return profile;
}

} // namespace

void InProcessCoordinatorService::Core::requireReadableWorkspace()
{
    std::lock_guard lock(mutex);
    // The loaded state is dropped on purpose: only the exception of a failing load matters.
    profileStore->load();
}

std::pair<RepositoryProfile, EngineConnection>
InProcessCoordinatorService::Core::resolveRepositoryAndConnection(const QUuid &repositoryID,
                                                                  bool requireCompleteCredentials)
{
    RepositoryProfile found;
    {
        std::lock_guard lock(mutex);
        const PersistedWorkspaceState workspace = profileStore->load();
        const RepositoryProfile *location = coordinator::firstWithID(workspace.repositories, repositoryID);
        if (!location)
            throw CoordinatorError::repositoryNotFound(repositoryID);
        // Copied because the pointer leads into the workspace of this block, which is gone once
        // the lock is released. The keyring call below may wait for an unlock prompt and must not
        // hold up other steps.
        found = *location;
    }

    RepositorySecrets secrets;
    try {
        secrets = credentialStore->loadSecrets(found.credentialID);
    } catch (const CredentialStoreError &error) {
        // A missing item becomes credentialsIncomplete only when complete secrets are required.
        // Without that demand it is still an error, and the store's own exception goes on to the
        // caller.
        if (error.kind() == CredentialStoreError::Kind::itemNotFound && requireCompleteCredentials)
            throw CoordinatorError::credentialsIncomplete(found.id, found.name);
        throw;
    }
    // An item can exist and still lack a value this kind of backend needs, so the backend itself
    // decides.
    if (requireCompleteCredentials && !found.backend.areCredentialsComplete(secrets))
        throw CoordinatorError::credentialsIncomplete(found.id, found.name);
    return {found, storedConnection(found, secrets)};
}

InProcessCoordinatorService::Core::PlanRun InProcessCoordinatorService::Core::resolvePlanAndDestinations(const QUuid &planID)
{
    BackupPlan plan;
    QList<RepositoryProfile> locations;
    QStringList repositoryFolders;
    {
        // The plan, its destinations and the folder list come from one load under one lock, so an
        // edit cannot fall between them.
        std::lock_guard lock(mutex);
        const PersistedWorkspaceState workspace = profileStore->load();
        const BackupPlan *stored = coordinator::firstWithID(workspace.plans, planID);
        if (!stored)
            throw CoordinatorError::planNotFound(planID);
        plan = *stored;
        repositoryFolders = RepositoryProfile::localFolders(workspace.repositories);
        // Keeps the plan's order and drops paused ids as well as ids with no stored location. With
        // destinations A, B, C, where B is paused and C is no longer stored, only A is left. The
        // list may end up empty without an error here.
        for (const QUuid &destinationID : plan.destinationIDs) {
            if (plan.pausedDestinationIDs.contains(destinationID))
                continue;
            if (const RepositoryProfile *profile = coordinator::firstWithID(workspace.repositories, destinationID))
                locations.append(*profile);
        }
    }

    QList<Destination> destinations;
    // Each destination gets its own try block, so one unreadable item does not keep the others
    // from being resolved.
    for (const RepositoryProfile &location : std::as_const(locations)) {
        RepositorySecrets secrets;
        std::exception_ptr secretsFailure;
        try {
            secrets = credentialStore->loadSecrets(location.credentialID);
        } catch (const CredentialStoreError &error) {
            // A missing item shows up as incomplete credentials when the run gets here; any other
            // failure (a locked keyring) fails that destination with its own error.
            if (error.kind() != CredentialStoreError::Kind::itemNotFound)
                secretsFailure = std::current_exception();
        } catch (...) {
            secretsFailure = std::current_exception();
        }
        // Appended even when the secrets could not be read. The connection then carries empty
        // secrets, so secretsFailure has to be looked at before the connection is used.
        destinations.append(Destination{location, storedConnection(location, secrets), secretsFailure});
    }
    return {plan, destinations, repositoryFolders};
}

void InProcessCoordinatorService::Core::recordLatestSnapshots(const QUuid &repositoryID,
                                                              const QList<ResticSnapshot> &newestFirst)
{
    std::lock_guard lock(mutex);
    PersistedWorkspaceState workspace = profileStore->load();
    if (RepositoryProfile *profile = coordinator::firstWithID(workspace.repositories, repositoryID)) {
        // Relies on the list being sorted newest first. An empty list clears the id, and the test
        // also keeps first() from being called on an empty list.
        profile->lastSnapshotID =
            newestFirst.isEmpty() ? std::nullopt : std::optional<QString>(newestFirst.first().id);
        // Replaces the whole map instead of merging into it. With P at s1 and Q at s2 recorded,
        // and a list where only P marks a snapshot, s3, the map ends as P at s3 and Q's entry is
        // gone.
        profile->lastSnapshotIDByPlan = PlanSnapshotTag::newestByPlan(newestFirst);
        profileStore->save(workspace);
    }
}

void InProcessCoordinatorService::Core::recordNewestSnapshot(const QUuid &repositoryID,
                                                             const EngineConnection &connection,
                                                             std::stop_token stopToken)
{
    QList<ResticSnapshot> snapshots;
    try {
        // Runs without the mutex, as an engine call can take long.
        snapshots = engine->listSnapshots(connection, stopToken);
    } catch (...) {
        // A listing that failed or was stopped tells nothing about what is left: the last known
        // snapshots stay recorded.
        return;
    }
    // Stands outside the try block so that a failed save still reaches the caller. The function
    // called takes the mutex itself; since std::mutex is not recursive, it must not be held here.
    recordLatestSnapshots(repositoryID, snapshots);
}

void InProcessCoordinatorService::Core::recordRepositoryBackupCompletion(const QUuid &repositoryID,
                                                                         const QUuid &planID,
                                                                         const std::optional<QString> &snapshotID,
                                                                         const QDateTime &completedAt)
{
    std::lock_guard lock(mutex);
    PersistedWorkspaceState workspace = profileStore->load();
    if (RepositoryProfile *profile = coordinator::firstWithID(workspace.repositories, repositoryID)) {
        profile->lastBackupAt = completedAt;
        // Without a snapshot id only the backup time moves on, and the ids recorded earlier stay.
        // Other plans' entries are untouched in either case.
        if (snapshotID) {
            profile->lastSnapshotID = snapshotID;
            // The backup marked its snapshot as the plan's.
            profile->lastSnapshotIDByPlan.insert(planID, *snapshotID);
        }
    }
    profileStore->save(workspace); // also when the location went meanwhile
}

void InProcessCoordinatorService::Core::recordPlanRunCompletion(const QUuid &planID, const QDateTime &completedAt)
{
    std::lock_guard lock(mutex);
    PersistedWorkspaceState workspace = profileStore->load();
    // A plan that is gone leaves the workspace unchanged, yet the save below still runs and can
    // still report that the store cannot be written.
    if (BackupPlan *plan = coordinator::firstWithID(workspace.plans, planID))
        plan->lastRunAt = completedAt;
    profileStore->save(workspace); // also when the plan went meanwhile
}

void InProcessCoordinatorService::Core::recordCheckResult(const QUuid &repositoryID, bool healthy,
                                                          const QDateTime &checkedAt)
{
    std::lock_guard lock(mutex);
    PersistedWorkspaceState workspace = profileStore->load();
    // A check of a location that has been removed meanwhile is dropped without a save.
    if (RepositoryProfile *profile = coordinator::firstWithID(workspace.repositories, repositoryID)) {
        profile->lastCheckAt = checkedAt;
        profile->lastCheckHealthy = healthy;
        profileStore->save(workspace);
    }
}

void InProcessCoordinatorService::Core::recordDestinationOutcome(const QUuid &repositoryID, const QUuid &planID,
                                                                 const std::optional<DestinationOutcome> &outcome)
{
    try {
        std::lock_guard lock(mutex);
        PersistedWorkspaceState workspace = profileStore->load();
        if (RepositoryProfile *profile = coordinator::firstWithID(workspace.repositories, repositoryID)) {
            // Looked up by iterator so that a plan without an entry becomes nullopt and can be
            // compared directly with the outcome passed in.
            const auto known = profile->lastOutcomeByPlan.constFind(planID);
            const std::optional<DestinationOutcome> was = known == profile->lastOutcomeByPlan.cend()
                ? std::nullopt
                : std::optional<DestinationOutcome>(*known);
            // An unchanged outcome costs no write. Clearing a plan that has no entry also ends
            // here, as nullopt equals nullopt.
            if (was == outcome)
                return;
            if (outcome)
                profile->lastOutcomeByPlan.insert(planID, *outcome);
            else
                profile->lastOutcomeByPlan.remove(planID);
            profileStore->save(workspace);
        }
    } catch (...) {
        // The backup's own records fail the run when they cannot be saved; this one only tells.
    }
}

std::optional<QString> InProcessCoordinatorService::Core::learnRepositoryID(const RepositoryProfile &location,
                                                                          const EngineConnection &connection,
                                                                          std::stop_token stopToken)
{
    // Answers from the caller's copy, with no lock and no engine call, so repeated openings stay
    // cheap once the id is known.
    if (location.resticRepositoryID)
        return location.resticRepositoryID;
    QString id;
    try {
        id = engine->repositoryID(connection, stopToken);
    } catch (...) {
        return std::nullopt;
    }
    try {
        std::lock_guard lock(mutex);
        PersistedWorkspaceState workspace = profileStore->load();
        RepositoryProfile *profile = coordinator::firstWithID(workspace.repositories, location.id);
        // The record is read again because it may have changed during the engine call. If the
        // location moved from address A to B meanwhile, the id belongs to A and must not be
        // written to the record that now names B. An id recorded meanwhile is kept as well.
        if (profile && !profile->resticRepositoryID && profile->backend.hasSameAddressAs(location.backend)) {
            profile->resticRepositoryID = id;
            profileStore->save(workspace);
        }
    } catch (...) {
        // the next opening tries again
    }
    // Returned even when it was not recorded: it is still the id of the repository behind this
    // connection.
    return id;
}

void InProcessCoordinatorService::Core::learnPlansNewestSnapshots(const RepositoryProfile &location,
                                                                  const QList<ResticSnapshot> &newestFirst)
{
    // A first test on the caller's copy, which spares the lock and the load when nothing is
    // missing.
    if (PlanSnapshotTag::unrecorded(location.lastSnapshotIDByPlan, newestFirst).isEmpty())
        return;
    try {
        std::lock_guard lock(mutex);
        PersistedWorkspaceState workspace = profileStore->load();
        RepositoryProfile *profile = coordinator::firstWithID(workspace.repositories, location.id);
        if (!profile || !profile->backend.hasSameAddressAs(location.backend))
            return;
        // Worked out again from the fresh record, because inserting a hash overwrites equal keys.
        // If the caller's copy lacked P and Q but a backup has since recorded P, only Q is missing
        // now and P keeps its newer snapshot.
        const QHash<QUuid, QString> missing = PlanSnapshotTag::unrecorded(profile->lastSnapshotIDByPlan, newestFirst);
        if (missing.isEmpty())
            return;
        profile->lastSnapshotIDByPlan.insert(missing);
        profileStore->save(workspace);
    } catch (...) {
        // the next listing tries again
    }
}

RepositoryProfile
InProcessCoordinatorService::Core::storeNewLocation(const QString &name, const RepositoryBackend &backend,
                                                    const RepositorySecrets &secrets,
                                                    const std::function<void(RepositoryProfile &)> &complete)
{
    // Nothing else knows the new credential id, so the keyring call needs no lock.
    const QUuid credentialID = QUuid::createUuid();
    // Comes before the record, so a stored location never names an item that was not yet saved. It
    // stands outside the try block: when it throws, no record is written and the cleanup below is
    // not run.
    credentialStore->saveSecrets(secrets, credentialID, name);
    try {
        RepositoryProfile profile = newLocationRecord(name, backend, secrets, credentialID);
        // Runs before the mutex is taken. If it throws, the secrets are deleted again just as
        // after a failed save.
        complete(profile);
        std::lock_guard lock(mutex);
        PersistedWorkspaceState workspace = profileStore->load();
        workspace.repositories.append(profile);
        profileStore->save(workspace);
        return profile;
    } catch (...) {
        // Without its record nothing would ever reach or remove the stored key.
        try {
            // The lock was released when the try block was left, so this keyring call does not
            // hold the mutex either.
            credentialStore->deleteSecrets(credentialID);
        } catch (...) {
            // the failed save is what the caller learns; the item is left without a record
        }
        // The inner handler has ended by now, so this rethrows the first exception and not one
        // from the deletion.
        throw;
    }
}

// Does not look for an existing plan with the same id. The lookups here take the first match, so
// the caller must pass an id not yet in use.
void InProcessCoordinatorService::Core::appendPlan(const BackupPlan &plan)
{
    std::lock_guard lock(mutex);
    PersistedWorkspaceState workspace = profileStore->load();
    workspace.plans.append(plan);
    profileStore->save(workspace);
}

} // namespace halvet
