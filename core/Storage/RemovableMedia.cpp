/*
 * Decides from the text of a path alone which folders could be a removable drive's mount point;
 * the file system is not consulted.
 */
#include "RemovableMedia.h"

namespace halvet {
namespace {

const QString mediaRoot = QStringLiteral("/media/");
const QString runMediaRoot = QStringLiteral("/run/media/");

} // namespace

bool RemovableMedia::isRemovableMediaPath(const QString &path)
{
    return path.startsWith(mediaRoot) || path.startsWith(runMediaRoot);
}

QStringList RemovableMedia::candidateVolumeFolders(const QString &path)
{
    if (path.startsWith(runMediaRoot)) {
        const QStringList parts = path.mid(runMediaRoot.size()).split(QLatin1Char('/'));
        if (parts.size() < 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
            return {};
        return {runMediaRoot + parts.at(0) + QLatin1Char('/') + parts.at(1)};
    }
    if (path.startsWith(mediaRoot)) {
        // Both depths are possible here: "/media/u/disk/repo" gives "/media/u/disk", then
        // "/media/u", while "/media/disk" gives only itself. split() returns at least one part, so
        // at(0) needs no size test.
        const QStringList parts = path.mid(mediaRoot.size()).split(QLatin1Char('/'));
        if (parts.at(0).isEmpty())
            return {};
        QStringList folders;
        if (parts.size() >= 2 && !parts.at(1).isEmpty())
            folders.append(mediaRoot + parts.at(0) + QLatin1Char('/') + parts.at(1));
        folders.append(mediaRoot + parts.at(0));
        return folders;
    }
    return {};
}

} // namespace halvet
