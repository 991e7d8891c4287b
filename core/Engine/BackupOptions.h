#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// The switches of one backup run; the engine turns them into restic arguments.
struct BackupOptions
{
    QStringList tags;
    QStringList excludes;
    bool excludeCloudFiles = false;
    bool excludeCaches = false;
    bool oneFileSystem = false;
    std::optional<qint64> excludeLargerThanGB;
    int progressFPS = 1;
    std::optional<QString> retryLockDuration;

    BackupOptions() = default;
    // Clamps the progress rate to 1...60; the fields stay changeable afterwards.
    BackupOptions(QStringList tags, QStringList excludes, bool excludeCloudFiles, bool excludeCaches,
                  bool oneFileSystem, std::optional<qint64> excludeLargerThanGB, int progressFPS,
                  std::optional<QString> retryLockDuration);

    bool operator==(const BackupOptions &) const = default;
};

} // namespace halvet
