#include "Coordinator/CoordinatorOperationLog.h"
#include "Coordinator/InProcessCoordinatorService_Core.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngine.h"
#include "Persistence/SameRepositoryPlace.h"
#include "Security/CredentialStoreError.h"
#include "Security/MasterKeyGenerator.h"
#include "Storage/SSHKnownHostsFile.h"

// A stored location's edit (Edit Connection): its keyring item, its new address and its record,
// changed as one.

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

// What an edit does to the location's keyring item, and the record's fields that follow the item.
struct KeyringEdit
{
    // What the item held before the edit (nullopt: there was none), so that a failed save of the
    // record can give it back.
    std::optional<RepositorySecrets> previous;
    // The item as the edit leaves it (nullopt: unchanged).
    std::optional<RepositorySecrets> changed;
    std::optional<QString> keyFingerprint;
    std::optional<QString> s3AccessKeyIDHint;

    // The secrets in effect once the edit is saved.
    const std::optional<RepositorySecrets> &effective() const { return changed ? changed : previous; }
};

// The stored item with the entered secrets: a blank field keeps what is stored, and what the
// location's kind does not use goes.
KeyringEdit withEnteredSecrets(CredentialStoring &store, const RepositoryProfile &stored,
                               const RepositoryBackend &backend, const RepositorySecrets &entered)
{
    KeyringEdit edit{std::nullopt, std::nullopt, stored.keyFingerprint, stored.s3AccessKeyIDHint};
    RepositorySecrets merged;
    try {
        merged = store.loadSecrets(stored.credentialID);
        edit.previous = merged;
    } catch (const CredentialStoreError &error) {
        // Only a missing item may be replaced from the form. Any other failure (a locked keyring,
        // unreadable data) must not let an empty "keep current key" field overwrite the stored key.
        if (error.kind() != CredentialStoreError::Kind::itemNotFound)
            throw;
        merged = RepositorySecrets{entered.repositoryPassword, {}, {}, {}, {}};
    }

    if (!entered.repositoryPassword.isEmpty()) {
        merged.repositoryPassword = entered.repositoryPassword;
        edit.keyFingerprint = MasterKeyGenerator::keyFingerprint(entered.repositoryPassword);
    }
    if (isS3Location(backend)) {
        if (entered.s3AccessKeyID && !entered.s3AccessKeyID->isEmpty()) {
            merged.s3AccessKeyID = entered.s3AccessKeyID;
            edit.s3AccessKeyIDHint = entered.s3AccessKeyID;
        }
        if (entered.s3SecretAccessKey && !entered.s3SecretAccessKey->isEmpty())
            merged.s3SecretAccessKey = entered.s3SecretAccessKey;
        if (entered.s3SessionToken) {
            if (entered.s3SessionToken->isEmpty())
                merged.s3SessionToken.reset();
            else
                merged.s3SessionToken = entered.s3SessionToken;
        }
        merged.sftpPassword.reset();
    } else {
        merged.s3AccessKeyID.reset();
        merged.s3SecretAccessKey.reset();
        merged.s3SessionToken.reset();
        edit.s3AccessKeyIDHint.reset();
        if (isPasswordSFTPLocation(backend)) {
            if (entered.sftpPassword && !entered.sftpPassword->isEmpty())
                merged.sftpPassword = entered.sftpPassword;
        } else {
            merged.sftpPassword.reset();
        }
    }
    edit.changed = merged;
    return edit;
}

// Without entered secrets: the stored item loses only what the location's kind no longer uses.
KeyringEdit withStoredSecrets(CredentialStoring &store, const RepositoryProfile &stored, const RepositoryBackend &backend)
{
    KeyringEdit edit{std::nullopt, std::nullopt, stored.keyFingerprint, stored.s3AccessKeyIDHint};
    std::optional<RepositorySecrets> current;
    try {
        current = store.loadSecrets(stored.credentialID);
    } catch (...) {
        return edit; // nothing to clean up that can be read; the item stays as it is
    }
    edit.previous = current;
    bool removed = false;
    if (!isS3Location(backend) && (current->s3AccessKeyID || current->s3SecretAccessKey || current->s3SessionToken)) {
        current->s3AccessKeyID.reset();
        current->s3SecretAccessKey.reset();
        current->s3SessionToken.reset();
        edit.s3AccessKeyIDHint.reset();
        removed = true;
    }
    if (!isPasswordSFTPLocation(backend) && current->sftpPassword) {
        current->sftpPassword.reset();
        removed = true;
    }
    if (removed)
        edit.changed = current;
    return edit;
}

// Another address is another repository: nothing known of the old one stays (its identity, last
// snapshot and backup, last check and its verdict, the plans' outcomes of their backups there);
// the new one's identity, when restic told it.
void forgetTheOldRepository(RepositoryProfile &location, const std::optional<QString> &newRepositoryID)
{
    location.resticRepositoryID = newRepositoryID;
    location.lastOutcomeByPlan.clear();
    location.lastSnapshotID.reset();
    location.lastSnapshotIDByPlan.clear();
    location.lastBackupAt.reset();
    location.lastCheckAt.reset();
    location.lastCheckHealthy = true;
}

} // namespace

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

    const KeyringEdit keyring = updatedSecrets
                                    ? withEnteredSecrets(*m_core->credentialStore, stored, backend, *updatedSecrets)
                                    : withStoredSecrets(*m_core->credentialStore, stored, backend);

    // Newly seen host keys replace the location's pinned ones once the record is saved.
    Core::PinnedBackend pinned(m_core->knownHostsFolder, backend);
    // A new address is refused when another location reaches it already, as an import would be:
    // the same folder, or the same repository (restic is asked for its id with the secrets in
    // effect after the save; one that cannot be read there leaves the address to tell).
    const bool moved = !stored.backend.hasSameAddressAs(backend);
    std::optional<QString> movedToID;
    if (moved) {
        const std::optional<RepositorySecrets> &effective = keyring.effective();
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

    bool keyringChanged = false;
    if (keyring.changed) {
        m_core->credentialStore->saveSecrets(*keyring.changed, stored.credentialID, name);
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
        if (moved)
            forgetTheOldRepository(*location, movedToID);
        location->keyFingerprint = keyring.keyFingerprint;
        location->s3AccessKeyIDHint = keyring.s3AccessKeyIDHint;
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
                if (keyring.previous)
                    m_core->credentialStore->saveSecrets(*keyring.previous, stored.credentialID, stored.name);
                else
                    m_core->credentialStore->deleteSecrets(stored.credentialID);
            } catch (...) {
                // the failed save is what the caller learns; the item keeps the edited secrets
            }
        }
        throw;
    }
}

} // namespace halvet
