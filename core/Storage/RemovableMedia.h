#pragma once

#include <QString>
#include <QStringList>

namespace halvet {

// Where removable drives appear when they are plugged in: "/media/<user>/<name>",
// "/run/media/<user>/<name>" and "/media/<name>". A path below one of these roots belongs to a
// drive that may be absent.
class RemovableMedia
{
public:
    // Whether the path (already "~"-expanded) begins with "/media/" or "/run/media/".
    static bool isRemovableMediaPath(const QString &path);
    // The folders that can be the drive's mount point for such a path, innermost first:
    // "/media/<user>/<name>" then "/media/<name>" for a path below "/media/", and
    // "/run/media/<user>/<name>" for one below "/run/media/". Empty when the path names no drive
    // folder (the root itself, or a user folder without a drive name).
    static QStringList candidateVolumeFolders(const QString &path);
};

} // namespace halvet
