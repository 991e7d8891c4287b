#pragma once

#include <QString>

namespace halvet {

// Keeps restic's local cache folder within a size cap. Called synchronously; the operations that
// may fail throw CacheGovernorError.
class CacheGoverning
{
public:
    virtual ~CacheGoverning() = default;

    // The folder governed; every engine connection carries it.
    virtual QString cacheDirectory() const = 0;
    // Bytes of the regular files below the folder.
    virtual qint64 currentSizeBytes() const = 0;
    // Deletes the folder with its contents; nothing to do when it is missing.
    virtual void purge() const = 0;
    // Deletes the top-level entries whose newest change is oldest until the rest fits the cap;
    // returns the bytes freed.
    virtual qint64 enforceCap(qint64 maxBytes) const = 0;
};

} // namespace halvet
