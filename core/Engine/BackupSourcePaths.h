#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace halvet {

// The paths a backup hands restic for a plan's sources. restic keeps a symbolic link as a link,
// so a source that is itself a link is replaced by what it leads to: the user chose the content.
// Links inside a source, and links in the folders above it, are left to restic.
class BackupSourcePaths
{
public:
    // An answer for a path that stands in for the disk's.
    using Probe = std::function<QString(const QString &path)>;

    // The entry with "~" expanded, made absolute and cleaned; for a symbolic link, where the
    // kernel reaches through it (RealPath: a relative link is read from the folder it really is
    // in, whatever links led there). A link that leads nowhere gives the missing path the kernel
    // would make through it, which restic reports as a missing source; one that leads round in a
    // loop is given as it is (leadsRoundInALoop()). Reads the file system.
    static QString resolve(const QString &entry);
    // resolve() of every entry that is not blank, in order, each folder once: of entries the
    // kernel reaches at one place (through links on the way or above), the first is kept. The
    // sources of a backup run, and the paths restic records for them in the snapshot.
    // `resolve` stands in for resolve() of a cleaned entry and `real` for the kernel's answer for
    // a path (SourceWalkNames::realPath); each reads the disk when empty.
    static QStringList resolveAll(const QStringList &entries, const Probe &resolve = {}, const Probe &real = {});
    // The entries of `before`, trimmed and each once, whose folders no entry of `after` has a run
    // read: compared as resolveAll() compares them, so a folder named another way (through a link,
    // or by the folder a link leads to) is no removal.
    static QStringList leftOut(const QStringList &before, const QStringList &after, const Probe &resolve = {},
                               const Probe &real = {});
    // The entry with "~" expanded, made absolute and cleaned; the file system is not read.
    static QString cleaned(const QString &entry);
    // Whether the links on the way to `path` lead round in a loop (or further than the kernel
    // follows): nothing is there to back up, and restic would keep the bare link.
    static bool leadsRoundInALoop(const QString &path);
};

} // namespace halvet
