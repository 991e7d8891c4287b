/*
 * Checks folders on disk for restic's cache tag: one method tests a single folder, the other
 * climbs from a path through its parents and runs that test on each.
 */
#include "CacheDirectoryTag.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace halvet {

bool CacheDirectoryTag::marks(const QString &folder)
{
    // restic looks for the name without following a link, then reads through it.
    const QString tagPath = QDir(folder).filePath(fileName());
    struct stat status {};
    if (::lstat(QFile::encodeName(tagPath).constData(), &status) != 0)
        return false;
    QFile tag(tagPath);
    if (!tag.open(QIODevice::ReadOnly))
        return false;
    const QByteArray expected = signature();
    return tag.read(expected.size()) == expected;
}

QStringList CacheDirectoryTag::markedFoldersAbove(const QString &path)
{
    QStringList marked;
    QString folder = QDir::cleanPath(path);
    // The root is tested before the loop ends: "/a/b" gives "/a", then "/". A name without "/" has
    // no parent tested.
    while (folder != QLatin1String("/") && folder.contains(QLatin1Char('/'))) {
        folder = QFileInfo(folder).path();
        if (marks(folder))
            marked.append(folder);
    }
    return marked;
}

} // namespace halvet
