#pragma once

#include <QString>
#include <QtGlobal>

namespace halvet {

// What probing a storage location with a key found.
struct ConnectionProbeResult
{
    enum class Kind {
        existingRepositoryUnlocked,     // a repository is there and the key opens it
        emptyLocationReadyToInitialize, // no repository yet; a new one can be initialized
        existingRepositoryRequiresKey,  // a repository is there but the key does not open it
        bucketMissing,                  // the S3 server has no such bucket: no repository, and a new one makes it
    };

    Kind kind = Kind::emptyLocationReadyToInitialize;
    // The repository's number of snapshots; only existingRepositoryUnlocked carries it.
    qint64 snapshotCount = 0;
    // The bucket's name; only bucketMissing carries it.
    QString bucket;

    static ConnectionProbeResult existingRepositoryUnlocked(qint64 snapshotCount)
    {
        return {Kind::existingRepositoryUnlocked, snapshotCount, {}};
    }
    static ConnectionProbeResult emptyLocationReadyToInitialize() { return {Kind::emptyLocationReadyToInitialize, 0, {}}; }
    static ConnectionProbeResult existingRepositoryRequiresKey() { return {Kind::existingRepositoryRequiresKey, 0, {}}; }
    static ConnectionProbeResult bucketMissing(const QString &bucket) { return {Kind::bucketMissing, 0, bucket}; }

    // Same case and, for an unlocked repository, the same count, for a missing bucket the same name.
    bool operator==(const ConnectionProbeResult &other) const
    {
        if (kind != other.kind)
            return false;
        if (kind == Kind::bucketMissing)
            return bucket == other.bucket;
        return kind != Kind::existingRepositoryUnlocked || snapshotCount == other.snapshotCount;
    }
};

} // namespace halvet
