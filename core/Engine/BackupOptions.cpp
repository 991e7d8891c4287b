/*
 * Builds a set of backup options from explicit values, moving the lists and the lock duration in
 * and bounding just the progress rate: 0 becomes 1, 120 becomes 60, and 25 stays 25.
 */
#include "BackupOptions.h"

#include <algorithm>
#include <utility>

namespace halvet {

BackupOptions::BackupOptions(QStringList tags, QStringList excludes, bool excludeCloudFiles, bool excludeCaches,
                             bool oneFileSystem, std::optional<qint64> excludeLargerThanGB, int progressFPS,
                             std::optional<QString> retryLockDuration)
    : tags(std::move(tags))
    , excludes(std::move(excludes))
    , excludeCloudFiles(excludeCloudFiles)
    , excludeCaches(excludeCaches)
    , oneFileSystem(oneFileSystem)
    , excludeLargerThanGB(excludeLargerThanGB)
    , progressFPS(std::clamp(progressFPS, 1, 60))
    , retryLockDuration(std::move(retryLockDuration))
{
}

} // namespace halvet
