#pragma once

#include "CacheGoverning.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace halvet {

// The restic cache on the local disk, by default <XDG cache home>/app.halvet.Halvet/restic-cache.
// The governor never creates the folder; restic does. The entry CACHEDIR.TAG is never trimmed.
class LocalCacheGovernor final : public CacheGoverning
{
public:
    explicit LocalCacheGovernor(const std::optional<QString> &cacheDirectory = std::nullopt);

    QString cacheDirectory() const override { return m_cacheDirectory; }
    qint64 currentSizeBytes() const override;
    void purge() const override;
    qint64 enforceCap(qint64 maxBytes) const override;

    // Bytes of the regular files at or below the path (symbolic links not followed); 0 when
    // nothing is there. Unreadable entries count nothing.
    static qint64 directorySizeBytes(const QString &path);
    // The newest content change at or below the path; the distant past when none can be read.
    static QDateTime latestModificationDate(const QString &path);

private:
    QString m_cacheDirectory;
};

} // namespace halvet
