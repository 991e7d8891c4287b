#pragma once

#include "Coordinator/InterruptedBackup.h"
#include "Coordinator/StoredSecretsReading.h"
#include "Coordinator/WorkspaceSwitch.h"
#include "Engine/BackupProgressEvent.h"
#include "Engine/ConnectionProbeResult.h"
#include "Engine/EngineBinaryInfo.h"
#include "Engine/EventStream.h"
#include "Engine/ForgetPruneResult.h"
#include "Engine/IntegrityCheckResult.h"
#include "Engine/ResticLockNotice.h"
#include "Engine/ResticNode.h"
#include "Engine/ResticSnapshot.h"
#include "Engine/RestoreOverwriteBehavior.h"
#include "Engine/RestoreProgressEvent.h"
#include "Engine/RetentionPreset.h"
#include "Engine/RetentionPreview.h"
#include "Engine/SnapshotFileVersion.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Persistence/RepositoryProfile.h"
#include "Storage/RepositoryBackend.h"
#include "Storage/RepositorySecrets.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>
#include <stop_token>
#include <tuple>
#include <utility>

namespace halvet {

// The one way the application reaches repositories, the workspace file and the keyring.
//
// Every operation blocks its calling thread and throws on failure: CoordinatorError, or the
// error of the engine (ResticEngineError), the credential store (CredentialStoreError), the
// workspace file or the recovery-kit writer, passed on unchanged. A result that cannot be
// saved to the workspace file fails the operation, also when the work itself was done.
//
// Operations that take a location's place as typed (4 to 8, 14, 15) refuse, before anything
// runs or is stored, a blank folder path and SFTP details that cannot reach ssh safely
// (SFTPConfigError); those that store a key (4 to 8) also refuse a Master Key with white space
// around it. Reads that write (20, 21) refuse a destination inside the location's own
// repository folder. A stop of the token cancels
// the operation (ResticEngineError::cancelled). The two streams return at once; their failures
// end the stream, and cancelling or dropping a stream stops its work.
class CoordinatorService
{
public:
    virtual ~CoordinatorService() = default;

    // 1. Facts about the restic executable.
    virtual EngineBinaryInfo loadEngineInfo(std::stop_token stopToken = {}) = 0;
    // 2. The stored workspace (an empty one when there is no file yet).
    virtual PersistedWorkspaceState loadWorkspaceState() = 0;
    // 3. For every stored location, whether its keyring secrets are complete enough to open it.
    // Never fails: an unreadable workspace gives an empty map, a missing item or one whose data
    // cannot be read false. A location whose read the keyring did not answer (it timed out, the
    // keyring is locked or absent) is left out: whether its secrets are there is not known yet.
    virtual QHash<QUuid, bool> loadRepositoryCredentialCompleteness() = 0;

    // 4. Initialises a new repository, stores it as a location and adds a first plan for it.
    virtual std::pair<RepositoryProfile, BackupPlan>
    createAndInitializeRepository(const QString &name, const RepositoryBackend &backend,
                                  const RepositorySecrets &secrets, const QStringList &initialSourcePaths,
                                  std::stop_token stopToken = {}) = 0;
    // 5. Opens an existing repository, stores it as a location and adds a first plan for it;
    // also returns the repository's snapshots, newest first.
    virtual std::tuple<RepositoryProfile, BackupPlan, QList<ResticSnapshot>>
    importExistingRepository(const QString &name, const RepositoryBackend &backend,
                             const RepositorySecrets &secrets, const QStringList &initialSourcePaths,
                             std::stop_token stopToken = {}) = 0;
    // 6. Initialises a new repository and stores it as a location.
    virtual RepositoryProfile createStorageLocation(const QString &name, const RepositoryBackend &backend,
                                                    const RepositorySecrets &secrets,
                                                    std::stop_token stopToken = {}) = 0;
    // 7. Opens an existing repository and stores it as a location; returns its snapshots too.
    virtual std::pair<RepositoryProfile, QList<ResticSnapshot>>
    importStorageLocation(const QString &name, const RepositoryBackend &backend, const RepositorySecrets &secrets,
                          std::stop_token stopToken = {}) = 0;
    // 8. Changes a location's name, connection, switches and (merged) secrets.
    virtual PersistedWorkspaceState updateRepository(const QUuid &id, const QString &name,
                                                     const RepositoryBackend &backend,
                                                     const std::optional<RepositorySecrets> &updatedSecrets,
                                                     bool autoBackupOnMount, bool autoCheckEnabled) = 0;
    // 9. Adds the plan or replaces the stored plan with its id; refuses a plan with exclusion rules
    // restic refuses (CoordinatorError::refusedExcludeRules).
    virtual PersistedWorkspaceState saveBackupPlan(const BackupPlan &plan) = 0;
    // 10. Removes the plan (an unknown id removes nothing).
    virtual PersistedWorkspaceState deleteBackupPlan(const QUuid &id) = 0;
    // 11. The plans whose only destination is the location.
    virtual QList<BackupPlan> checkPlansWithSoleDestination(const QUuid &repositoryID) = 0;
    // 12. Forgets a location (the repository itself stays untouched) and its keyring item.
    virtual PersistedWorkspaceState deleteRepository(const QUuid &id) = 0;

    // 13. Backs the plan up to each of its active destinations in turn. A plan stored with exclusion
    // rules restic refuses fails at once, naming them (CoordinatorError::refusedExcludeRules).
    virtual EventStream<BackupProgressEvent> runBackup(const QUuid &planID) = 0;

    // 14. Opens the repository at a proposed place and lists its snapshots, newest first.
    virtual QList<ResticSnapshot> verifyConnection(const RepositoryBackend &backend,
                                                   const RepositorySecrets &secrets,
                                                   std::stop_token stopToken = {}) = 0;
    // 15. What is at a proposed place: a repository the key opens, nothing yet, a repository
    // that needs another key, or (S3, with a region or without) a bucket that does not exist.
    virtual ConnectionProbeResult probeConnection(const RepositoryBackend &backend, const RepositorySecrets &secrets,
                                                  std::stop_token stopToken = {}) = 0;
    // 16. Checks the repository in its turn and records the result on the location.
    virtual IntegrityCheckResult verifyRepositoryIntegrity(const QUuid &repositoryID,
                                                           const std::optional<QString> &readDataSubset,
                                                           std::stop_token stopToken = {}) = 0;
    // 17. The repository's snapshots, newest first.
    virtual QList<ResticSnapshot> listSnapshots(const QUuid &repositoryID, std::stop_token stopToken = {}) = 0;
    // 18. One folder of a snapshot ("/" when no path is given), or its whole subtree.
    virtual QList<ResticNode> listSnapshotDirectory(const QUuid &repositoryID, const QString &snapshotID,
                                                    const std::optional<QString> &directoryPath, bool recursive,
                                                    std::stop_token stopToken = {}) = 0;
    // 19. The entries of a snapshot that match a pattern.
    virtual QList<ResticNode> findSnapshotNodes(const QUuid &repositoryID, const QString &snapshotID,
                                                const QString &pattern, std::stop_token stopToken = {}) = 0;
    // 20. Writes one file of a snapshot to the destination file.
    virtual void dumpFile(const QUuid &repositoryID, const QString &snapshotID, const QString &nodePath,
                          const QString &destinationFileURL, std::stop_token stopToken = {}) = 0;
    // 20a. Puts a symbolic link of a snapshot, with the target it recorded, at the destination
    // path, replacing what is there in one rename (a folder is not replaced).
    virtual void restoreSymbolicLink(const QUuid &repositoryID, const QString &snapshotID, const QString &nodePath,
                                     const QString &destinationPath, std::stop_token stopToken = {}) = 0;
    // 21. Restores paths of a snapshot into the target folder under a conflict policy; there is
    // no default policy, so no caller overwrites files without saying so.
    virtual EventStream<RestoreProgressEvent> restorePaths(const QUuid &repositoryID, const QString &snapshotID,
                                                           const QStringList &includePaths,
                                                           const QString &targetDirectory,
                                                           RestoreOverwriteBehavior conflictPolicy) = 0;
    // Told of a lock in an operation's way: that the operation waits for another program's lock,
    // or that it removed the lock of a program of this computer that had ended and goes on.
    using LockWaitNotice = std::function<void(const ResticLockNotice &notice)>;
    // 22. Forgets snapshots by the preset and prunes, in the repository's turn; another program's
    // lock is waited for. With onLockWait given, a lock left by a program of this computer that
    // ended is removed instead, and either is told to it.
    virtual ForgetPruneResult applyRetentionPolicy(const QUuid &repositoryID, RetentionPreset preset,
                                                   std::stop_token stopToken = {},
                                                   const LockWaitNotice &onLockWait = {}) = 0;
    // 22a. What applyRetentionPolicy() would forget by the preset now, from restic's dry run; a
    // read that changes nothing and waits for no turn.
    virtual RetentionPreview previewRetentionPolicy(const QUuid &repositoryID, RetentionPreset preset,
                                                    std::stop_token stopToken = {}) = 0;
    // 23. The versions of one file in the newest snapshots, newest first. knownSnapshots: the
    // repository's snapshots, newest first, as the caller has just listed them; absent, they are
    // listed here.
    virtual QList<SnapshotFileVersion> listFileVersions(
        const QUuid &repositoryID, const QString &filePath, int maxSnapshots, std::stop_token stopToken = {},
        const std::optional<QList<ResticSnapshot>> &knownSnapshots = std::nullopt) = 0;
    // 24. Removes stale locks, in the repository's turn.
    virtual void unlockRepository(const QUuid &repositoryID, std::stop_token stopToken = {}) = 0;
    // 25. Writes the location's recovery kit to a PDF file.
    virtual void exportRecoveryKitPDF(const QUuid &repositoryID, const QString &destinationURL,
                                      std::stop_token stopToken = {}) = 0;
    // 26. Stores whether the first-run wizard was completed.
    virtual PersistedWorkspaceState setOnboardingCompleted(bool completed) = 0;
    // 27. Bytes in restic's local cache; 0 when it cannot be measured.
    virtual qint64 currentCacheSizeBytes() = 0;
    // 28. Deletes restic's local cache; refused while any repository operation or read runs.
    virtual void purgeCache() = 0;
    // 29. restic's own cache clean-up, then the cap (when one of at least 1 byte is given);
    // does nothing while any repository operation or read runs.
    virtual void maintainCache(std::optional<qint64> maxBytes, std::stop_token stopToken = {}) = 0;
    // 30. The folder that holds restic's local cache; cannot fail and reads no disk.
    virtual QString cacheDirectory() const = 0;
    // 31. Turns one switch of the stored location (the two location switches) or plan with the
    // id on or off, everything else as stored, in one step no other change of the workspace comes
    // between.
    virtual PersistedWorkspaceState setWorkspaceSwitch(WorkspaceSwitch which, const QUuid &recordID, bool on) = 0;
    // 32. The stored location's secrets as the keyring holds them; none for an unknown location,
    // a missing item or one that cannot be read (a locked keyring). Never fails; waits for the
    // keyring's unlock prompt as long as the user lets it.
    virtual std::optional<RepositorySecrets> loadRepositorySecrets(const QUuid &repositoryID) = 0;
    // The same read, telling a keyring that could not be read (locked) from a missing item.
    virtual StoredSecretsReading readRepositorySecrets(const QUuid &repositoryID) = 0;
    // 33. The backups the workspace shows begun and never ended (Halvet stopped while they ran),
    // in the workspace's order of locations; each is kept from then on as a failure of its
    // location (InterruptedBackup::outcomeMessage()), so it is found only once. Called at start,
    // before any backup runs.
    virtual QList<InterruptedBackup> settleInterruptedBackups() = 0;
    // The application quits: every keyring read that waits now, and every later one, fails at
    // once instead of waiting for the keyring. Returns at once.
    virtual void abandonPendingKeyringReads() = 0;

    // A stored location's server does not answer the work running on it (restic retries its
    // requests): restic's reason; none once it answers again or the work has ended.
    using ServerOutageNotice = std::function<void(const QUuid &repositoryID, const std::optional<QString> &reason)>;
    // 34. Tells `notice`, from now on and in place of whom it told before, of each change of a
    // location's outage during the operations above that run restic on a stored location (a
    // backup run tells its own in its stream). It is called on the thread of the work, in the
    // order of the changes; it must pass the news on and return, never call the coordinator.
    virtual void watchServerOutages(ServerOutageNotice notice) = 0;
};

} // namespace halvet
