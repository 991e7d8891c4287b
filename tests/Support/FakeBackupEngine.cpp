/*
 * Stands in for the backup engine: each operation first records its call in a list guarded by a
 * mutex, then runs the test's handler or falls back on a fixed outcome. Recording comes first, so
 * a call whose handler throws or blocks is already visible to calls(), operations() and count().
 * The handlers themselves are read without the mutex, so a test must set them before another
 * thread can call the operation. backup() and restore() hand their handler to an event stream, the
 * others run it directly on the calling thread.
 */
#include "FakeBackupEngine.h"

#include "Engine/ResticEngineError.h"

#include <condition_variable>

namespace halvet::test {

// Leaves the filter empty; forgetAndPrune, which has one to record, appends its entry itself.
void FakeBackupEngine::log(const QString &operation, const EngineConnection &connection, const QStringList &arguments)
{
    std::lock_guard lock(m_lock);
    m_calls.append(Call{operation, connection, arguments, std::nullopt});
}

QList<FakeBackupEngine::Call> FakeBackupEngine::calls() const
{
    // Returns a copy made under the lock, so a test can walk through it while other threads go on
    // adding calls.
    std::lock_guard lock(m_lock);
    return m_calls;
}

QStringList FakeBackupEngine::operations() const
{
    QStringList names;
    for (const Call &call : calls())
        names.append(call.operation);
    return names;
}

// Matches the whole name, case included, and returns 0 for an operation that was never called or
// is misspelt.
qsizetype FakeBackupEngine::count(const QString &operation) const
{
    return operations().count(operation);
}

void FakeBackupEngine::waitUntilStopped(std::stop_token stopToken)
{
    // The mutex is local and guards nothing; the wait merely requires a lock to hold.
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    // The predicate is never true, so only a stop request ends the wait, and one made before the
    // call ends it at once. A default-constructed token can never be stopped, so with it this
    // blocks for good.
    stopped.wait(lock, stopToken, [] { return false; });
    throw ResticEngineError::cancelled();
}

EngineBinaryInfo FakeBackupEngine::binaryInfo(std::stop_token stopToken)
{
    // The operation takes no connection, so the entry holds a default-constructed one.
    log(QStringLiteral("binaryInfo"), {});
    return onBinaryInfo ? onBinaryInfo(stopToken) : EngineBinaryInfo{};
}

ResticInitResult FakeBackupEngine::initRepository(const EngineConnection &connection, std::stop_token stopToken)
{
    log(QStringLiteral("initRepository"), connection);
    return onInitRepository ? onInitRepository(connection, stopToken) : ResticInitResult{};
}

QList<ResticSnapshot> FakeBackupEngine::verifyConnection(const EngineConnection &connection,
                                                         std::stop_token stopToken)
{
    log(QStringLiteral("verifyConnection"), connection);
    return onVerifyConnection ? onVerifyConnection(connection, stopToken) : QList<ResticSnapshot>{};
}

QString FakeBackupEngine::repositoryID(const EngineConnection &connection, std::stop_token stopToken)
{
    log(QStringLiteral("repositoryID"), connection);
    // The fallback depends on the address alone: two connections with the same URI count as the
    // same repository, and different URIs give different identifiers. A URI of "/srv/repo" gives
    // "id-/srv/repo".
    return onRepositoryID ? onRepositoryID(connection, stopToken)
                          : QStringLiteral("id-") + connection.backend.resticURI();
}

RetentionPreview FakeBackupEngine::previewForget(const EngineConnection &connection, RetentionPreset preset,
                                                 std::stop_token stopToken)
{
    log(QStringLiteral("previewForget"), connection, {rawValue(preset)});
    return onPreviewForget ? onPreviewForget(connection, preset, stopToken) : RetentionPreview{};
}

EventStream<BackupProgressEvent> FakeBackupEngine::backup(const EngineConnection &connection,
                                                          const QStringList &sources, const BackupOptions &options)
{
    // Logged on the caller's thread before the stream is made, so the call is counted as soon as
    // backup() returns, whatever the stream has done by then.
    log(QStringLiteral("backup"), connection, sources);
    // The lambda gets its own copies of the handler and the arguments, because it may outlive this
    // call and its reference parameters; replacing onBackup later does not affect a stream already
    // made.
    auto handler = onBackup;
    return EventStream<BackupProgressEvent>::start(
        [handler, connection, sources, options](const BackupYield &yield, std::stop_token stopToken) {
            // Without a handler the body returns without yielding, so the stream carries no
            // events, not even a summary.
            if (handler)
                handler(connection, sources, options, yield, stopToken);
        });
}

QList<ResticSnapshot> FakeBackupEngine::listSnapshots(const EngineConnection &connection, std::stop_token stopToken)
{
    log(QStringLiteral("listSnapshots"), connection);
    return onListSnapshots ? onListSnapshots(connection, stopToken) : QList<ResticSnapshot>{};
}

QList<ResticNode> FakeBackupEngine::listSnapshotDirectory(const EngineConnection &connection,
                                                          const QString &snapshotID,
                                                          const std::optional<QString> &directoryPath,
                                                          bool recursive, std::stop_token stopToken)
{
    // Always three arguments, so tests can rely on their positions: a missing path is logged as an
    // empty string, just like an empty path, and so is a listing that is not recursive.
    log(QStringLiteral("listSnapshotDirectory"), connection,
        {snapshotID, directoryPath.value_or(QString()), recursive ? QStringLiteral("recursive") : QString()});
    return onListSnapshotDirectory ? onListSnapshotDirectory(connection, snapshotID, directoryPath, recursive,
                                                             stopToken)
                                   : QList<ResticNode>{};
}

QList<ResticNode> FakeBackupEngine::findSnapshotNodes(const EngineConnection &connection, const QString &snapshotID,
                                                      const QString &pattern, std::stop_token stopToken)
{
    log(QStringLiteral("findSnapshotNodes"), connection, {snapshotID, pattern});
    return onFindSnapshotNodes ? onFindSnapshotNodes(connection, snapshotID, pattern, stopToken)
                               : QList<ResticNode>{};
}

void FakeBackupEngine::dumpFile(const EngineConnection &connection, const QString &snapshotID,
                                const QString &nodePath, const QString &destinationFileURL, std::stop_token stopToken)
{
    log(QStringLiteral("dumpFile"), connection, {snapshotID, nodePath, destinationFileURL});
    // Without a handler nothing is written to the destination; a test that needs the file must
    // create it in onDumpFile.
    if (onDumpFile)
        onDumpFile(connection, snapshotID, nodePath, destinationFileURL, stopToken);
}

EventStream<RestoreProgressEvent> FakeBackupEngine::restore(const EngineConnection &connection,
                                                            const QString &snapshotID,
                                                            const QStringList &includePaths,
                                                            const QString &targetDirectory,
                                                            RestoreOverwriteBehavior overwrite)
{
    // The three fixed arguments come first and the include paths last, so the paths start at index
    // 3 however many there are.
    log(QStringLiteral("restore"), connection,
        QStringList{snapshotID, targetDirectory, rawValue(overwrite)} + includePaths);
    // Copied for the same reason as in backup(): the stream's body must not depend on this
    // object's member or on the caller's references.
    auto handler = onRestore;
    return EventStream<RestoreProgressEvent>::start(
        [handler, connection, snapshotID, includePaths, targetDirectory,
         overwrite](const RestoreYield &yield, std::stop_token stopToken) {
            if (handler)
                handler(connection, snapshotID, includePaths, targetDirectory, overwrite, yield, stopToken);
        });
}

ForgetPruneResult FakeBackupEngine::forgetAndPrune(const EngineConnection &connection, RetentionPreset preset,
                                                   const std::optional<ForgetFilter> &filter,
                                                   std::stop_token stopToken, const LockWaitNotice &)
{
    {
        // The block releases the lock before the handler runs. The mutex is not recursive, so a
        // handler that asked for calls() under it would deadlock, and one held open by the test
        // would block every other logged call.
        std::lock_guard lock(m_lock);
        m_calls.append(Call{QStringLiteral("forgetAndPrune"), connection, {rawValue(preset)}, filter});
    }
    if (onForgetAndPrune)
        return onForgetAndPrune(connection, preset, filter, stopToken);
    // The fallback echoes the preset asked for, so a caller that reads it back sees its own
    // choice; the other fields keep their defaults.
    ForgetPruneResult result;
    result.preset = preset;
    return result;
}

void FakeBackupEngine::cleanupCache(const std::optional<QString> &cacheDirectory, std::stop_token stopToken)
{
    // No connection is involved, and a missing cache directory is logged as an empty string.
    log(QStringLiteral("cleanupCache"), {}, {cacheDirectory.value_or(QString())});
    if (onCleanupCache)
        onCleanupCache(cacheDirectory, stopToken);
}

IntegrityCheckResult FakeBackupEngine::checkRepository(const EngineConnection &connection,
                                                       const std::optional<QString> &readDataSubset,
                                                       std::stop_token stopToken)
{
    log(QStringLiteral("checkRepository"), connection, {readDataSubset.value_or(QString())});
    if (onCheckRepository)
        return onCheckRepository(connection, readDataSubset, stopToken);
    // The fallback is a check that passed just now, in UTC, with the requested subset echoed. A
    // default-constructed result is not relied on for `passed`, so a failed check has to be
    // scripted through onCheckRepository.
    IntegrityCheckResult result;
    result.passed = true;
    result.checkedAt = QDateTime::currentDateTimeUtc();
    result.readDataSubset = readDataSubset;
    return result;
}

void FakeBackupEngine::unlockStaleLocks(const EngineConnection &connection, std::stop_token stopToken)
{
    log(QStringLiteral("unlockStaleLocks"), connection);
    if (onUnlockStaleLocks)
        onUnlockStaleLocks(connection, stopToken);
}

QHash<QString, ResticNode> FakeBackupEngine::findNodeInSnapshots(const EngineConnection &connection,
                                                               const QStringList &snapshotIDs,
                                                               const QString &nodePath, std::stop_token stopToken)
{
    // The node path is argument 0 and the snapshot ids follow in the order given. The entry is
    // made before the throw below, so an unscripted lookup still counts as a call.
    log(QStringLiteral("findNodeInSnapshots"), connection, QStringList{nodePath} + snapshotIDs);
    if (!onFindNodeInSnapshots)
        throw ResticEngineError::commandFailed(1, QStringLiteral("find is not scripted"));
    return onFindNodeInSnapshots(connection, snapshotIDs, nodePath, stopToken);
}

} // namespace halvet::test
