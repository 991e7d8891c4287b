/*
 * Makes, holds and clears away staging folders, with a lock on the folder itself as the sign that
 * it is in use. The constructor sweeps the parent folder, puts that parent on record and only then
 * makes the new folder, so that a process killed later can be cleaned up after by sweepRecorded().
 * Maker and sweeper both lock first and then compare the open descriptor with what the name shows,
 * because either may win the race for a fresh folder.
 */
#include "RestoreStagingFolder.h"

#include "AtomicFile.h"
#include "PosixFile.h"
#include "XdgBaseDirectories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace halvet {

namespace {

constexpr char stagingPrefix[] = ".halvet-restore-";
// sizeof counts the closing zero too, hence one less.
constexpr qsizetype stagingPrefixLength = sizeof(stagingPrefix) - 1;

// Device and inode together tell one file: as long as the first folder is held open, another made
// later under its name compares as different.
bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Waits until a sweep lets go of the lock. False means an error other than an interrupting signal,
// such as a file system without locks.
bool lockWaiting(int fd)
{
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

// The staging folders in `folder`, by name.
QList<QByteArray> stagingNamesIn(const QString &folder)
{
    QList<QByteArray> names;
    DIR *entries = ::opendir(QFile::encodeName(folder).constData());
    if (!entries)
        return names;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith(stagingPrefix) && name.size() > stagingPrefixLength)
            names.append(name);
    }
    ::closedir(entries);
    return names;
}

// A missing or unreadable record reads as an empty list; blank, relative and repeated lines are
// dropped.
QStringList recordedFolders()
{
    QFile record(RestoreStagingFolder::recordPath());
    if (!record.open(QIODevice::ReadOnly))
        return {};
    QStringList folders;
    for (const QByteArray &line : record.readAll().split('\n')) {
        const QString folder = QString::fromUtf8(line);
        if (folder.startsWith(QLatin1Char('/')) && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

// An empty list removes the record file. A failed write is not reported, so a restore goes on
// without its record.
void writeRecord(const QStringList &folders)
{
    const QString path = RestoreStagingFolder::recordPath();
    if (folders.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).path());
    AtomicFile file;
    if (file.create(path) == 0 && file.write((folders.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) == 0)
        file.commit();
}

// Writes `folder` down, once, so that a start-up finds what a killed restore left there.
void record(const QString &folder)
{
    QStringList folders = recordedFolders();
    if (folders.contains(folder))
        return;
    folders.append(folder);
    writeRecord(folders);
}

} // namespace

RestoreStagingFolder::RestoreStagingFolder(const QString &folder)
{
    removeStale(folder);
    record(folder);
    // A sweep in another process may take a new folder before it is held: another one is made then.
    for (int attempt = 0;; ++attempt) {
        // mkdtemp(3) replaces the six X in place, so this buffer holds the real name afterwards.
        QByteArray made = QFile::encodeName(folder) + '/' + stagingPrefix + "XXXXXX";
        if (!::mkdtemp(made.data()))
            throw std::system_error(errno, std::generic_category(), "Cannot make a folder in " + folder.toStdString());
        UniqueFd lock(PosixFile::open(made.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Kept now, because the calls that follow may overwrite errno before it is thrown.
        const int opened = lock.isOpen() ? 0 : errno;
        struct stat held {};
        struct stat named {};
        // Without locks on this file system no sweep can take it either.
        const bool taken = opened != 0
            || (lockWaiting(lock.get())
                && (::fstat(lock.get(), &held) != 0 || ::lstat(made.constData(), &named) != 0 || !sameFile(held, named)));
        // A folder counts as taken when it could not be opened, or when the lock was won but the
        // name is gone or leads to another folder.
        if (!taken) {
            m_path = QFile::decodeName(made);
            m_lock = std::move(lock);
            return;
        }
        // Attempts 0 to 8 make nine tries in all; EAGAIN then stands for a folder that was taken
        // each time.
        if (attempt >= 8)
            throw std::system_error(opened != 0 ? opened : EAGAIN, std::generic_category(),
                                    "Cannot keep a folder in " + folder.toStdString());
    }
}

// The body runs before the members are destroyed, so m_lock is released only after the removal.
RestoreStagingFolder::~RestoreStagingFolder()
{
    // Removed while still held, so that no sweep meets it unlocked.
    QDir(m_path).removeRecursively();
}

void RestoreStagingFolder::removeStale(const QString &folder)
{
    const QByteArray folderBytes = QFile::encodeName(folder);
    for (const QByteArray &name : stagingNamesIn(folder)) {
        const QByteArray path = folderBytes + '/' + name;
        // O_NOFOLLOW makes the open fail on a symbolic link, so the folder such a link names is
        // left alone.
        const UniqueFd fd(PosixFile::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (!fd.isOpen() || ::fstat(fd.get(), &opened) != 0 || !S_ISDIR(opened.st_mode) || opened.st_uid != ::geteuid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // held by a running restore, or a file system without locks: left alone
        // Between the listing and the lock the holder may have removed its folder and another may
        // have got the name; only the folder locked here may go.
        struct stat named {};
        if (::lstat(path.constData(), &named) == 0 && sameFile(opened, named))
            QDir(QFile::decodeName(path)).removeRecursively();
    }
}

void RestoreStagingFolder::sweepRecorded()
{
    const QStringList folders = recordedFolders();
    if (folders.isEmpty())
        return;
    QStringList kept;
    for (const QString &folder : folders) {
        removeStale(folder);
        // removeStale() does not tell what it left, so the folder is listed again: a staging
        // folder that is still there, held or not removable, keeps its parent on record.
        const QList<QByteArray> names = stagingNamesIn(folder);
        const bool holds = std::any_of(names.cbegin(), names.cend(), [&folder](const QByteArray &name) {
            struct stat status {};
            return ::lstat((QFile::encodeName(folder) + '/' + name).constData(), &status) == 0 && S_ISDIR(status.st_mode);
        });
        if (holds)
            kept.append(folder);
    }
    // The kept folders stay in their order, so the lists differ only when one was dropped;
    // otherwise the file is not written.
    if (kept != folders)
        writeRecord(kept);
}

QString RestoreStagingFolder::recordPath()
{
    return XdgBaseDirectories::stateHome() + QStringLiteral("/Halvet/restore-staging-folders");
}

} // namespace halvet
