#include "PathProbeCache.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QVariantMap>

#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace halvet {

// Where look-up threads leave their answers: the cache while it exists, nothing afterwards.
struct PathProbeCache::Mailbox
{
    std::mutex lock;
    PathProbeCache *owner = nullptr;
};

PathProbeCache::PathProbeCache(QObject *parent)
    : QObject(parent)
    , m_reader(&PathProbeCache::readFileSystem)
    , m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->owner = this;
}

PathProbeCache::~PathProbeCache()
{
    std::lock_guard guard(m_mailbox->lock);
    m_mailbox->owner = nullptr;
}

std::optional<PathProbeCache::Entry> PathProbeCache::cached(const QString &path) const
{
    const auto found = m_entries.constFind(path);
    if (found == m_entries.constEnd())
        return std::nullopt;
    return *found;
}

void PathProbeCache::request(const QString &path)
{
    if (path.isEmpty() || m_entries.contains(path) || m_pending.contains(path))
        return;
    m_pending.insert(path);
    // A thread of its own: a look-up on a drive that does not answer must hold up no other.
    std::thread([mailbox = m_mailbox, reader = m_reader, path] {
        const Entry entry = reader(path);
        std::lock_guard guard(mailbox->lock);
        if (!mailbox->owner)
            return;
        // Posted while the owner is known to exist; Qt drops the call if it is deleted before
        // the call runs.
        QMetaObject::invokeMethod(
            mailbox->owner, [owner = mailbox->owner, path, entry] { owner->deliver(path, entry); },
            Qt::QueuedConnection);
    }).detach();
}

std::optional<PathProbeCache::Entry> PathProbeCache::lookup(const QString &path)
{
    std::optional<Entry> entry = cached(path);
    if (!entry)
        request(path);
    return entry;
}

void PathProbeCache::clear()
{
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    emit updated();
}

DefaultFileFilter::FolderProbe PathProbeCache::folderProbe()
{
    return [this](const QString &path) -> std::optional<bool> {
        const std::optional<Entry> entry = lookup(path);
        return entry ? entry->isFolder : std::nullopt;
    };
}

DefaultFileFilter::SizeProbe PathProbeCache::cachedSizeProbe() const
{
    return [this](const QString &path) -> std::optional<qint64> {
        const std::optional<Entry> entry = cached(path);
        return entry ? entry->size : std::nullopt;
    };
}

QVariantList PathProbeCache::sourceRows(const QStringList &paths)
{
    const DefaultFileFilter::FolderProbe probe = folderProbe();
    QVariantList rows;
    for (const QString &path : paths) {
        const bool isFile = DefaultFileFilter::isSingleFileSourcePath(path, probe);
        rows.append(QVariantMap{
            {QStringLiteral("path"), path},
            {QStringLiteral("symbol"), isFile ? QStringLiteral("doc.text.fill") : QStringLiteral("folder.fill")},
        });
    }
    return rows;
}

PathProbeCache::Entry PathProbeCache::readFileSystem(const QString &path)
{
    Entry entry;
    const QFileInfo info(path);
    if (info.exists())
        entry.isFolder = info.isDir();
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0)
        entry.size = qint64(status.st_size);
    return entry;
}

void PathProbeCache::deliver(const QString &path, const Entry &entry)
{
    m_pending.remove(path);
    m_entries.insert(path, entry);
    emit updated();
}

} // namespace halvet
