/*
 * Adds, imports and removes storage locations, and holds the checks that the location edit shares.
 * Creating and importing run the same course: check the input, write the entered SSH host keys to
 * a file, let restic work on the repository, store the record, and only then keep the key file.
 * The two wizard calls build on these and append a first plan. Removal goes the other way: it
 * saves the workspace without the location first, then clears up the key file and the keyring
 * item. The workspace mutex guards loading and saving the profile store, while locationChangeMutex
 * keeps a removal and an edit apart.
 */
#include "Coordinator/CoordinatorOperationLog.h"
#include "Coordinator/InProcessCoordinatorService_Core.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngine.h"
#include "Persistence/SameRepositoryPlace.h"
#include "Storage/SSHKnownHostsFile.h"

// Storage locations: creating and importing them (with a first plan for the wizard), the checks of
// what the user entered, and removing them with the plans they leave without a destination.

namespace halvet {

namespace {

// Builds the plan in memory only; the callers store it with appendPlan. The location must already
// have its final id, because the plan refers to its destination by that id. The name derives from
// the location's, so a location "NAS" gives "NAS Plan".
BackupPlan firstPlanFor(const RepositoryProfile &location, const QStringList &sourcePaths)
{
    BackupPlan plan;
    plan.id = QUuid::createUuid();
    plan.name = location.name + QStringLiteral(" Plan");
    plan.destinationIDs = {location.id};
    plan.pausedDestinationIDs = {};
    plan.isEnabled = true;
    plan.sourcePaths = sourcePaths;
    plan.useDeveloperExcludes = true;
    plan.excludeCloudFiles = true;
    plan.excludeCaches = true;
    plan.maxFileSizeGB = 5;
    plan.customExcludes = {};
    plan.tags = {QStringLiteral("halvet")};
    plan.schedule = PlanSchedule::daily22;
    plan.wakeCatchUp = true;
    plan.guards = PlanSystemGuards{true, true, true};
    plan.retentionPreset = RetentionPreset::keepAll;
    plan.createdAt = QDateTime::currentDateTimeUtc();
    plan.lastRunAt = std::nullopt;
    return plan;
}

// Finds the plans that would have nowhere to back up to without this location. A plan with
// destinations [A] counts for A; one with [A, B] does not, nor does a draft with none. Paused
// destinations are not looked at. It takes no lock itself, so the caller passes a workspace it
// loaded under the mutex.
QList<BackupPlan> plansWithSoleDestination(const PersistedWorkspaceState &workspace, const QUuid &repositoryID)
{
    QList<BackupPlan> plans;
    for (const BackupPlan &plan : workspace.plans) {
        if (plan.destinationIDs.size() == 1 && plan.destinationIDs.first() == repositoryID)
            plans.append(plan);
    }
    return plans;
}

} // namespace

// Turns host keys entered with the backend into a known hosts file and makes backend() refer to
// that file. A backend that is not SFTP, or carries no keys, passes through unchanged and nothing
// is written.
InProcessCoordinatorService::Core::PinnedBackend::PinnedBackend(const QString &knownHostsFolder,
                                                                 const RepositoryBackend &backend)
    : m_folder(knownHostsFolder)
    , m_backend(backend)
{
    const SFTPBackendConfig *sftp = backend.sftpConfig();
    if (!sftp || sftp->pinnedHostKeys.isEmpty())
        return;
    SFTPBackendConfig pinned = *sftp;
    // The fresh UUID gives each attempt its own file, so an edit never overwrites the one its
    // stored record still points to, and a failed edit leaves the old file in use.
    m_written = SSHKnownHostsFile::write(m_folder, QUuid::createUuid().toString(QUuid::WithoutBraces), pinned.host,
                                         pinned.port, pinned.pinnedHostKeys);
    pinned.knownHostsFilePath = m_written;
    // The keys now live in the file. Cleared here, they are not stored in the record as well, and
    // a later pass over the stored backend does not write them out again.
    pinned.pinnedHostKeys.clear();
    m_backend = RepositoryBackend::sftp(pinned);
}

// Takes the written file away when the work ends early, for example when restic fails or the save
// throws. Callers therefore call keep() only after the record naming the file is stored; before
// that, a failure would leave a file no record refers to.
InProcessCoordinatorService::Core::PinnedBackend::~PinnedBackend()
{
    if (m_written)
        SSHKnownHostsFile::removeIfInside(m_folder, *m_written);
}

// Returns the backend's known hosts file only when it lies inside the folder managed here. A path
// elsewhere gives nullopt, so callers that clean up after a location leave a file they did not
// create alone.
std::optional<QString> InProcessCoordinatorService::Core::ownKnownHostsFile(const RepositoryBackend &backend) const
{
    const SFTPBackendConfig *sftp = backend.sftpConfig();
    if (!sftp || !sftp->knownHostsFilePath || !SSHKnownHostsFile::isInside(knownHostsFolder, *sftp->knownHostsFilePath))
        return std::nullopt;
    return sftp->knownHostsFilePath;
}

// Refuses a key such as "abc " rather than trimming it silently, since the trimmed text would be a
// different password. An empty key passes, which the location edit relies on to mean "keep the
// stored one".
void InProcessCoordinatorService::Core::checkEnteredKey(const QString &repositoryPassword)
{
    if (repositoryPassword != repositoryPassword.trimmed())
        throw CoordinatorError::keyWithSurroundingWhitespace();
}

void InProcessCoordinatorService::Core::checkEnteredBackend(const RepositoryBackend &backend)
{
    // A blank path would become a folder of spaces in the working folder, or fail deep in the file
    // system.
    if (const QString *path = backend.localPath(); path && coordinator::isBlank(*path))
        throw CoordinatorError::emptyLocationPath();
    // What the engine refuses before it starts restic, refused before anything is stored too: a
    // host or login name ssh would take for an option would make the workspace file unreadable.
    if (const SFTPBackendConfig *sftp = backend.sftpConfig())
        sftp->validate();
}

// Throws when a stored location already reaches the given place. An edit passes its own id as the
// exception, or it would collide with itself; an import passes nullopt, which equals no id, so
// every record is compared.
void InProcessCoordinatorService::Core::refuseAnotherRecordsPlace(const RepositoryProfile &place,
                                                                  const std::optional<QUuid> &except)
{
    QList<RepositoryProfile> stored;
    {
        std::lock_guard lock(mutex);
        stored = profileStore->load().repositories;
    }
    // The kernel is asked outside the lock.
    for (const RepositoryProfile &record : std::as_const(stored)) {
        // When the comparison cannot tell whether two places are the same, it counts as different
        // and the location is let through.
        if (except != record.id && SameRepositoryPlace::of(record, place).value_or(false))
            throw CoordinatorError::locationAlreadyExists(record.id, record.name);
    }
}

RepositoryProfile InProcessCoordinatorService::createStorageLocation(const QString &name,
                                                                     const RepositoryBackend &backend,
                                                                     const RepositorySecrets &secrets,
                                                                     std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("createStorageLocation", name, stopToken);
    Core::checkEnteredBackend(backend);
    Core::checkEnteredKey(secrets.repositoryPassword);
    // A repository the workspace could not record would be made for nothing.
    m_core->requireReadableWorkspace();
    // The host keys the user saw are in effect from the first connection on.
    Core::PinnedBackend pinned(m_core->knownHostsFolder, backend);
    // The lambda limits the read count to the restic call, so it is released before the record is
    // stored.
    const ResticInitResult initialized = [&] {
        Core::ReadCount read(m_core->repoGates); // restic uses the shared cache
        return m_core->engine->initRepository(m_core->connectionFor(pinned.backend(), secrets), stopToken);
    }();
    RepositoryProfile profile = m_core->storeNewLocation(name, pinned.backend(), secrets, [&](RepositoryProfile &record) {
        record.resticRepositoryID = initialized.id;
    });
    pinned.keep();
    return profile;
}

// Opens an existing repository and records it without initializing anything. The connection is
// verified and the id read before the duplicate check, because the same repository can be reached
// by different addresses and the id can show it. Nothing is stored until that check has passed.
std::pair<RepositoryProfile, QList<ResticSnapshot>>
InProcessCoordinatorService::importStorageLocation(const QString &name, const RepositoryBackend &backend,
                                                   const RepositorySecrets &secrets, std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("importStorageLocation", name, stopToken);
    Core::checkEnteredBackend(backend);
    Core::checkEnteredKey(secrets.repositoryPassword);
    m_core->requireReadableWorkspace();
    Core::PinnedBackend pinned(m_core->knownHostsFolder, backend);
    const QList<ResticSnapshot> snapshots = verifyConnection(pinned.backend(), secrets, stopToken);
    const QString repositoryID = [&] {
        Core::ReadCount read(m_core->repoGates);
        return m_core->engine->repositoryID(m_core->connectionFor(pinned.backend(), secrets), stopToken);
    }();
    // A location that reaches the same repository is that location already.
    m_core->refuseAnotherRecordsPlace(SameRepositoryPlace::candidate(backend, repositoryID), std::nullopt);
    const RepositoryProfile profile =
        m_core->storeNewLocation(name, pinned.backend(), secrets, [&](RepositoryProfile &record) {
            record.resticRepositoryID = repositoryID;
            // An empty repository leaves the backup fields as they are. Otherwise the first
            // snapshot supplies the last backup, which relies on the list starting with the
            // newest.
            if (!snapshots.isEmpty()) {
                record.lastBackupAt = snapshots.first().time;
                record.lastSnapshotID = snapshots.first().id;
                record.lastSnapshotIDByPlan = PlanSnapshotTag::newestByPlan(snapshots);
            }
        });
    pinned.keep();
    return {profile, snapshots};
}

std::pair<RepositoryProfile, BackupPlan>
InProcessCoordinatorService::createAndInitializeRepository(const QString &name, const RepositoryBackend &backend,
                                                           const RepositorySecrets &secrets,
                                                           const QStringList &initialSourcePaths,
                                                           std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("createAndInitializeRepository", name, stopToken);
    const RepositoryProfile location = createStorageLocation(name, backend, secrets, stopToken);
    // The plan comes second because it needs the stored location's id. If appending it throws, the
    // location has been stored already.
    const BackupPlan plan = firstPlanFor(location, initialSourcePaths);
    m_core->appendPlan(plan);
    return {location, plan};
}

std::tuple<RepositoryProfile, BackupPlan, QList<ResticSnapshot>>
InProcessCoordinatorService::importExistingRepository(const QString &name, const RepositoryBackend &backend,
                                                      const RepositorySecrets &secrets,
                                                      const QStringList &initialSourcePaths,
                                                      std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("importExistingRepository", name, stopToken);
    const auto [location, snapshots] = importStorageLocation(name, backend, secrets, stopToken);
    QStringList sources = initialSourcePaths;
    // Paths chosen by the user win; only without them does the plan take over those of the first
    // snapshot. With neither, the plan starts with no source paths.
    if (sources.isEmpty() && !snapshots.isEmpty())
        sources = snapshots.first().paths;
    const BackupPlan plan = firstPlanFor(location, sources);
    m_core->appendPlan(plan);
    return {location, plan, snapshots};
}

// Lets a caller ask beforehand which plans stand in the way. The answer may be out of date once
// the lock is released, so deleteRepository checks again under its own lock.
QList<BackupPlan> InProcessCoordinatorService::checkPlansWithSoleDestination(const QUuid &repositoryID)
{
    std::lock_guard lock(m_core->mutex);
    return plansWithSoleDestination(m_core->profileStore->load(), repositoryID);
}

PersistedWorkspaceState InProcessCoordinatorService::deleteRepository(const QUuid &id)
{
    const CoordinatorOperationLog operationLog("deleteRepository", id);
    // Taken before the workspace mutex, in the same order as in updateRepository; the reverse
    // order in one of them could deadlock. It is held to the end, so no edit can touch the keyring
    // item between the save and its deletion.
    std::lock_guard change(m_core->locationChangeMutex);
    std::optional<QUuid> credentialID;
    std::optional<QString> knownHostsFile;
    PersistedWorkspaceState workspace;
    {
        std::lock_guard lock(m_core->mutex);
        workspace = m_core->profileStore->load();

        // Dependent plans block the removal only while another location remains that they could be
        // moved to. The last location can be removed, and its plans then go with it below.
        if (workspace.repositories.size() >= 2) {
            const QList<BackupPlan> dependents = plansWithSoleDestination(workspace, id);
            if (!dependents.isEmpty()) {
                QStringList names;
                for (const BackupPlan &plan : dependents)
                    names.append(plan.name);
                throw CoordinatorError::repositoryIsSoleDestination(names);
            }
        }

        // Both values are copied out now, because the removal below invalidates the pointer into
        // the list. An unknown id leaves them empty, and the cleanup is skipped.
        if (const RepositoryProfile *profile = coordinator::firstWithID(std::as_const(workspace.repositories), id)) {
            credentialID = profile->credentialID;
            knownHostsFile = m_core->ownKnownHostsFile(profile->backend);
        }

        workspace.repositories.removeIf([&](const RepositoryProfile &profile) { return profile.id == id; });
        // Only the plans this removal leaves without any destination go with it; a plan that had
        // no destination before is the user's draft and stays.
        QList<BackupPlan> keptPlans;
        for (BackupPlan plan : std::as_const(workspace.plans)) {
            const bool usedIt = plan.destinationIDs.contains(id);
            plan.destinationIDs.removeAll(id);
            plan.pausedDestinationIDs.removeAll(id);
            // Removing the last location A drops a plan with [A], keeps one with [A, B] as [B],
            // and keeps a draft that had none.
            if (!(usedIt && plan.destinationIDs.isEmpty()))
                keptPlans.append(plan);
        }
        workspace.plans = keptPlans;

        // Save first: a failed save must leave the location usable, its key included.
        m_core->profileStore->save(workspace);
    }
    // From here on the removal is saved. The mutex is already released, so a keyring waiting for
    // an unlock prompt does not hold up other users of the workspace.
    if (knownHostsFile)
        SSHKnownHostsFile::removeIfInside(m_core->knownHostsFolder, *knownHostsFile);
    if (credentialID) {
        try {
            m_core->credentialStore->deleteSecrets(*credentialID);
        } catch (...) {
            // An orphaned keyring item does no harm; reporting it would make a completed removal
            // look failed.
        }
    }
    return workspace;
}

} // namespace halvet
