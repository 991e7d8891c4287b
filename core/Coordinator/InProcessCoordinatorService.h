#pragma once

#include "Coordinator/CoordinatorService.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace halvet {

class BackupEngine;
class CacheGoverning;
class CredentialStoring;
class PerRepositoryGate;
class ProfileStoring;
class SystemGuarding;

// The coordinator: combines the engine, the two stores, the cache governor and a system guard
// (used only for sleep inhibitors) behind CoordinatorService. It keeps no data of its own except
// the per-repository gate and the outages of the work running now; the workspace file and the
// keyring hold all state.
//
// Each operation runs on its caller's thread. A lock makes every load-change-save of the
// workspace one step that no other operation interleaves with; it is held for nothing else, so
// a keyring waiting for its unlock prompt, a walk of restic's cache, a restic run or a wait for
// a repository never keeps another caller from the workspace. Streams keep what they need
// alive, so they may outlive the coordinator object.
//
// Its implementation lives in one file per concern:
//   InProcessCoordinatorService.cpp                  construction, the workspace as a whole, and
//                                                    the helpers the files share (with the shared
//                                                    state, InProcessCoordinatorService_Core.h)
//   InProcessCoordinatorService_Bookkeeping.cpp      stored records resolved for the engine, and
//                                                    what repository work writes back
//   InProcessCoordinatorService_Locations.cpp        locations created, imported and removed
//   InProcessCoordinatorService_LocationEdit.cpp     a stored location's edit: keyring item,
//                                                    address and record as one
//   InProcessCoordinatorService_Plans.cpp            plans saved and deleted, the workspace's switches
//   InProcessCoordinatorService_ConnectionTests.cpp  the connection tests before a location is stored
//   InProcessCoordinatorService_BackupRun.cpp        the multi-destination backup run
//   InProcessCoordinatorService_Reads.cpp            snapshots, folders, files, restores, versions
//   InProcessCoordinatorService_Maintenance.cpp      checks, prunes, unlocks, recovery kit, cache
class InProcessCoordinatorService final : public CoordinatorService
{
public:
    // Sweeps password and preview folders that earlier runs left behind (those at least
    // 600 s old, or of unknown age), and the restore staging folders no running restore holds. Never fails. `knownHostsFolder` holds the known-hosts files
    // that pin SFTP locations' host keys (SSHKnownHostsFile::defaultFolder() when absent).
    InProcessCoordinatorService(std::shared_ptr<BackupEngine> engine, std::shared_ptr<CredentialStoring> credentialStore,
                                std::shared_ptr<ProfileStoring> profileStore,
                                std::shared_ptr<CacheGoverning> cacheGovernor,
                                std::shared_ptr<SystemGuarding> systemGuard,
                                std::optional<QString> knownHostsFolder = std::nullopt);
    ~InProcessCoordinatorService() override;

    InProcessCoordinatorService(const InProcessCoordinatorService &) = delete;
    InProcessCoordinatorService &operator=(const InProcessCoordinatorService &) = delete;

    EngineBinaryInfo loadEngineInfo(std::stop_token stopToken = {}) override;
    PersistedWorkspaceState loadWorkspaceState() override;
    QHash<QUuid, bool> loadRepositoryCredentialCompleteness() override;

    std::pair<RepositoryProfile, BackupPlan>
    createAndInitializeRepository(const QString &name, const RepositoryBackend &backend,
                                  const RepositorySecrets &secrets, const QStringList &initialSourcePaths,
                                  std::stop_token stopToken = {}) override;
    std::tuple<RepositoryProfile, BackupPlan, QList<ResticSnapshot>>
    importExistingRepository(const QString &name, const RepositoryBackend &backend,
                             const RepositorySecrets &secrets, const QStringList &initialSourcePaths,
                             std::stop_token stopToken = {}) override;
    RepositoryProfile createStorageLocation(const QString &name, const RepositoryBackend &backend,
                                            const RepositorySecrets &secrets, std::stop_token stopToken = {}) override;
    std::pair<RepositoryProfile, QList<ResticSnapshot>>
    importStorageLocation(const QString &name, const RepositoryBackend &backend, const RepositorySecrets &secrets,
                          std::stop_token stopToken = {}) override;
    PersistedWorkspaceState updateRepository(const QUuid &id, const QString &name, const RepositoryBackend &backend,
                                             const std::optional<RepositorySecrets> &updatedSecrets,
                                             bool autoBackupOnMount, bool autoCheckEnabled) override;
    PersistedWorkspaceState saveBackupPlan(const BackupPlan &plan) override;
    PersistedWorkspaceState deleteBackupPlan(const QUuid &id) override;
    QList<BackupPlan> checkPlansWithSoleDestination(const QUuid &repositoryID) override;
    PersistedWorkspaceState deleteRepository(const QUuid &id) override;

    EventStream<BackupProgressEvent> runBackup(const QUuid &planID) override;

    QList<ResticSnapshot> verifyConnection(const RepositoryBackend &backend, const RepositorySecrets &secrets,
                                           std::stop_token stopToken = {}) override;
    ConnectionProbeResult probeConnection(const RepositoryBackend &backend, const RepositorySecrets &secrets,
                                          std::stop_token stopToken = {}) override;
    IntegrityCheckResult verifyRepositoryIntegrity(const QUuid &repositoryID,
                                                   const std::optional<QString> &readDataSubset,
                                                   std::stop_token stopToken = {}) override;
    QList<ResticSnapshot> listSnapshots(const QUuid &repositoryID, std::stop_token stopToken = {}) override;
    QList<ResticNode> listSnapshotDirectory(const QUuid &repositoryID, const QString &snapshotID,
                                            const std::optional<QString> &directoryPath, bool recursive,
                                            std::stop_token stopToken = {}) override;
    QList<ResticNode> findSnapshotNodes(const QUuid &repositoryID, const QString &snapshotID, const QString &pattern,
                                        std::stop_token stopToken = {}) override;
    void dumpFile(const QUuid &repositoryID, const QString &snapshotID, const QString &nodePath,
                  const QString &destinationFileURL, std::stop_token stopToken = {}) override;
    void restoreSymbolicLink(const QUuid &repositoryID, const QString &snapshotID, const QString &nodePath,
                             const QString &destinationPath, std::stop_token stopToken = {}) override;
    EventStream<RestoreProgressEvent> restorePaths(const QUuid &repositoryID, const QString &snapshotID,
                                                   const QStringList &includePaths, const QString &targetDirectory,
                                                   RestoreOverwriteBehavior conflictPolicy) override;
    ForgetPruneResult applyRetentionPolicy(const QUuid &repositoryID, RetentionPreset preset,
                                           std::stop_token stopToken = {},
                                           const LockWaitNotice &onLockWait = {}) override;
    RetentionPreview previewRetentionPolicy(const QUuid &repositoryID, RetentionPreset preset,
                                            std::stop_token stopToken = {}) override;
    QList<SnapshotFileVersion> listFileVersions(
        const QUuid &repositoryID, const QString &filePath, int maxSnapshots, std::stop_token stopToken = {},
        const std::optional<QList<ResticSnapshot>> &knownSnapshots = std::nullopt) override;
    void unlockRepository(const QUuid &repositoryID, std::stop_token stopToken = {}) override;
    void exportRecoveryKitPDF(const QUuid &repositoryID, const QString &destinationURL,
                              std::stop_token stopToken = {}) override;
    PersistedWorkspaceState setOnboardingCompleted(bool completed) override;
    QList<InterruptedBackup> settleInterruptedBackups() override;
    void abandonPendingKeyringReads() override;
    void watchServerOutages(ServerOutageNotice notice) override;
    qint64 currentCacheSizeBytes() override;
    void purgeCache() override;
    void maintainCache(std::optional<qint64> maxBytes, std::stop_token stopToken = {}) override;
    QString cacheDirectory() const override;
    PersistedWorkspaceState setWorkspaceSwitch(WorkspaceSwitch which, const QUuid &recordID, bool on) override;
    std::optional<RepositorySecrets> loadRepositorySecrets(const QUuid &repositoryID) override;
    StoredSecretsReading readRepositorySecrets(const QUuid &repositoryID) override;

    // The folder an isolated restore goes to: "Halvet-Restore-" + the first 8 characters of the
    // snapshot id + "-" + `now` in local time as "yyyyMMdd-HHmmss"; while `exists` reports that
    // name taken, the base name followed by "-2", "-3", ... Creates nothing. Without `exists`
    // anything at the path (a dangling link included) counts as taken.
    static QString makeIsolatedRestoreDirectoryURL(const QString &parentDirectory, const QString &snapshotID,
                                                   const QDateTime &now,
                                                   const std::function<bool(const QString &path)> &exists = {});
    // The same name, claimed by creating the folder (with the mode the umask gives) exclusively: a
    // name that appears between the test and the creation is passed over for the next one. Creates
    // the parent when it is missing. Throws std::filesystem::filesystem_error when no folder can be
    // made.
    static QString reserveIsolatedRestoreDirectory(const QString &parentDirectory, const QString &snapshotID,
                                                   const QDateTime &now);

    // The cache cap after a backup from the stored "halvet.cacheCapGB" value: that many 2^30
    // bytes, or 4 of them when the value is missing, unreadable or below 1.
    static qint64 cacheCapBytes(const QVariant &storedGigabytes);
    // The settings key it is stored under, and the value as stored now.
    static QString cacheCapSettingsKey();
    static QVariant storedCacheCapGigabytes();

    // The gate the coordinator serialises repository work with (read-only use: diagnostics and
    // tests).
    const PerRepositoryGate &repositoryGate() const;

private:
    class Core;
    std::shared_ptr<Core> m_core;
};

} // namespace halvet
