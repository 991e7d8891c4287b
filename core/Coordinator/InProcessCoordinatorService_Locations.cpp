#include "Coordinator/CoordinatorOperationLog.h"
#include "Coordinator/InProcessCoordinatorService_Core.h"
#include "Coordinator/BackupRunOptions.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngine.h"
#include "Persistence/SameRepositoryPlace.h"
#include "Security/CredentialStoreError.h"
#include "Security/MasterKeyGenerator.h"
#include "Storage/RemovableMedia.h"
#include "Storage/SSHKnownHostsFile.h"
#include "Storage/TildeExpansion.h"

// Storage locations and backup plans: creating, importing, changing and removing them, and the
// connection tests the screens run before a location is stored.

namespace halvet {

namespace {

bool isS3Location(const RepositoryBackend &backend)
{
    const S3BackendConfig *config = backend.s3Config();
    return config && config->preset != StorageProviderPreset::local && config->preset != StorageProviderPreset::sftp;
}

bool isPasswordSFTPLocation(const RepositoryBackend &backend)
{
    const SFTPBackendConfig *config = backend.sftpConfig();
    return config && config->authMethod == SFTPAuthMethod::password;
}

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

InProcessCoordinatorService::Core::PinnedBackend::PinnedBackend(const QString &knownHostsFolder,
                                                                 const RepositoryBackend &backend)
    : m_folder(knownHostsFolder)
    , m_backend(backend)
{
    const SFTPBackendConfig *sftp = backend.sftpConfig();
    if (!sftp || sftp->pinnedHostKeys.isEmpty())
        return;
    SFTPBackendConfig pinned = *sftp;
    m_written = SSHKnownHostsFile::write(m_folder, QUuid::createUuid().toString(QUuid::WithoutBraces), pinned.host,
                                         pinned.port, pinned.pinnedHostKeys);
    pinned.knownHostsFilePath = m_written;
    pinned.pinnedHostKeys.clear();
    m_backend = RepositoryBackend::sftp(pinned);
}

InProcessCoordinatorService::Core::PinnedBackend::~PinnedBackend()
{
    if (m_written)
        SSHKnownHostsFile::removeIfInside(m_folder, *m_written);
}

std::optional<QString> InProcessCoordinatorService::Core::ownKnownHostsFile(const RepositoryBackend &backend) const
{
    const SFTPBackendConfig *sftp = backend.sftpConfig();
    if (!sftp || !sftp->knownHostsFilePath || !SSHKnownHostsFile::isInside(knownHostsFolder, *sftp->knownHostsFilePath))
        return std::nullopt;
    return sftp->knownHostsFilePath;
}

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
    if (sources.isEmpty() && !snapshots.isEmpty())
        sources = snapshots.first().paths;
    const BackupPlan plan = firstPlanFor(location, sources);
    m_core->appendPlan(plan);
    return {location, plan, snapshots};
}

PersistedWorkspaceState InProcessCoordinatorService::updateRepository(
    const QUuid &id, const QString &name, const RepositoryBackend &backend,
    const std::optional<RepositorySecrets> &updatedSecrets, bool autoBackupOnMount, bool autoCheckEnabled)
{
    const CoordinatorOperationLog operationLog("updateRepository", id);
    Core::checkEnteredBackend(backend);
    if (updatedSecrets)
        Core::checkEnteredKey(updatedSecrets->repositoryPassword); // an empty one keeps the stored key
    // The keyring item and the record change as one: no other change of a stored location's
    // secrets comes in between. The workspace lock is taken only to read and to save the record;
    // the keyring may keep its caller waiting for an unlock prompt.
    std::lock_guard change(m_core->locationChangeMutex);
    RepositoryProfile stored;
    {
        std::lock_guard lock(m_core->mutex);
        const PersistedWorkspaceState workspace = m_core->profileStore->load();
        const RepositoryProfile *location = coordinator::firstWithID(workspace.repositories, id);
        if (!location)
            throw CoordinatorError::repositoryNotFound(id);
        stored = *location;
    }

    std::optional<QString> fingerprint = stored.keyFingerprint;
    std::optional<QString> hint = stored.s3AccessKeyIDHint;
    const bool s3 = isS3Location(backend);
    const bool sftpPassword = isPasswordSFTPLocation(backend);

    // What the keyring item held before this operation changed it (nullopt: there was none), so
    // that a failed save of the record can give it back.
    bool keyringChanged = false;
    std::optional<RepositorySecrets> previousSecrets;
    // The item as this operation leaves it (nullopt: unchanged).
    std::optional<RepositorySecrets> changedSecrets;

    if (updatedSecrets) {
        RepositorySecrets merged;
        try {
            merged = m_core->credentialStore->loadSecrets(stored.credentialID);
            previousSecrets = merged;
        } catch (const CredentialStoreError &error) {
            // Only a missing item may be replaced from the form. Any other failure (a locked
            // keyring, unreadable data) must not let an empty "keep current key" field overwrite
            // the stored key.
            if (error.kind() != CredentialStoreError::Kind::itemNotFound)
                throw;
            merged = RepositorySecrets{updatedSecrets->repositoryPassword, {}, {}, {}, {}};
        }

        if (!updatedSecrets->repositoryPassword.isEmpty()) {
            merged.repositoryPassword = updatedSecrets->repositoryPassword;
            fingerprint = MasterKeyGenerator::keyFingerprint(updatedSecrets->repositoryPassword);
        }
        if (s3) {
            if (updatedSecrets->s3AccessKeyID && !updatedSecrets->s3AccessKeyID->isEmpty()) {
                merged.s3AccessKeyID = updatedSecrets->s3AccessKeyID;
                hint = updatedSecrets->s3AccessKeyID;
            }
            if (updatedSecrets->s3SecretAccessKey && !updatedSecrets->s3SecretAccessKey->isEmpty())
                merged.s3SecretAccessKey = updatedSecrets->s3SecretAccessKey;
            if (updatedSecrets->s3SessionToken) {
                if (updatedSecrets->s3SessionToken->isEmpty())
                    merged.s3SessionToken.reset();
                else
                    merged.s3SessionToken = updatedSecrets->s3SessionToken;
            }
            merged.sftpPassword.reset();
        } else {
            merged.s3AccessKeyID.reset();
            merged.s3SecretAccessKey.reset();
            merged.s3SessionToken.reset();
            hint.reset();
            if (sftpPassword) {
                if (updatedSecrets->sftpPassword && !updatedSecrets->sftpPassword->isEmpty())
                    merged.sftpPassword = updatedSecrets->sftpPassword;
            } else {
                merged.sftpPassword.reset();
            }
        }
        changedSecrets = merged;
    } else {
        std::optional<RepositorySecrets> current;
        try {
            current = m_core->credentialStore->loadSecrets(stored.credentialID);
        } catch (...) {
            current.reset(); // nothing to clean up that can be read; the item stays as it is
        }
        if (current) {
            previousSecrets = current;
            bool removed = false;
            if (!s3 && (current->s3AccessKeyID || current->s3SecretAccessKey || current->s3SessionToken)) {
                current->s3AccessKeyID.reset();
                current->s3SecretAccessKey.reset();
                current->s3SessionToken.reset();
                hint.reset();
                removed = true;
            }
            if (!sftpPassword && current->sftpPassword) {
                current->sftpPassword.reset();
                removed = true;
            }
            if (removed)
                changedSecrets = current;
        }
    }

    // Newly seen host keys replace the location's pinned ones once the record is saved.
    Core::PinnedBackend pinned(m_core->knownHostsFolder, backend);
    // A new address is refused when another location reaches it already, as an import would be:
    // the same folder, or the same repository (restic is asked for its id with the secrets in
    // effect after the save; one that cannot be read there leaves the address to tell).
    const bool moved = !stored.backend.hasSameAddressAs(backend);
    std::optional<QString> movedToID;
    if (moved) {
        const std::optional<RepositorySecrets> effective = changedSecrets ? changedSecrets : previousSecrets;
        if (effective && !effective->repositoryPassword.isEmpty()) {
            try {
                Core::ReadCount read(m_core->repoGates); // restic uses the shared cache
                movedToID = m_core->engine->repositoryID(m_core->connectionFor(pinned.backend(), *effective));
            } catch (...) {
                movedToID.reset();
            }
        }
        m_core->refuseAnotherRecordsPlace(SameRepositoryPlace::candidate(backend, movedToID), id);
    }

    if (changedSecrets) {
        m_core->credentialStore->saveSecrets(*changedSecrets, stored.credentialID, name);
        keyringChanged = true;
    }

    try {
        std::lock_guard lock(m_core->mutex);
        PersistedWorkspaceState workspace = m_core->profileStore->load();
        RepositoryProfile *location = coordinator::firstWithID(workspace.repositories, id);
        if (!location)
            throw CoordinatorError::repositoryNotFound(id);
        const std::optional<QString> previousKnownHosts = m_core->ownKnownHostsFile(location->backend);
        location->name = name;
        location->backend = pinned.backend();
        // Another address is another repository: nothing known of the old one stays (its
        // identity, last snapshot and backup, last check and its verdict, the plans' outcomes of
        // their backups there); the new one's identity, when restic told it.
        if (moved) {
            location->resticRepositoryID = movedToID;
            location->lastOutcomeByPlan.clear();
            location->lastSnapshotID.reset();
            location->lastSnapshotIDByPlan.clear();
            location->lastBackupAt.reset();
            location->lastCheckAt.reset();
            location->lastCheckHealthy = true;
        }
        location->keyFingerprint = fingerprint;
        location->s3AccessKeyIDHint = hint;
        location->autoBackupOnMount = autoBackupOnMount;
        location->autoCheckEnabled = autoCheckEnabled;
        m_core->profileStore->save(workspace);
        pinned.keep();
        if (previousKnownHosts && previousKnownHosts != m_core->ownKnownHostsFile(location->backend))
            SSHKnownHostsFile::removeIfInside(m_core->knownHostsFolder, *previousKnownHosts);
        return workspace;
    } catch (...) {
        // The record is unchanged, so its keyring item must be too: the edited secrets would
        // otherwise open (or fail to open) the old place.
        if (keyringChanged) {
            try {
                if (previousSecrets)
                    m_core->credentialStore->saveSecrets(*previousSecrets, stored.credentialID, stored.name);
                else
                    m_core->credentialStore->deleteSecrets(stored.credentialID);
            } catch (...) {
                // the failed save is what the caller learns; the item keeps the edited secrets
            }
        }
        throw;
    }
}

PersistedWorkspaceState InProcessCoordinatorService::saveBackupPlan(const BackupPlan &plan)
{
    const CoordinatorOperationLog operationLog("saveBackupPlan", plan.id);
    // A plan whose every backup restic would refuse is not stored. Where its links lead is read
    // outside the lock.
    QStringList repositoryFolders;
    {
        std::lock_guard lock(m_core->mutex);
        repositoryFolders = RepositoryProfile::localFolders(m_core->profileStore->load().repositories);
    }
    coordinator::requireRulesResticTakes(plan, BackupRunOptions::sourcesOf(plan), repositoryFolders);
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();

    // A paused entry means something only for one of the plan's own destinations; entries for
    // locations the plan no longer uses are dropped, the others keep their order.
    BackupPlan cleaned = plan;
    cleaned.pausedDestinationIDs.clear();
    for (const QUuid &paused : plan.pausedDestinationIDs) {
        if (plan.destinationIDs.contains(paused))
            cleaned.pausedDestinationIDs.append(paused);
    }

    if (BackupPlan *stored = coordinator::firstWithID(workspace.plans, cleaned.id)) {
        // The caller's copy of the plan may predate its last run: the newer time of the two stays.
        if (stored->lastRunAt && (!cleaned.lastRunAt || *cleaned.lastRunAt < *stored->lastRunAt))
            cleaned.lastRunAt = stored->lastRunAt;
        *stored = cleaned;
    } else
        workspace.plans.append(cleaned);
    m_core->profileStore->save(workspace);
    return workspace;
}

PersistedWorkspaceState InProcessCoordinatorService::setWorkspaceSwitch(WorkspaceSwitch which, const QUuid &recordID,
                                                                         bool on)
{
    const CoordinatorOperationLog operationLog("setWorkspaceSwitch", recordID);
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();
    if (which == WorkspaceSwitch::planEnabled) {
        BackupPlan *plan = coordinator::firstWithID(workspace.plans, recordID);
        if (!plan)
            throw CoordinatorError::planNotFound(recordID);
        plan->isEnabled = on;
    } else {
        RepositoryProfile *location = coordinator::firstWithID(workspace.repositories, recordID);
        if (!location)
            throw CoordinatorError::repositoryNotFound(recordID);
        if (which == WorkspaceSwitch::autoBackupOnMount)
            location->autoBackupOnMount = on;
        else
            location->autoCheckEnabled = on;
    }
    m_core->profileStore->save(workspace);
    return workspace;
}

PersistedWorkspaceState InProcessCoordinatorService::deleteBackupPlan(const QUuid &id)
{
    const CoordinatorOperationLog operationLog("deleteBackupPlan", id);
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();
    workspace.plans.removeIf([&](const BackupPlan &plan) { return plan.id == id; });
    m_core->profileStore->save(workspace);
    return workspace;
}

QList<BackupPlan> InProcessCoordinatorService::checkPlansWithSoleDestination(const QUuid &repositoryID)
{
    std::lock_guard lock(m_core->mutex);
    return plansWithSoleDestination(m_core->profileStore->load(), repositoryID);
}

PersistedWorkspaceState InProcessCoordinatorService::deleteRepository(const QUuid &id)
{
    const CoordinatorOperationLog operationLog("deleteRepository", id);
    std::lock_guard change(m_core->locationChangeMutex);
    std::optional<QUuid> credentialID;
    std::optional<QString> knownHostsFile;
    PersistedWorkspaceState workspace;
    {
        std::lock_guard lock(m_core->mutex);
        workspace = m_core->profileStore->load();

        if (workspace.repositories.size() >= 2) {
            const QList<BackupPlan> dependents = plansWithSoleDestination(workspace, id);
            if (!dependents.isEmpty()) {
                QStringList names;
                for (const BackupPlan &plan : dependents)
                    names.append(plan.name);
                throw CoordinatorError::repositoryIsSoleDestination(names);
            }
        }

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
            if (!(usedIt && plan.destinationIDs.isEmpty()))
                keptPlans.append(plan);
        }
        workspace.plans = keptPlans;

        // Save first: a failed save must leave the location usable, its key included.
        m_core->profileStore->save(workspace);
    }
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

// -- Connection verification and probing ---------------------------------------------------------

QList<ResticSnapshot> InProcessCoordinatorService::verifyConnection(const RepositoryBackend &backend,
                                                                    const RepositorySecrets &secrets,
                                                                    std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("verifyConnection", QString(), stopToken);
    Core::checkEnteredBackend(backend);
    // Host keys seen in the form's probe but not stored yet are pinned for this connection only.
    const Core::PinnedBackend pinned(m_core->knownHostsFolder, backend);
    Core::ReadCount read(m_core->repoGates); // restic uses the shared cache
    return m_core->engine->verifyConnection(m_core->connectionFor(pinned.backend(), secrets), stopToken);
}

ConnectionProbeResult InProcessCoordinatorService::probeConnection(const RepositoryBackend &backend,
                                                                   const RepositorySecrets &secrets,
                                                                   std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("probeConnection", QString(), stopToken);
    Core::checkEnteredBackend(backend);
    if (const QString *path = backend.localPath()) {
        const QString expanded = TildeExpansion::expand(*path);
        if (RemovableMedia::isRemovableMediaPath(expanded) && !RepositoryBackend::isMountedVolumePresent(expanded))
            throw ResticEngineError::repositoryNotFound(expanded);
        if (!coordinator::somethingExistsAt(coordinator::joinPath(expanded, QStringLiteral("config"))))
            return ConnectionProbeResult::emptyLocationReadyToInitialize();
    }
    try {
        const QList<ResticSnapshot> snapshots = verifyConnection(backend, secrets, stopToken);
        return ConnectionProbeResult::existingRepositoryUnlocked(snapshots.size());
    } catch (const ResticEngineError &error) {
        if (error.kind() == ResticEngineError::Kind::repositoryNotFound)
            return bucketMissingWithRegion(backend, secrets, stopToken)
                .value_or(ConnectionProbeResult::emptyLocationReadyToInitialize());
        if (error.kind() == ResticEngineError::Kind::wrongPassword)
            return ConnectionProbeResult::existingRepositoryRequiresKey();
        if (error.kind() == ResticEngineError::Kind::bucketNotFound)
            return ConnectionProbeResult::bucketMissing(error.message());
        throw;
    }
}

std::optional<ConnectionProbeResult> InProcessCoordinatorService::bucketMissingWithRegion(const RepositoryBackend &backend,
                                                                                          const RepositorySecrets &secrets,
                                                                                          std::stop_token stopToken)
{
    // Given a region, restic skips asking the server where the bucket is, the one request the
    // server answers with "no such bucket": a missing bucket and an empty one then read alike.
    // Asked without the region, the server says which it is.
    const S3BackendConfig *s3 = backend.s3Config();
    if (!s3 || s3->region.isEmpty())
        return std::nullopt;
    S3BackendConfig withoutRegion = *s3;
    withoutRegion.region.clear();
    try {
        verifyConnection(RepositoryBackend::s3(withoutRegion), secrets, stopToken);
    } catch (const ResticEngineError &error) {
        if (error.kind() == ResticEngineError::Kind::bucketNotFound)
            return ConnectionProbeResult::bucketMissing(error.message());
        if (error.kind() == ResticEngineError::Kind::cancelled)
            throw;
    }
    // Any other answer (a server that cannot say where a bucket is) leaves the first one.
    return std::nullopt;
}

} // namespace halvet
