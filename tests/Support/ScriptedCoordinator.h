#pragma once

#include "Coordinator/CoordinatorService.h"
#include "Security/CredentialStoring.h"

#include <QHash>
#include <atomic>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace halvet::test {

// A door that work waits at until the test opens it (or the work is stopped).
class Gate
{
public:
    void open();
    // Whether the gate was opened; false when the token stopped the wait first.
    bool wait(std::stop_token stopToken);
    // Whether someone waits at the gate now.
    bool hasWaiter() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable_any m_changed;
    bool m_open = false;
    int m_waiters = 0;
};

// One backup run of a ScriptedCoordinator, driven by the test: the events it delivers, and how
// it ends. A stop of the run (its consumer cancelled or went away) ends it with the engine's
// cancellation error, as the real coordinator does.
class ScriptedBackupRun
{
public:
    explicit ScriptedBackupRun(QUuid planID)
        : m_planID(planID)
    {
    }

    QUuid planID() const { return m_planID; }
    void send(const BackupProgressEvent &event);
    // Ends the stream normally, or with the error.
    void finish();
    void fail(std::exception_ptr error);
    template <typename E>
    void fail(const E &error)
    {
        fail(std::make_exception_ptr(error));
    }
    // A stop then ends the run only once the test calls finish() (or fail()).
    void holdAfterStop();
    // Whether its consumer asked it to stop.
    bool wasStopped() const;
    // Whether the stream has ended (by the test or by a stop).
    bool hasEnded() const;

    // The producer's side (runs on the stream's thread).
    void produce(const EventStream<BackupProgressEvent>::Yield &yield, std::stop_token stopToken);

private:
    const QUuid m_planID;
    mutable std::mutex m_lock;
    std::condition_variable_any m_changed;
    std::deque<BackupProgressEvent> m_pending;
    bool m_finished = false;
    std::exception_ptr m_failure;
    bool m_stopped = false;
    bool m_holdsAfterStop = false;
    bool m_ended = false;
};

// A CoordinatorService whose results and timing the test controls, for what the real
// coordinator cannot be made to do on cue (a late answer, a check that waits, a run that fails
// after its events). It keeps a workspace in memory that the record operations change the way
// the coordinator does; each operation can be replaced by a handler, and every call is logged
// by its name. Safe from any thread.
class ScriptedCoordinator final : public CoordinatorService
{
public:
    ScriptedCoordinator();

    PersistedWorkspaceState workspace() const;
    void setWorkspace(const PersistedWorkspaceState &workspace);
    // Completeness of a location's secrets (true for a location not set here).
    void setCredentialsComplete(const QUuid &locationID, bool complete);
    void setCacheSizeBytes(qint64 bytes);
    // The keyring whose items loadRepositorySecrets reads.
    void setCredentialStore(std::shared_ptr<CredentialStoring> store);

    // The names of the operations called so far, in call order.
    QStringList calls() const;
    qsizetype callCount(const QString &operation) const;

    // The backup runs started so far; the newest once one is started (nullptr after the limit).
    QList<std::shared_ptr<ScriptedBackupRun>> backupRuns() const;
    std::shared_ptr<ScriptedBackupRun>
    waitForBackupRun(qsizetype index, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Handlers replacing an operation's default (set them before the operation is used).
    std::function<PersistedWorkspaceState()> onLoadWorkspaceState;
    std::function<IntegrityCheckResult(const QUuid &, const std::optional<QString> &, std::stop_token)>
        onVerifyRepositoryIntegrity;
    std::function<ForgetPruneResult(const QUuid &, RetentionPreset, std::stop_token)> onApplyRetentionPolicy;
    // Without a handler: nothing removed.
    std::function<RetentionPreview(const QUuid &, RetentionPreset, std::stop_token)> onPreviewRetentionPolicy;
    std::function<void(const QUuid &, std::stop_token)> onUnlockRepository;
    std::function<PersistedWorkspaceState(const BackupPlan &)> onSaveBackupPlan;
    // Runs before the default creation and the default onboarding flag (throw from it to fail them).
    std::function<void(const QString &, const RepositoryBackend &, const RepositorySecrets &)> onCreateStorageLocation;
    // Runs before the default import (throw from it to fail it).
    std::function<void(const QString &, const RepositoryBackend &)> onImportStorageLocation;
    std::function<void(bool)> onSetOnboardingCompleted;
    std::function<PersistedWorkspaceState(const QUuid &)> onDeleteRepository;
    // Runs before the default removal of a plan (throw from it to fail the delete).
    std::function<void(const QUuid &)> onDeleteBackupPlan;
    std::function<EngineBinaryInfo(std::stop_token)> onLoadEngineInfo;
    // Replaces the completeness read from the workspace's locations.
    std::function<QHash<QUuid, bool>()> onLoadRepositoryCredentialCompleteness;
    // The snapshot browser's reads, restores and exports; without a handler they fail.
    std::function<QList<ResticSnapshot>(const QUuid &, std::stop_token)> onListSnapshots;
    std::function<QList<ResticNode>(const QUuid &, const QString &, const std::optional<QString> &, bool,
                                    std::stop_token)>
        onListSnapshotDirectory;
    std::function<QList<ResticNode>(const QUuid &, const QString &, const QString &, std::stop_token)>
        onFindSnapshotNodes;
    std::function<void(const QUuid &, const QString &, const QString &, const QString &, std::stop_token)> onDumpFile;
    std::function<void(const QUuid &, const QString &, const QString &, const QString &, std::stop_token)>
        onRestoreSymbolicLink;
    std::function<QList<SnapshotFileVersion>(const QUuid &, const QString &, int, std::stop_token)> onListFileVersions;
    std::function<EventStream<RestoreProgressEvent>(const QUuid &, const QString &, const QStringList &,
                                                    const QString &, RestoreOverwriteBehavior)>
        onRestorePaths;
    std::function<void(const QUuid &, const QString &, std::stop_token)> onExportRecoveryKitPDF;
    // Replaces the purge (which otherwise succeeds).
    std::function<void()> onPurgeCache;
    std::function<ConnectionProbeResult(const RepositoryBackend &, const RepositorySecrets &, std::stop_token)>
        onProbeConnection;
    std::function<PersistedWorkspaceState(const QUuid &, const QString &, const RepositoryBackend &,
                                          const std::optional<RepositorySecrets> &, bool, bool)>
        onUpdateRepository;

    // A probe handler that runs until the probe is stopped and then ends as a stopped restic does
    // (the engine's cancellation), setting `stopped`.
    static std::function<ConnectionProbeResult(const RepositoryBackend &, const RepositorySecrets &, std::stop_token)>
    probeUntilStopped(std::atomic<bool> &stopped);

    EngineBinaryInfo loadEngineInfo(std::stop_token stopToken = {}) override;
    PersistedWorkspaceState loadWorkspaceState() override;
    QHash<QUuid, bool> loadRepositoryCredentialCompleteness() override;
    std::pair<RepositoryProfile, BackupPlan> createAndInitializeRepository(const QString &name,
                                                                           const RepositoryBackend &backend,
                                                                           const RepositorySecrets &secrets,
                                                                           const QStringList &initialSourcePaths,
                                                                           std::stop_token stopToken = {}) override;
    std::tuple<RepositoryProfile, BackupPlan, QList<ResticSnapshot>>
    importExistingRepository(const QString &name, const RepositoryBackend &backend, const RepositorySecrets &secrets,
                             const QStringList &initialSourcePaths, std::stop_token stopToken = {}) override;
    RepositoryProfile createStorageLocation(const QString &name, const RepositoryBackend &backend,
                                            const RepositorySecrets &secrets, std::stop_token stopToken = {}) override;
    std::pair<RepositoryProfile, QList<ResticSnapshot>> importStorageLocation(const QString &name,
                                                                              const RepositoryBackend &backend,
                                                                              const RepositorySecrets &secrets,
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
    using CoordinatorService::restorePaths;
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
    // Tells the watcher of the outages that the location's server does not answer (a reason) or
    // answers again (none), on the calling thread, as the coordinator does on the thread of the work.
    void tellServerOutage(const QUuid &locationID, const std::optional<QString> &reason) const;
    qint64 currentCacheSizeBytes() override;
    void purgeCache() override;
    void maintainCache(std::optional<qint64> maxBytes, std::stop_token stopToken = {}) override;
    QString cacheDirectory() const override;
    PersistedWorkspaceState setWorkspaceSwitch(WorkspaceSwitch which, const QUuid &recordID, bool on) override;
    // Reads the keyring given to setCredentialStore; none without one.
    std::optional<RepositorySecrets> loadRepositorySecrets(const QUuid &repositoryID) override;
    StoredSecretsReading readRepositorySecrets(const QUuid &repositoryID) override;

    // The caps the cache maintenance was given, in call order.
    QList<std::optional<qint64>> maintainedCacheCaps() const;

private:
    void record(const QString &operation);
    StoredSecretsReading readSecrets(const QUuid &repositoryID);
    RepositoryProfile addLocation(const QString &name, const RepositoryBackend &backend);

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    PersistedWorkspaceState m_workspace;
    // Keeps the outcome a run's event tells for its destination in the workspace.
    void keepOutcome(const QUuid &planID, const BackupProgressEvent &event);
    QHash<QUuid, bool> m_credentialsComplete;
    qint64 m_cacheSizeBytes = 0;
    std::shared_ptr<CredentialStoring> m_credentialStore;
    QList<std::optional<qint64>> m_maintainedCacheCaps;
    QStringList m_calls;
    QList<std::shared_ptr<ScriptedBackupRun>> m_backupRuns;
    ServerOutageNotice m_serverOutageNotice;
};

} // namespace halvet::test
