/*
 * Wires the engine, stores, cache governor and system guard into one shared Core and answers the
 * workspace-wide calls through it. Changes load the stored workspace, alter that copy and save it
 * under Core's mutex. Keyring reads first copy out the credential id and start once the mutex is
 * free. Settling interrupted backups has to come before the process starts a backup, because a
 * live run carries the same running mark. The small free helpers test and build paths and text and
 * check a plan's exclude rules.
 */
#include "InProcessCoordinatorService.h"

#include "Coordinator/CoordinatorError.h"
#include "Coordinator/InProcessCoordinatorService_Core.h"
#include "Coordinator/BackupRunOptions.h"
#include "Storage/SSHKnownHostsFile.h"
#include "Security/CredentialStoreError.h"
#include "Security/EphemeralPasswordFile.h"
#include "Platform/RestoreStagingFolder.h"

#include <QFile>
#include <sys/stat.h>
#include <thread>

// Construction, the operations on the workspace as a whole, and the helpers the other
// InProcessCoordinatorService_*.cpp files share. The operations live by concern in those files
// (the class's header lists them).

namespace halvet {

bool coordinator::isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

bool coordinator::somethingExistsAt(const QString &path)
{
    struct stat info;
    // lstat looks at the link itself, so a dangling symbolic link still counts as something there.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString coordinator::joinPath(const QString &folder, const QString &name)
{
    // Keeps the separator single: "/" and "a" give "/a", "/x" and "a" give "/x/a". An empty folder
    // gives "/a", a path from the root.
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

void coordinator::requireRulesResticTakes(const BackupPlan &plan, const QStringList &sources,
                                          const QStringList &repositoryFolders)
{
    // The refused rules are collected first, so one error carries the whole list.
    const QList<RefusedRule> refused = BackupRunOptions::refusedRules(plan, sources, repositoryFolders);
    if (!refused.isEmpty())
        throw CoordinatorError::refusedExcludeRules(refused);
}

InProcessCoordinatorService::InProcessCoordinatorService(std::shared_ptr<BackupEngine> engine,
                                                         std::shared_ptr<CredentialStoring> credentialStore,
                                                         std::shared_ptr<ProfileStoring> profileStore,
                                                         std::shared_ptr<CacheGoverning> cacheGovernor,
                                                         std::shared_ptr<SystemGuarding> systemGuard,
                                                         std::optional<QString> knownHostsFolder)
    : m_core(std::make_shared<Core>(std::move(engine), std::move(credentialStore), std::move(profileStore),
                                    std::move(cacheGovernor), std::move(systemGuard),
                                    knownHostsFolder ? *knownHostsFolder : SSHKnownHostsFile::defaultFolder()))
{
    EphemeralPasswordFile::sweepStaleDirectories(false, 600);
    // What restores killed with an earlier run left beside the user's files can be large and on
    // any drive: it goes away off the caller's thread.
    std::thread([] { RestoreStagingFolder::sweepRecorded(); }).detach();
}

// Drops this object's share of Core. A running backup stream holds its own share, so Core outlives
// the coordinator until that stream ends.
InProcessCoordinatorService::~InProcessCoordinatorService() = default;

const PerRepositoryGate &InProcessCoordinatorService::repositoryGate() const
{
    return m_core->repoGates;
}

EngineBinaryInfo InProcessCoordinatorService::loadEngineInfo(std::stop_token stopToken)
{
    return m_core->engine->binaryInfo(stopToken);
}

PersistedWorkspaceState InProcessCoordinatorService::loadWorkspaceState()
{
    std::lock_guard lock(m_core->mutex);
    return m_core->profileStore->load();
}

QHash<QUuid, bool> InProcessCoordinatorService::loadRepositoryCredentialCompleteness()
{
    // Declared outside the try block so that the lock ends with the block, before the first
    // keyring read.
    PersistedWorkspaceState workspace;
    try {
        std::lock_guard lock(m_core->mutex);
        workspace = m_core->profileStore->load();
    } catch (...) {
        // An unreadable workspace gives the same empty answer as one without locations.
        return {};
    }
    QHash<QUuid, bool> completeness;
    completeness.reserve(workspace.repositories.size());
    for (const RepositoryProfile &profile : workspace.repositories) {
        std::optional<RepositorySecrets> secrets;
        try {
            secrets = m_core->credentialStore->loadSecrets(profile.credentialID);
        } catch (const CredentialStoreError &error) {
            // The keyring's own failure (no answer in time, locked, not there) says nothing of
            // the item: the location stays unknown.
            if (error.kind() == CredentialStoreError::Kind::keychainFailure)
                continue;
            secrets.reset();
        } catch (...) {
            secrets.reset();
        }
        // Any other failed read arrives here as absent secrets, and the backend decides whether it
        // can do without them. A location missing from the result is thus unknown, not incomplete.
        completeness.insert(profile.id, profile.backend.areCredentialsComplete(secrets));
    }
    return completeness;
}

void InProcessCoordinatorService::abandonPendingKeyringReads()
{
    m_core->credentialStore->abandonPendingReads();
}

std::optional<RepositorySecrets> InProcessCoordinatorService::loadRepositorySecrets(const QUuid &repositoryID)
{
    // The failure flag is dropped here: an empty result may mean nothing stored or a keyring that
    // failed. Callers that must tell these apart use readRepositorySecrets.
    return readRepositorySecrets(repositoryID).secrets;
}

StoredSecretsReading InProcessCoordinatorService::readRepositorySecrets(const QUuid &repositoryID)
{
    std::optional<QUuid> credentialID;
    try {
        std::lock_guard lock(m_core->mutex);
        for (const RepositoryProfile &profile : m_core->profileStore->load().repositories) {
            if (profile.id == repositoryID)
                credentialID = profile.credentialID;
        }
    } catch (...) {
        return {};
    }
    if (!credentialID)
        return {};
    // The keyring is read outside the lock: its unlock prompt may keep the read waiting.
    try {
        return {m_core->credentialStore->loadSecrets(*credentialID), false};
    } catch (const CredentialStoreError &error) {
        // A missing item is an answer, so its flag is false; every other kind means the keyring
        // could not tell, so it is true.
        return {std::nullopt, error.kind() != CredentialStoreError::Kind::itemNotFound};
    } catch (...) {
        return {std::nullopt, true};
    }
}


PersistedWorkspaceState InProcessCoordinatorService::setOnboardingCompleted(bool completed)
{
    // Held from load to save; otherwise a change saved in between would be overwritten by this
    // older copy.
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();
    workspace.onboardingCompleted = completed;
    m_core->profileStore->save(workspace);
    return workspace;
}

QList<InterruptedBackup> InProcessCoordinatorService::settleInterruptedBackups()
{
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();
    QList<InterruptedBackup> interrupted;
    for (RepositoryProfile &location : workspace.repositories) {
        // Taken by reference, so the new outcome lands in the loaded workspace that is saved
        // below.
        for (DestinationOutcome &outcome : location.lastOutcomeByPlan) {
            if (outcome.kind != DestinationOutcome::Kind::running)
                continue;
            // The plan may no longer be stored; the entry then has an empty name but still its id.
            const BackupPlan *plan = coordinator::firstWithID(workspace.plans, outcome.planID);
            interrupted.append(InterruptedBackup{outcome.planID, plan ? plan->name : QString(), location.id,
                                                 location.name, outcome.at});
            // Keeps the time recorded when the backup began. With the running mark replaced, a
            // second call finds nothing to report.
            outcome = DestinationOutcome::failed(outcome.planID, outcome.at, BackupFailureKind::cutOff,
                                                 InterruptedBackup::outcomeMessage());
        }
    }
    // If the save throws, no list is returned and the stored marks stay for the next call.
    if (!interrupted.isEmpty())
        m_core->profileStore->save(workspace);
    return interrupted;
}

void InProcessCoordinatorService::watchServerOutages(ServerOutageNotice notice)
{
    m_core->serverOutages->tellTo(std::move(notice));
}

} // namespace halvet
