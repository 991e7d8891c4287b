/*
 * Forwards engine calls to a real ResticEngine and keeps a list of those that pass through
 * observe(). Such a call is entered before its work starts, and its ending is written back when
 * the work returns or throws. endings() filters that list, while refuse() names operations whose
 * later calls throw before the engine is reached. One mutex guards both lists but is not held
 * while the engine works, so calls may overlap and a test may ask about one that is still running.
 * backup() and restore() hand out the engine's streams directly and leave no entry.
 */
#include "ObservedResticEngine.h"

#include "Engine/ResticEngineError.h"

namespace halvet::test {

ObservedResticEngine::ObservedResticEngine(const QString &executable)
    : m_engine(executable)
{
}

// Copies the endings out under the lock, so the returned list does not change when a running call
// ends later; ask again to see that. An operation that was not called gives an empty list.
QList<ObservedResticEngine::Ending> ObservedResticEngine::endings(const QString &operation,
                                                                  const std::optional<QString> &subject) const
{
    std::lock_guard lock(m_lock);
    QList<Ending> endings;
    for (const Call &call : m_calls) {
        // Without a subject, every call of the operation matches. An empty string still counts as
        // a subject: it picks only the calls noted with an empty one.
        if (call.operation == operation && (!subject || call.subject == *subject))
            endings.append(call.ending);
    }
    return endings;
}

// A refusal lasts as long as the object, since nothing takes a name off the list. Calls already
// past the check in observe() run on. Refusing "backup" or "restore" has no effect, because those
// two do not go through observe().
void ObservedResticEngine::refuse(const QString &operation)
{
    std::lock_guard lock(m_lock);
    m_refused.append(operation);
}

// The result type follows from the work, so one template serves calls with and without a result.
// Its body can stand here instead of in the header because it is private and its callers are all
// in this file.
template <typename Work>
auto ObservedResticEngine::observe(const QString &operation, const QString &subject, Work work)
    -> decltype(work())
{
    qsizetype index = 0;
    bool refused = false;
    {
        // The index is taken and the entry appended under the same lock. Otherwise two calls
        // starting together could both take index 0 and write their endings into one entry.
        std::lock_guard lock(m_lock);
        index = m_calls.size();
        refused = m_refused.contains(operation);
        // A refused call is entered as failed at once: it throws before the try block below, so
        // end() does not run for it.
        m_calls.append({operation, subject, refused ? Ending::failed : Ending::running});
    }
    if (refused)
        throw ResticEngineError::commandFailed(1, QStringLiteral("refused by the test"));
    // Reaches the entry by index and not by reference, because another call's append may move the
    // list's storage. Entries are not removed, so the index stays right.
    const auto end = [&](Ending ending) {
        std::lock_guard lock(m_lock);
        m_calls[index].ending = ending;
    };
    try {
        // A void result cannot be held in a variable, hence the two branches. Both note the answer
        // before returning, so a caller that has its result already finds the call as answered.
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            end(Ending::answered);
        } else {
            auto result = work();
            end(Ending::answered);
            return result;
        }
    } catch (const ResticEngineError &error) {
        // The kind of the error decides, not the stop token: a call that still returns its result
        // after a stop was requested counts as answered, and one that breaks for another reason
        // counts as failed.
        end(error.kind() == ResticEngineError::Kind::cancelled ? Ending::stopped : Ending::failed);
        throw;
    } catch (...) {
        // Closes the entry for exceptions of other types too; without this it would stay running
        // for good.
        end(Ending::failed);
        throw;
    }
}

EngineBinaryInfo ObservedResticEngine::binaryInfo(std::stop_token stopToken)
{
    return observe(QStringLiteral("binaryInfo"), {}, [&] { return m_engine.binaryInfo(stopToken); });
}

ResticInitResult ObservedResticEngine::initRepository(const EngineConnection &connection, std::stop_token stopToken)
{
    return observe(QStringLiteral("initRepository"), {}, [&] { return m_engine.initRepository(connection, stopToken); });
}

QList<ResticSnapshot> ObservedResticEngine::verifyConnection(const EngineConnection &connection, std::stop_token stopToken)
{
    return observe(QStringLiteral("verifyConnection"), {}, [&] { return m_engine.verifyConnection(connection, stopToken); });
}

QString ObservedResticEngine::repositoryID(const EngineConnection &connection, std::stop_token stopToken)
{
    return observe(QStringLiteral("repositoryID"), {}, [&] { return m_engine.repositoryID(connection, stopToken); });
}

RetentionPreview ObservedResticEngine::previewForget(const EngineConnection &connection, RetentionPreset preset,
                                                     std::stop_token stopToken)
{
    return observe(QStringLiteral("previewForget"), {},
                   [&] { return m_engine.previewForget(connection, preset, stopToken); });
}

EventStream<BackupProgressEvent> ObservedResticEngine::backup(const EngineConnection &connection,
                                                              const QStringList &sources, const BackupOptions &options)
{
    // Returned unobserved: the call returns a stream, so its return would not tell how the backup
    // ended.
    return m_engine.backup(connection, sources, options);
}

QList<ResticSnapshot> ObservedResticEngine::listSnapshots(const EngineConnection &connection, std::stop_token stopToken)
{
    return observe(QStringLiteral("listSnapshots"), {}, [&] { return m_engine.listSnapshots(connection, stopToken); });
}

QList<ResticNode> ObservedResticEngine::listSnapshotDirectory(const EngineConnection &connection,
                                                              const QString &snapshotID,
                                                              const std::optional<QString> &directoryPath,
                                                              bool recursive, std::stop_token stopToken)
{
    // A listing without a folder is noted under "/", while the engine still gets the empty
    // optional. Asking endings() for "/" therefore finds both this case and an explicit "/".
    return observe(QStringLiteral("listSnapshotDirectory"), directoryPath.value_or(QStringLiteral("/")), [&] {
        return m_engine.listSnapshotDirectory(connection, snapshotID, directoryPath, recursive, stopToken);
    });
}

QList<ResticNode> ObservedResticEngine::findSnapshotNodes(const EngineConnection &connection, const QString &snapshotID,
                                                          const QString &pattern, std::stop_token stopToken)
{
    // Only the pattern is the subject. The same pattern searched in two snapshots gives two
    // endings that the subject cannot tell apart.
    return observe(QStringLiteral("findSnapshotNodes"), pattern,
                   [&] { return m_engine.findSnapshotNodes(connection, snapshotID, pattern, stopToken); });
}

void ObservedResticEngine::dumpFile(const EngineConnection &connection, const QString &snapshotID,
                                    const QString &nodePath, const QString &destinationFileURL,
                                    std::stop_token stopToken)
{
    // The node's path is not noted, so asking endings() for a dump by its path finds nothing; ask
    // by operation alone.
    observe(QStringLiteral("dumpFile"), {},
            [&] { m_engine.dumpFile(connection, snapshotID, nodePath, destinationFileURL, stopToken); });
}

EventStream<RestoreProgressEvent> ObservedResticEngine::restore(const EngineConnection &connection,
                                                                const QString &snapshotID,
                                                                const QStringList &includePaths,
                                                                const QString &targetDirectory,
                                                                RestoreOverwriteBehavior overwrite)
{
    return m_engine.restore(connection, snapshotID, includePaths, targetDirectory, overwrite);
}

ForgetPruneResult ObservedResticEngine::forgetAndPrune(const EngineConnection &connection, RetentionPreset preset,
                                                       const std::optional<ForgetFilter> &filter,
                                                       std::stop_token stopToken, const LockWaitNotice &onLockWait)
{
    return observe(QStringLiteral("forgetAndPrune"), {},
                   [&] { return m_engine.forgetAndPrune(connection, preset, filter, stopToken, onLockWait); });
}

void ObservedResticEngine::cleanupCache(const std::optional<QString> &cacheDirectory, std::stop_token stopToken)
{
    observe(QStringLiteral("cleanupCache"), {}, [&] { m_engine.cleanupCache(cacheDirectory, stopToken); });
}

IntegrityCheckResult ObservedResticEngine::checkRepository(const EngineConnection &connection,
                                                           const std::optional<QString> &readDataSubset,
                                                           std::stop_token stopToken)
{
    return observe(QStringLiteral("checkRepository"), {},
                   [&] { return m_engine.checkRepository(connection, readDataSubset, stopToken); });
}

void ObservedResticEngine::unlockStaleLocks(const EngineConnection &connection, std::stop_token stopToken)
{
    observe(QStringLiteral("unlockStaleLocks"), {}, [&] { m_engine.unlockStaleLocks(connection, stopToken); });
}

QHash<QString, ResticNode> ObservedResticEngine::findNodeInSnapshots(const EngineConnection &connection,
                                                                   const QStringList &snapshotIDs,
                                                                   const QString &nodePath, std::stop_token stopToken)
{
    // One entry per call, however many snapshots are searched.
    return observe(QStringLiteral("findNodeInSnapshots"), nodePath,
                   [&] { return m_engine.findNodeInSnapshots(connection, snapshotIDs, nodePath, stopToken); });
}

} // namespace halvet::test
