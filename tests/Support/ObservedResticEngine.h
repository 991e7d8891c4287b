#pragma once

#include "Engine/ResticEngine.h"

#include <QList>
#include <QString>
#include <mutex>
#include <optional>
#include <type_traits>

namespace halvet::test {

// The real restic engine, noting how each of its blocking calls ended: with restic's answer, a
// failure, or stopped by its caller. For tests that must see that work was stopped, not only
// that its result was dropped.
class ObservedResticEngine : public BackupEngine
{
public:
    enum class Ending { running, answered, failed, stopped };

    explicit ObservedResticEngine(const QString &executable);

    // How the calls of the operation (the BackupEngine member's name, e.g. "findSnapshotNodes")
    // ended, in the order they started; `running` for those still at work. A subject picks the
    // calls about it: a search's pattern, a listing's folder.
    QList<Ending> endings(const QString &operation, const std::optional<QString> &subject = std::nullopt) const;
    // From now on, calls of the operation fail as a failed restic run does, without running it.
    void refuse(const QString &operation);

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
    IntegrityCheckResult checkRepository(const EngineConnection &connection, const std::optional<QString> &readDataSubset,
                                         std::stop_token stopToken = {}) override;
    void unlockStaleLocks(const EngineConnection &connection, std::stop_token stopToken = {}) override;
    QHash<QString, ResticNode> findNodeInSnapshots(const EngineConnection &connection, const QStringList &snapshotIDs,
                                                   const QString &nodePath, std::stop_token stopToken = {}) override;

private:
    struct Call
    {
        QString operation;
        QString subject;
        Ending ending = Ending::running;
    };

    // Runs the engine's call and notes its ending.
    template <typename Work>
    auto observe(const QString &operation, const QString &subject, Work work) -> decltype(work());

    ResticEngine m_engine;
    mutable std::mutex m_lock;
    QList<Call> m_calls;
    QStringList m_refused;
};

} // namespace halvet::test
