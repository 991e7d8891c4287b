#pragma once

#include <QString>
#include <QStringList>

namespace halvet {

// The paths a backup hands restic for a plan's sources. restic keeps a symbolic link as a link,
// so a source that is itself a link is replaced by what it leads to: the user chose the content.
// Links inside a source, and links in the folders above it, are left to restic.
class BackupSourcePaths
{
public:
    // The entry with "~" expanded, made absolute and cleaned; for a symbolic link, the kernel's
    // answer for where its chain of links ends (a relative link is read from the folder it really
    // is in, whatever links led there). A link that leads nowhere gives the missing path it names,
    // which restic reports as a missing source; one that leads round in a loop is given as it is
    // (leadsRoundInALoop()). Reads the file system.
    static QString resolve(const QString &entry);
    // resolve() of every entry that is not blank, in order: the sources of a backup run, and the
    // paths restic records for them in the snapshot.
    static QStringList resolveAll(const QStringList &entries);
    // The entry with "~" expanded, made absolute and cleaned; the file system is not read.
    static QString cleaned(const QString &entry);
    // Whether the links on the way to `path` lead round in a loop (or further than the kernel
    // follows): nothing is there to back up, and restic would keep the bare link.
    static bool leadsRoundInALoop(const QString &path);
};

} // namespace halvet
