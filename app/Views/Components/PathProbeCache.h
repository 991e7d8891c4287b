#pragma once

#include "Engine/DefaultFileFilter.h"
#include "Localization/AppLanguage.h"
#include "Views/Components/ScreenServices.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace halvet {

class NavigationModel;

// What the file system holds at paths, for screens that draw from it (is this source a file or
// a folder, how large is this file). A screen asks and is answered at once from what is known;
// an unknown path is looked up, once, and `updated` tells when the answer is in. Look-ups run on
// a few threads that every cache shares; a path that one of them reads is not read by another
// before it answered, so a drive that hangs holds a few threads at most. The GUI never waits
// for a look-up, and a cache that is gone by then drops the answer.
class PathProbeCache : public QObject
{
    Q_OBJECT

public:
    // What one look-up found.
    struct Entry
    {
        // Whether the item there (links followed) is a folder; nullopt when nothing is there.
        std::optional<bool> isFolder;
        // Its size, the final link not followed; nullopt when it cannot be read.
        std::optional<qint64> size;
        // For a symbolic link, what a backup of it as a source reads (BackupSourcePaths).
        std::optional<QString> linkTarget;
        // The folders above it that hold a valid cache tag (CacheDirectoryTag).
        QStringList cacheTaggedFolders;
        // Where the path leads with every link on the way resolved (SourceWalkNames::realPath),
        // when that is not the path itself.
        std::optional<QString> realPath;
        // The links on the way to it lead round in a loop (or further than the kernel follows):
        // nothing is there to back up (BackupSourcePaths::leadsRoundInALoop).
        bool leadsRoundInALoop = false;

        bool operator==(const Entry &) const = default;
    };
    // Reads the file system at one path; runs on a look-up thread.
    using Reader = std::function<Entry(const QString &path)>;
    // The look-up threads at most, for all caches together.
    static constexpr int kLookUpThreads = 4;

    explicit PathProbeCache(QObject *parent = nullptr);
    // Look-ups still running are left to end by themselves; their answers are dropped.
    ~PathProbeCache() override;

    // Replaces how paths are read (tests hold a look-up back with it).
    void setReader(Reader reader) { m_reader = std::move(reader); }

    // The entry when known; nullopt while not.
    std::optional<Entry> cached(const QString &path) const;
    // Starts a look-up unless the path is known or being looked up.
    void request(const QString &path);
    // cached(), and request() when not known.
    std::optional<Entry> lookup(const QString &path);
    // Whether some look-up has not answered yet.
    bool isLookingUp() const { return !m_pending.isEmpty(); }
    // Forgets every answer; running look-ups still deliver theirs.
    void clear();
    // Looks every known path up again (a drive came or went); each answer stands until its new
    // one is in.
    void refresh();
    // Refreshes whenever a drive is mounted or unmounted, whenever a sheet opens and whenever the
    // application becomes active again.
    void refreshOnChangesOf(const NavigationModel &navigation, const ScreenServices::Follow &followMountTable);

    // Probes for DefaultFileFilter that answer from the cache: an unknown path counts as holding
    // nothing. The folder probe also requests the unknown path; the size probe does not.
    DefaultFileFilter::FolderProbe folderProbe();
    DefaultFileFilter::SizeProbe cachedSizeProbe() const;
    DefaultFileFilter::CacheTagProbe cachedCacheTagProbe() const;
    // The path's real path when known, else the path itself.
    SourceWalkNames::RealPath cachedRealPathProbe() const;
    // What a backup reads for a source: its link target when known, else the path itself; an
    // unknown path is requested.
    DefaultFileFilter::SourceProbe sourceProbe();
    // cachedRealPathProbe(), and an unknown path is requested.
    SourceWalkNames::RealPath realPathProbe();

    // The rows of a list of source paths, in order: path, symbol ("doc.text.fill" for a single
    // file, else "folder.fill") and, for a source that is a symbolic link, "linkTarget": "→ " and
    // the path a backup reads instead (else empty); for a source whose links lead round in a loop,
    // "linkTarget" says so in the language; judged from what is known (unknown paths are
    // requested).
    QVariantList sourceRows(const QStringList &paths, AppLanguage language);

    // The file system's answer (QFileInfo for the kind, lstat for the size, BackupSourcePaths for
    // a link, CacheDirectoryTag for the folders above, SourceWalkNames for the real path).
    static Entry readFileSystem(const QString &path);

signals:
    // One or more answers came in.
    void updated();

private:
    struct Mailbox;
    struct LookUpPool;
    void lookUp(const QString &path);
    void deliver(const QString &path, const Entry &entry);

    Reader m_reader;
    QHash<QString, Entry> m_entries;
    QSet<QString> m_pending;
    std::shared_ptr<Mailbox> m_mailbox;
};

} // namespace halvet
