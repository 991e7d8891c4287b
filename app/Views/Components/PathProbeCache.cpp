/*
 * Answers questions about paths from memory and leaves the reading of the file system to detached
 * threads, so a drive that does not answer holds up no caller. On a miss, lookup() queues a
 * look-up in the pool all caches share; a thread runs the reader and posts the entry back to the
 * cache's own thread, which stores it and emits updated(), the cue to ask again. Threads reach a
 * cache only through its mailbox, which the destructor empties. The entries and the pending set
 * carry no lock, so they must be used on the cache's thread alone.
 */
#include "PathProbeCache.h"

#include "Engine/BackupSourcePaths.h"
#include "Engine/CacheDirectoryTag.h"
#include "Engine/SourceWalkNames.h"
#include "Storage/TildeExpansion.h"
#include "ViewModels/NavigationModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QVariantMap>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace halvet {

// Where look-up threads leave their answers: the cache while it exists, nothing afterwards.
struct PathProbeCache::Mailbox
{
    // The answer may be out of date as soon as the lock is released. It only saves needless reads;
    // deliver() looks at the owner again under the lock.
    bool isOpen()
    {
        std::lock_guard guard(lock);
        return owner != nullptr;
    }

    std::mutex lock;
    PathProbeCache *owner = nullptr;
};

// The look-up threads of all caches: started when there is work, up to kLookUpThreads, and kept.
// A thread takes the oldest queued look-up whose path no other thread is reading; the look-ups
// of a cache that is gone are dropped.
struct PathProbeCache::LookUpPool
{
    struct LookUp
    {
        QString path;
        Reader reader;
        std::shared_ptr<Mailbox> mailbox;
    };

    // Never destroyed: a thread may still wait on a drive when the program ends.
    static LookUpPool &shared()
    {
        static LookUpPool *const pool = new LookUpPool;
        return *pool;
    }

    void add(LookUp lookUp)
    {
        std::lock_guard guard(lock);
        queue.push_back(std::move(lookUp));
        // Starts a thread only when the queue outgrows the waiting ones: with two idle, a third
        // queued look-up (3 > 2) starts one, while a second does not.
        if (threads < kLookUpThreads && queue.size() > idle) {
            ++threads;
            std::thread([this] { work(); }).detach();
        }
        wake.notify_all();
    }

    void work()
    {
        std::unique_lock guard(lock);
        for (;;) {
            ++idle;
            auto next = queue.end();
            // The predicate leaves `next` at the look-up it found. The lock is held from there
            // until the erase, so the iterator stays valid.
            wake.wait(guard, [&] {
                next = std::find_if(queue.begin(), queue.end(),
                                    [&](const LookUp &queued) { return !reading.contains(queued.path); });
                return next != queue.end();
            });
            --idle;
            const LookUp lookUp = std::move(*next);
            queue.erase(next);
            // This takes a mailbox's lock while the pool's is held, so code that holds a mailbox's
            // lock must not call add(): the two could wait for each other.
            if (!lookUp.mailbox->isOpen())
                continue; // its screen is gone
            // Marked before the lock is released, so that another cache's look-up of this path
            // does not tie up a second thread on the same drive.
            reading.insert(lookUp.path);
            // The reader may wait on a drive for long. Holding the lock meanwhile would block
            // add(), and with it the thread of the cache that asks.
            guard.unlock();
            const Entry entry = lookUp.reader(lookUp.path);
            deliver(lookUp, entry);
            guard.lock();
            reading.remove(lookUp.path);
            // A look-up of the same path may go now.
            wake.notify_all();
        }
    }

    static void deliver(const LookUp &lookUp, const Entry &entry)
    {
        std::lock_guard guard(lookUp.mailbox->lock);
        PathProbeCache *owner = lookUp.mailbox->owner;
        if (!owner)
            return;
        // Posted while the owner is known to exist; Qt drops the call if it is deleted before
        // the call runs.
        QMetaObject::invokeMethod(
            owner, [owner, path = lookUp.path, entry] { owner->deliver(path, entry); }, Qt::QueuedConnection);
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<LookUp> queue;
    QSet<QString> reading;
    // Threads started so far. It never goes down, as work() does not return.
    int threads = 0;
    // Threads waiting in work(). A woken thread still counts until it has the lock and a look-up
    // to take.
    size_t idle = 0;
};

PathProbeCache::PathProbeCache(QObject *parent)
    : QObject(parent)
    , m_reader(&PathProbeCache::readFileSystem)
    , m_mailbox(std::make_shared<Mailbox>())
{
    // Queued look-ups share the mailbox, so it outlives the cache for as long as one of them
    // remains.
    m_mailbox->owner = this;
}

PathProbeCache::~PathProbeCache()
{
    // Waits for a deliver() that is just posting its call; after that, threads find no owner. The
    // QObject destructor then drops calls already posted.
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
    // A known path is not read again here; refresh() goes straight to lookUp() for that.
    if (path.isEmpty() || m_entries.contains(path))
        return;
    lookUp(path);
}

void PathProbeCache::lookUp(const QString &path)
{
    if (m_pending.contains(path))
        return;
    // Until deliver() removes the path, further requests and refreshes add no second look-up for
    // it.
    m_pending.insert(path);
    LookUpPool::shared().add({path, m_reader, m_mailbox});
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
    // Look-ups under way are not called off: their answers are stored when they arrive.
    m_entries.clear();
    emit updated();
}

void PathProbeCache::refresh()
{
    // The entries stay while they are read anew, so callers keep the old answer until a different
    // one replaces it.
    const QList<QString> known = m_entries.keys();
    for (const QString &path : known)
        lookUp(path);
}

void PathProbeCache::refreshOnChangesOf(const NavigationModel &navigation,
                                        const ScreenServices::Follow &followMountTable)
{
    if (followMountTable)
        followMountTable(this, [this] { refresh(); });
    // Reads when a sheet opens or is replaced, not when it closes. The captured reference stays
    // valid because the connection ends with its sender.
    connect(&navigation, &NavigationModel::activeSheetChanged, this, [this, &navigation] {
        if (navigation.activeSheet())
            refresh();
    });
    // Back from another application, where the user may have made, moved or linked a folder.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
}

DefaultFileFilter::FolderProbe PathProbeCache::folderProbe()
{
    // A miss queues a look-up and answers "unknown" for now, as does a path that was read but does
    // not exist.
    return [this](const QString &path) -> std::optional<bool> {
        const std::optional<Entry> entry = lookup(path);
        return entry ? entry->isFolder : std::nullopt;
    };
}

// Built on cached(): a miss gives nothing and starts no look-up, so another call must have
// requested the path, such as one through folderProbe().
DefaultFileFilter::SizeProbe PathProbeCache::cachedSizeProbe() const
{
    return [this](const QString &path) -> std::optional<qint64> {
        const std::optional<Entry> entry = cached(path);
        return entry ? entry->size : std::nullopt;
    };
}

DefaultFileFilter::CacheTagProbe PathProbeCache::cachedCacheTagProbe() const
{
    return [this](const QString &path) -> QStringList {
        const std::optional<Entry> entry = cached(path);
        return entry ? entry->cacheTaggedFolders : QStringList();
    };
}

SourceWalkNames::RealPath PathProbeCache::cachedRealPathProbe() const
{
    return [this](const QString &path) -> QString {
        const std::optional<Entry> entry = cached(path);
        // The path stands for itself when it is not known yet and when its real path is the same,
        // which readFileSystem() records by leaving realPath unset.
        return entry && entry->realPath ? *entry->realPath : path;
    };
}

DefaultFileFilter::SourceProbe PathProbeCache::sourceProbe()
{
    return [this](const QString &path) -> QString {
        const std::optional<Entry> entry = lookup(path);
        return entry && entry->linkTarget ? *entry->linkTarget : path;
    };
}

// Answers like cachedRealPathProbe(), but a miss also queues the look-up.
SourceWalkNames::RealPath PathProbeCache::realPathProbe()
{
    return [this](const QString &path) -> QString {
        const std::optional<Entry> entry = lookup(path);
        return entry && entry->realPath ? *entry->realPath : path;
    };
}

QVariantList PathProbeCache::sourceRows(const QStringList &paths, AppLanguage language)
{
    const DefaultFileFilter::FolderProbe probe = folderProbe();
    QVariantList rows;
    for (const QString &path : paths) {
        // The probe given here can queue a look-up, while the rest of the row reads only what is
        // cached. A new path may therefore show no link text until updated() leads to another
        // call.
        const bool isFile = DefaultFileFilter::isSingleFileSourcePath(path, probe);
        const QString trimmed = path.trimmed();
        const std::optional<Entry> entry =
            trimmed.isEmpty() ? std::nullopt : cached(TildeExpansion::expand(trimmed));
        QString linkTarget;
        // Asked before the link's target, since an entry can carry both and the target would hide
        // that there is nothing to back up.
        if (entry && entry->leadsRoundInALoop)
            linkTarget = localized(language, QStringLiteral("↻ 链接形成循环，没有可备份的内容"),
                                   QStringLiteral("↻ Its links lead round in a loop: nothing to back up"));
        else if (entry && entry->linkTarget)
            linkTarget = QStringLiteral("→ ") + *entry->linkTarget;
        rows.append(QVariantMap{
            {QStringLiteral("path"), path},
            {QStringLiteral("symbol"), isFile ? QStringLiteral("doc.text.fill") : QStringLiteral("folder.fill")},
            {QStringLiteral("linkTarget"), linkTarget},
        });
    }
    return rows;
}

PathProbeCache::Entry PathProbeCache::readFileSystem(const QString &path)
{
    Entry entry;
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is missing leaves isFolder unset, neither
    // folder nor file.
    if (info.exists())
        entry.isFolder = info.isDir();
    struct stat status {};
    // lstat() looks at the link itself, not at its target; stat() would never report a link here.
    // The size of a link is thus the length of its target's path: 5 for one to "/data".
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0) {
        entry.size = qint64(status.st_size);
        if (S_ISLNK(status.st_mode))
            entry.linkTarget = BackupSourcePaths::resolve(path);
    }
    entry.leadsRoundInALoop = BackupSourcePaths::leadsRoundInALoop(path);
    entry.cacheTaggedFolders = CacheDirectoryTag::markedFoldersAbove(path);
    if (QDir::isAbsolutePath(path)) {
        const QString real = SourceWalkNames::realPath(path);
        if (real != path)
            entry.realPath = real;
    }
    return entry;
}

void PathProbeCache::deliver(const QString &path, const Entry &entry)
{
    // Done before the comparison, so that an unchanged answer also frees the path for the next
    // refresh().
    m_pending.remove(path);
    const auto known = m_entries.constFind(path);
    // An equal entry emits nothing, so a refresh that finds no change causes no work in those who
    // listen to updated().
    if (known != m_entries.constEnd() && *known == entry)
        return;
    m_entries.insert(path, entry);
    emit updated();
}

} // namespace halvet
