#pragma once

#include "BackupOptions.h"
#include "BackupProgressEvent.h"
#include "EngineBinaryInfo.h"
#include "EngineConnection.h"
#include "EventStream.h"
#include "ForgetFilter.h"
#include "ForgetPruneResult.h"
#include "IntegrityCheckResult.h"
#include "Engine/RetentionPreset.h"
#include "ResticInitResult.h"
#include "ResticLockNotice.h"
#include "ResticNode.h"
#include "ResticSnapshot.h"
#include "RestoreOverwriteBehavior.h"
#include "RestoreProgressEvent.h"
#include "RetentionPreview.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

namespace halvet {

// Everything the coordinator does that touches a repository. The blocking operations throw
// ResticEngineError, or unchanged the error of a step they delegate (EphemeralFileError for the
// password file or askpass script, std::filesystem::filesystem_error for a folder); a stop of
// their token cancels them (ResticEngineError::cancelled). The two streams start their work at
// once; cancelling or dropping a stream stops it.
class BackupEngine
{
public:
    virtual ~BackupEngine() = default;

    // 1. The restic executable: its version, fingerprint, architectures and size.
    virtual EngineBinaryInfo binaryInfo(std::stop_token stopToken = {}) = 0;
    // 2. Creates a new repository.
    virtual ResticInitResult initRepository(const EngineConnection &connection, std::stop_token stopToken = {}) = 0;
    // 3. Opens the repository with a short time-out and lists its snapshots, newest first.
    virtual QList<ResticSnapshot> verifyConnection(const EngineConnection &connection,
                                                   std::stop_token stopToken = {}) = 0;
    // 4. Backs the sources up into the repository. A source that does not exist, or whose links
    // lead round in a loop, is left out and named in the warning that ends the run.
    virtual EventStream<BackupProgressEvent> backup(const EngineConnection &connection, const QStringList &sources,
                                                    const BackupOptions &options) = 0;
    // 5. The repository's snapshots, newest first.
    virtual QList<ResticSnapshot> listSnapshots(const EngineConnection &connection, std::stop_token stopToken = {}) = 0;
    // 6. The entries of one folder of a snapshot (the whole subtree when recursive).
    virtual QList<ResticNode> listSnapshotDirectory(const EngineConnection &connection, const QString &snapshotID,
                                                    const std::optional<QString> &directoryPath, bool recursive,
                                                    std::stop_token stopToken = {}) = 0;
    // 7. The entries of a snapshot that match a search pattern.
    virtual QList<ResticNode> findSnapshotNodes(const EngineConnection &connection, const QString &snapshotID,
                                                const QString &pattern, std::stop_token stopToken = {}) = 0;
    // 8. Writes one file of a snapshot to a file; a link standing at the destination stays, and
    // the file it leads to is written.
    virtual void dumpFile(const EngineConnection &connection, const QString &snapshotID, const QString &nodePath,
                          const QString &destinationFileURL, std::stop_token stopToken = {}) = 0;
    // 9. Restores paths of a snapshot into a folder, made when missing (and taken away again,
    // when still empty, if the restore fails). No link on the disk is replaced: the folder given
    // through a link, and every folder of the snapshot whose place is a link, is restored into
    // the folder the link leads to.
    virtual EventStream<RestoreProgressEvent> restore(const EngineConnection &connection, const QString &snapshotID,
                                                      const QStringList &includePaths, const QString &targetDirectory,
                                                      RestoreOverwriteBehavior overwrite) = 0;
    // Told of a lock in a command's way: that the command waits for another program's lock, or
    // that it removed the lock of a program of this computer that had ended and goes on.
    using LockWaitNotice = std::function<void(const ResticLockNotice &notice)>;

    // 10. Forgets snapshots by the retention preset and prunes the repository. With a filter only
    // the filter's snapshots of that host (see ForgetFilter) are considered (and counted);
    // without one, every snapshot of the repository, grouped by host and paths. A lock in the way
    // is waited for; with onLockWait given, one that a program of this computer left when it ended
    // is removed instead, and either is told to it.
    virtual ForgetPruneResult forgetAndPrune(const EngineConnection &connection, RetentionPreset preset,
                                             const std::optional<ForgetFilter> &filter,
                                             std::stop_token stopToken = {},
                                             const LockWaitNotice &onLockWait = {}) = 0;
    // 11. Removes old folders from restic's local cache.
    virtual void cleanupCache(const std::optional<QString> &cacheDirectory, std::stop_token stopToken = {}) = 0;
    // 12. Checks the repository's integrity, optionally reading back a share of its data.
    virtual IntegrityCheckResult checkRepository(const EngineConnection &connection,
                                                 const std::optional<QString> &readDataSubset,
                                                 std::stop_token stopToken = {}) = 0;
    // 13. Removes stale locks. A lock that a running program holds stays: the call then throws
    // ResticEngineError::lockInUse naming its holder.
    virtual void unlockStaleLocks(const EngineConnection &connection, std::stop_token stopToken = {}) = 0;
    // 14. The node at exactly `nodePath` in each of the snapshots that holds one, by snapshot
    // identifier, read in one run over all of them. A snapshot whose tree cannot be read holds none.
    virtual QHash<QString, ResticNode> findNodeInSnapshots(const EngineConnection &connection,
                                                           const QStringList &snapshotIDs, const QString &nodePath,
                                                           std::stop_token stopToken = {}) = 0;
    // The repository's own identifier, from its configuration: the same wherever and under
    // whichever key the repository is opened.
    virtual QString repositoryID(const EngineConnection &connection, std::stop_token stopToken = {}) = 0;
    // What forgetAndPrune() over the whole repository would forget by the preset, from a dry run
    // that changes nothing and takes no lock.
    virtual RetentionPreview previewForget(const EngineConnection &connection, RetentionPreset preset,
                                           std::stop_token stopToken = {}) = 0;

    // forgetAndPrune() over the whole repository.
    ForgetPruneResult forgetAndPrune(const EngineConnection &connection, RetentionPreset preset,
                                     std::stop_token stopToken = {})
    {
        return forgetAndPrune(connection, preset, std::nullopt, stopToken);
    }
};

} // namespace halvet
