#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace halvet {

// The cache-directory tag that restic's "--exclude-caches" honours: a file "CACHEDIR.TAG" whose
// first bytes are the signature. restic keeps a tagged folder and its tag file, and leaves out
// everything else in it. A tag file that is missing, too short or signed otherwise marks nothing
// (restic warns about the last two and keeps the folder's contents).
class CacheDirectoryTag
{
public:
    static QString fileName() { return QStringLiteral("CACHEDIR.TAG"); }
    static QByteArray signature() { return QByteArrayLiteral("Signature: 8a477f597d28d172789f06886806bc55"); }

    // Whether `folder` holds a valid tag: something named fileName() is there (a link counts),
    // and what it leads to starts with signature(). Reads the file system.
    static bool marks(const QString &folder);
    // The folders above `path`, up to the root, that marks(), nearest first.
    static QStringList markedFoldersAbove(const QString &path);
};

} // namespace halvet
