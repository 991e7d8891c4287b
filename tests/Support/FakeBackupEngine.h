#pragma once

#include "Engine/BackupEngine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

namespace halvet::test {

// A BackupEngine whose every operation does what the test sets in its handler, for checking the
// coordinator's own rules where real restic cannot be steered (a summary without a snapshot id,
// a prune that fails after a good backup, a run held open until the test lets it go). An
// operation without a handler returns an empty result, except findNodeInSnapshots, which fails
// as a restic run does, so that callers fall back on their listings. Every call is logged.
class FakeBackupEngine : public BackupEngine
{
public:
    struct Call
    {
        QString operation;        // the BackupEngine member's name, e.g. "backup"
        EngineConnection connection;
        QStringList arguments;    // the call's other arguments as text, in order
        std::optional<ForgetFilter> filter; // forgetAndPrune's
    };

    using BackupYield = EventStream<BackupProgressEvent>::Yield;
    using RestoreYield = EventStream<RestoreProgressEvent>::Yield;

    std::function<EngineBinaryInfo(std::stop_token)> onBinaryInfo;
    std::function<ResticInitResult(const EngineConnection &, std::stop_token)> onInitRepository;
    std::function<QList<ResticSnapshot>(const EngineConnection &, std::stop_token)> onVerifyConnection;
    // Without a handler: an identifier made of the repository's address.
    std::function<QString(const EngineConnection &, std::stop_token)> onRepositoryID;
    std::function<void(const EngineConnection &, const QStringList &sources, const BackupOptions &,
                       const BackupYield &, std::stop_token)>
        onBackup;
    std::function<QList<ResticSnapshot>(const EngineConnection &, std::stop_token)> onListSnapshots;
    std::function<QList<ResticNode>(const EngineConnection &, const QString &snapshotID,
                                    const std::optional<QString> &directoryPath, bool recursive, std::stop_token)>
        onListSnapshotDirectory;
    std::function<QList<ResticNode>(const EngineConnection &, const QString &snapshotID, const QString &pattern,
                                    std::stop_token)>
        onFindSnapshotNodes;
    std::function<void(const EngineConnection &, const QString &snapshotID, const QString &nodePath,
                       const QString &destination, std::stop_token)>
        onDumpFile;
    std::function<void(const EngineConnection &, const QString &snapshotID, const QStringList &includePaths,
                       const QString &target, RestoreOverwriteBehavior, const RestoreYield &, std::stop_token)>
        onRestore;
    std::function<ForgetPruneResult(const EngineConnection &, RetentionPreset, const std::optional<ForgetFilter> &,
                                    std::stop_token)>
        onForgetAndPrune;
    std::function<void(const std::optional<QString> &, std::stop_token)> onCleanupCache;
    std::function<IntegrityCheckResult(const EngineConnection &, const std::optional<QString> &, std::stop_token)>
        onCheckRepository;
    std::function<void(const EngineConnection &, std::stop_token)> onUnlockStaleLocks;
    std::function<QHash<QString, ResticNode>(const EngineConnection &, const QStringList &snapshotIDs,
                                             const QString &nodePath, std::stop_token)>
        onFindNodeInSnapshots;
    std::function<RetentionPreview(const EngineConnection &, RetentionPreset, std::stop_token)> onPreviewForget;

    // The calls so far, in order; and the names only.
    QList<Call> calls() const;
    QStringList operations() const;
    // How many calls of one operation there were.
    qsizetype count(const QString &operation) const;

    // Blocks until the token is stopped, then throws ResticEngineError::cancelled, as a restic
    // run that is cancelled does.
    static void waitUntilStopped(std::stop_token stopToken);

    EngineBinaryInfo binaryInfo(std::stop_token stopToken = {}) override;
    ResticInitResult initRepository(const EngineConnection &connection, std::stop_token stopToken = {}) override;
    QString repositoryID(const EngineConnection &connection, std::stop_token stopToken = {}) override;
    RetentionPreview previewForget(const EngineConnection &connection, RetentionPreset preset,
                                   std::stop_token stopToken = {}) override;
    QList<ResticSnapshot> verifyConnection(const EngineConnection &connection, std::stop_token stopToken = {}) override;
    EventStream<BackupProgressEvent> backup(const EngineConnection &connection, const QStringList &sources,
                                            const BackupOptions &options) override;
    QList<ResticSnapshot> listSnapshots(const EngineConnection &connection, std::stop_token stopToken = {}) override;
    QList<ResticNode> listSnapshotDirectory(const EngineConnection &connection, const QString &snapshotID,
                                            const std::optional<QString> &directoryPath, bool recursive,
                                            std::stop_token stopToken = {}) override;
    QList<ResticNode> findSnapshotNodes(const EngineConnection &connection, const QString &snapshotID,
                                        const QString &pattern, std::stop_token stopToken = {}) override;
    void dumpFile(const EngineConnection &connection, const QString &snapshotID, const QString &nodePath,
                  const QString &destinationFileURL, std::stop_token stopToken = {}) override;
    EventStream<RestoreProgressEvent> restore(const EngineConnection &connection, const QString &snapshotID,
                                              const QStringList &includePaths, const QString &targetDirectory,
                                              RestoreOverwriteBehavior overwrite) override;
    using BackupEngine::forgetAndPrune;
    ForgetPruneResult forgetAndPrune(const EngineConnection &connection, RetentionPreset preset,
                                     const std::optional<ForgetFilter> &filter, std::stop_token stopToken = {},
                                     const LockWaitNotice &onLockWait = {}) override;
    void cleanupCache(const std::optional<QString> &cacheDirectory, std::stop_token stopToken = {}) override;
    IntegrityCheckResult checkRepository(const EngineConnection &connection,
                                         const std::optional<QString> &readDataSubset,
                                         std::stop_token stopToken = {}) override;
    void unlockStaleLocks(const EngineConnection &connection, std::stop_token stopToken = {}) override;
    QHash<QString, ResticNode> findNodeInSnapshots(const EngineConnection &connection, const QStringList &snapshotIDs,
                                                   const QString &nodePath, std::stop_token stopToken = {}) override;

private:
    void log(const QString &operation, const EngineConnection &connection, const QStringList &arguments = {});

    mutable std::mutex m_lock;
    QList<Call> m_calls;
};

} // namespace halvet::test
