#include "BackupSourcePaths.h"

#include "Platform/RealPath.h"
#include "SourceWalkNames.h"
#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace halvet {

namespace {

bool isLink(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A source entry that is not blank: as written (trimmed), what a run hands restic for it, and the
// real path of that folder.
struct ReadFolder
{
    QString entry;
    QString path;
    QString folder;
};

QList<ReadFolder> readFolders(const QStringList &entries, const BackupSourcePaths::Probe &resolve,
                              const BackupSourcePaths::Probe &real)
{
    QList<ReadFolder> folders;
    for (const QString &entry : entries) {
        const QString trimmed = entry.trimmed();
        if (TildeExpansion::expand(trimmed).isEmpty())
            continue;
        const QString path = resolve ? resolve(BackupSourcePaths::cleaned(trimmed)) : BackupSourcePaths::resolve(trimmed);
        folders.append({trimmed, path, real ? real(path) : SourceWalkNames::realPath(path)});
    }
    return folders;
}

} // namespace

QString BackupSourcePaths::cleaned(const QString &entry)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(TildeExpansion::expand(entry)));
}

QString BackupSourcePaths::resolve(const QString &entry)
{
    const QString path = cleaned(entry);
    if (!isLink(path))
        return path;
    try {
        return RealPath::of(path);
    } catch (const std::filesystem::filesystem_error &) {
        // A loop of links, or a folder on the way the kernel may not search: restic is given the
        // name and reports it.
        return path;
    }
}

QStringList BackupSourcePaths::resolveAll(const QStringList &entries, const Probe &resolve, const Probe &real)
{
    // A folder reached by a second name (a link above it, a drive mounted twice) is the same
    // folder.
    QStringList paths;
    QSet<QString> seen;
    for (const ReadFolder &read : readFolders(entries, resolve, real)) {
        if (!seen.contains(read.folder)) {
            seen.insert(read.folder);
            paths.append(read.path);
        }
    }
    return paths;
}

QStringList BackupSourcePaths::leftOut(const QStringList &before, const QStringList &after, const Probe &resolve,
                                       const Probe &real)
{
    QSet<QString> kept;
    for (const ReadFolder &read : readFolders(after, resolve, real))
        kept.insert(read.folder);
    QStringList removed;
    for (const ReadFolder &read : readFolders(before, resolve, real)) {
        if (!kept.contains(read.folder) && !removed.contains(read.entry))
            removed.append(read.entry);
    }
    return removed;
}

bool BackupSourcePaths::leadsRoundInALoop(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 && errno == ELOOP;
}

} // namespace halvet
