/*
 * Measures, empties and trims one cache folder on the local disk. Private helpers read sizes and
 * change times without following symbolic links, and the size and date queries add these up over a
 * whole tree. Trimming builds on both: it ranks the folder's direct entries by the newest change
 * inside them and removes whole entries, oldest first, until the total fits the cap. Unreadable
 * measurements count as nothing, while a failed listing or deletion is thrown as
 * CacheGovernorError. The object holds only the path, so each call looks at the disk afresh.
 */
#include "LocalCacheGovernor.h"

#include "CacheGovernorError.h"
#include "Platform/AppIdentity.h"
#include "Platform/XdgBaseDirectories.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace halvet {

namespace {

// Stands for "no time could be read". As the lowest value it loses every std::max against a real
// time and sorts before all of them.
constexpr qint64 distantPast = std::numeric_limits<qint64>::min();
const QString cacheDirTag = QStringLiteral("CACHEDIR.TAG");

fs::path toPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// The entry's own content change in nanoseconds since the epoch (links not followed).
std::optional<qint64> modificationNanoseconds(const fs::path &path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    // The seconds are widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
    return qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
}

// A folder's own time changes when direct children come or go, not when a file deeper down is
// rewritten, so the whole tree has to be walked.
qint64 latestModificationNanoseconds(const fs::path &path)
{
    qint64 latest = modificationNanoseconds(path).value_or(distantPast);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(path, error)))
        return latest;
    // Folders without read permission are skipped; any other error ends the walk, and the newest
    // time found so far stands.
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (const std::optional<qint64> changed = modificationNanoseconds(it->path()))
            latest = std::max(latest, *changed);
    }
    return latest;
}

qint64 regularFileSize(const fs::path &path)
{
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return 0;
    const std::uintmax_t size = fs::file_size(path, error);
    // On failure file_size returns the largest unsigned value, which must not reach a sum.
    return error ? 0 : qint64(size);
}

} // namespace

LocalCacheGovernor::LocalCacheGovernor(const std::optional<QString> &cacheDirectory)
    : m_cacheDirectory(cacheDirectory
                           ? *cacheDirectory
                           : XdgBaseDirectories::cacheHome() + QLatin1Char('/') + AppIdentity::bundleIdentifier()
                                 + QStringLiteral("/restic-cache"))
{
}

qint64 LocalCacheGovernor::directorySizeBytes(const QString &path)
{
    const fs::path root = toPath(path);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(root, error);
    if (error || !fs::exists(status))
        return 0;
    // enforceCap also passes single files here, since a direct entry of the cache need not be a
    // folder.
    if (!fs::is_directory(status))
        return regularFileSize(root);
    qint64 total = 0;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
        total += regularFileSize(it->path());
    return total;
}

QDateTime LocalCacheGovernor::latestModificationDate(const QString &path)
{
    const qint64 nanoseconds = latestModificationNanoseconds(toPath(path));
    if (nanoseconds == distantPast)
        return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    // Fractions of a millisecond are dropped: 1999999 ns become 1 ms.
    return QDateTime::fromMSecsSinceEpoch(nanoseconds / 1000000, Qt::UTC);
}

qint64 LocalCacheGovernor::currentSizeBytes() const
{
    return directorySizeBytes(m_cacheDirectory);
}

void LocalCacheGovernor::purge() const
{
    const fs::path root = toPath(m_cacheDirectory);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(root, error)))
        return;
    // Removes the folder itself along with its contents, CACHEDIR.TAG included.
    fs::remove_all(root, error);
    if (error)
        throw CacheGovernorError(CacheGovernorError::Kind::deletionFailed, m_cacheDirectory);
}

// Returns the bytes freed. With entries of 40 (oldest), 30 and 50 bytes and a cap of 90, the total
// of 120 falls to 80 after the first removal, so the loop stops and 40 is returned.
qint64 LocalCacheGovernor::enforceCap(qint64 maxBytes) const
{
    if (maxBytes < 1)
        return 0;
    const fs::path root = toPath(m_cacheDirectory);
    std::error_code error;
    if (!fs::is_directory(fs::status(root, error)))
        return 0;
    qint64 remaining = directorySizeBytes(m_cacheDirectory);
    if (remaining <= maxBytes)
        return 0;

    struct Entry
    {
        fs::path path;
        qint64 newestChange;
    };
    std::vector<Entry> entries;
    fs::directory_iterator it(root, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        // The tag is kept, but its bytes still count in the total measured above.
        if (it->path().filename() == toPath(cacheDirTag))
            continue;
        entries.push_back({it->path(), 0});
    }
    // Thrown before anything is removed, so a partial listing never decides what goes.
    if (error)
        throw CacheGovernorError(CacheGovernorError::Kind::listingFailed, m_cacheDirectory);
    // Ties keep the name order, so the result does not depend on the directory's own order.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.path < b.path; });
    // Times are read once, ahead of the sort, so that the comparison works on fixed numbers even
    // if restic writes meanwhile.
    for (Entry &entry : entries)
        entry.newestChange = latestModificationNanoseconds(entry.path);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.newestChange < b.newestChange; });

    qint64 freed = 0;
    for (const Entry &entry : entries) {
        if (remaining <= maxBytes)
            break;
        // Has to be measured before the removal; afterwards there is nothing left to measure.
        const qint64 size = directorySizeBytes(fromPath(entry.path));
        fs::remove_all(entry.path, error);
        // Entries removed earlier in the loop stay removed.
        if (error)
            throw CacheGovernorError(CacheGovernorError::Kind::deletionFailed, fromPath(entry.path));
        freed += size;
        // An entry may have grown since the total was taken, hence the floor at 0.
        remaining = std::max<qint64>(0, remaining - size);
    }
    return freed;
}

} // namespace halvet
