#pragma once

#include "Services/DefaultFileFilter.h"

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

// What the file system holds at paths, for screens that draw from it (is this source a file or
// a folder, how large is this file). A screen asks and is answered at once from what is known;
// an unknown path is looked up on a thread of its own, once, and `updated` tells when the answer
// is in. A look-up that hangs on a slow or absent drive holds only its own thread: the GUI never
// waits for it, and a cache that is gone by then drops the answer.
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

        bool operator==(const Entry &) const = default;
    };
    // Reads the file system at one path; runs on a look-up thread.
    using Reader = std::function<Entry(const QString &path)>;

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
    // Forgets every answer (a drive came or went); running look-ups still deliver theirs.
    void clear();

    // Probes for DefaultFileFilter that answer from the cache: an unknown path counts as holding
    // nothing. The folder probe also requests the unknown path; the size probe does not.
    DefaultFileFilter::FolderProbe folderProbe();
    DefaultFileFilter::SizeProbe cachedSizeProbe() const;

    // The rows of a list of source paths, in order: path, and symbol ("doc.text.fill" for a
    // single file, else "folder.fill"), judged from what is known (unknown paths are requested).
    QVariantList sourceRows(const QStringList &paths);

    // The file system's answer (QFileInfo for the kind, lstat for the size).
    static Entry readFileSystem(const QString &path);

signals:
    // One or more answers came in.
    void updated();

private:
    struct Mailbox;
    void deliver(const QString &path, const Entry &entry);

    Reader m_reader;
    QHash<QString, Entry> m_entries;
    QSet<QString> m_pending;
    std::shared_ptr<Mailbox> m_mailbox;
};

} // namespace halvet
