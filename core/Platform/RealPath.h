#pragma once

#include <QString>

namespace halvet {

// Where a path leads, as the kernel reaches it: every symbolic link on the way is followed, the
// last name's too, and a ".." after a link goes up from the folder the link leads to. A part
// that does not exist yet is put below the real folder that will hold it, the way a restore or a
// save makes it; a link that leads nowhere is followed to the place it names. A relative path is
// taken from the working folder.
class RealPath
{
public:
    // The absolute path, free of links, ".", ".." and repeated "/". Throws
    // std::filesystem::filesystem_error when the kernel cannot go along the path: a loop of links,
    // a folder it may not search, a file where a folder is wanted.
    static QString of(const QString &path);
};

} // namespace halvet
