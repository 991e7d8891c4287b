/*
 * Writes a password to pw.key in a newly made private folder and later erases both. The
 * constructor opens the runtime folder, creates the folder and file relative to open descriptors,
 * and removes the folder again if a later step fails. cleanup() wipes the file before the folder
 * goes. The static functions and the stale-folder sweep use the same two helpers, wipeAndUnlinkAt
 * and removeTreeAt, which report no errors, so erasing is best effort.
 */
#include "EphemeralPasswordFile.h"

#include "Platform/PosixFile.h"
#include "Platform/UniqueFd.h"

#include "Security/EphemeralFileError.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace halvet {
namespace {

// The constructor and the sweep share this prefix; after a change, folders made under the old one
// would no longer be swept.
const QString kPasswordFolderPrefix = QStringLiteral("halvet-pw-");
const QString kPreviewFolderPrefix = QStringLiteral("halvet-ql-");
constexpr qint64 kMinimumWipeLength = 64;
constexpr qint64 kWipeChunk = 65536;

// O_NOFOLLOW makes the open fail when the name itself is a symbolic link, and O_DIRECTORY when it
// is anything but a folder.
int openDirectoryAt(int parentFd, const char *name)
{
    return PosixFile::openAt(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

bool ownedByUs(const struct stat &status)
{
    return status.st_uid == ::geteuid();
}

double modificationTime(const struct stat &status)
{
    return double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
}

void writeZeros(int fd, qint64 length)
{
    const std::vector<char> zeros(size_t(std::min(length, kWipeChunk)), 0);
    qint64 written = 0;
    // For 150000 bytes this writes 65536, 65536 and 18928. The offset advances by the chunk size
    // whatever pwrite returns, so the loop ends even on a full or failing disk.
    while (written < length) {
        const qint64 chunk = std::min(length - written, qint64(zeros.size()));
        // Results are not checked: a failing write leaves less to wipe, nothing more to do.
        [[maybe_unused]] const ssize_t result = ::pwrite(fd, zeros.data(), size_t(chunk), off_t(written));
        written += chunk;
    }
}

// Wipes and deletes the entry `name` of the folder `dirFd`: only a regular file that the user
// owns is opened (never through a symbolic link) and overwritten; any entry is then unlinked.
void wipeAndUnlinkAt(int dirFd, const char *name, qint64 fallbackLength)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no reader.
    UniqueFd file(PosixFile::openAt(dirFd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (file.isOpen()) {
        struct stat status {};
        // Type and owner are read from the open descriptor, so they describe the very file about
        // to be overwritten, even if the name has since been reused.
        const bool known = ::fstat(file.get(), &status) == 0;
        if (known && S_ISREG(status.st_mode) && ownedByUs(status)) {
            // The fallback applies when the size is zero or less. A 20-byte file gets 64 zeros, a
            // 100-byte file 100.
            qint64 length = status.st_size > 0 ? qint64(status.st_size) : fallbackLength;
            length = std::max(length, kMinimumWipeLength);
            // The zeros are flushed before the unlink; without that, the kernel could discard the
            // unwritten pages together with the deleted file, and the old bytes would stay on
            // disk.
            writeZeros(file.get(), length);
            ::fsync(file.get());
        }
        file.reset();
    }
    ::unlinkat(dirFd, name, 0);
}

// The names in a folder (without "." and ".."); nothing when it cannot be listed.
std::optional<std::vector<std::string>> listEntries(int dirFd)
{
    // closedir() also closes the descriptor it was given, so a duplicate is handed over and dirFd
    // stays open for the caller. Both share one read position: a second listing of the same dirFd
    // would begin where the first stopped.
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return std::nullopt;
    DIR *listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Removes the folder `name` of `parentFd` with everything in it that the user owns. Regular
// files are wiped first when `wipeFiles` is set. Symbolic links are removed, never followed;
// entries owned by someone else are left alone (and so is then the folder).
void removeTreeAt(int parentFd, const char *name, bool wipeFiles)
{
    struct stat before {};
    if (::fstatat(parentFd, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(before.st_mode)
        || !ownedByUs(before))
        return;
    UniqueFd dir(openDirectoryAt(parentFd, name));
    if (!dir.isOpen())
        return;
    // The folder was examined by name and then opened by name; equal device and inode numbers show
    // that both steps met the same folder.
    struct stat opened {};
    if (::fstat(dir.get(), &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
        return;

    // Names are collected before anything is deleted, so removals do not disturb a listing still
    // being read.
    const std::optional<std::vector<std::string>> names = listEntries(dir.get());
    if (!names)
        return;
    for (const std::string &entryName : *names) {
        struct stat status {};
        if (::fstatat(dir.get(), entryName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // kind unknown: leave it
        if (!ownedByUs(status))
            continue;
        if (S_ISDIR(status.st_mode)) {
            // The recursive call repeats the type, owner and identity checks for the subfolder.
            removeTreeAt(dir.get(), entryName.c_str(), wipeFiles);
        } else if (S_ISREG(status.st_mode) && wipeFiles) {
            const qint64 size = qint64(status.st_size);
            wipeAndUnlinkAt(dir.get(), entryName.c_str(), size > kMinimumWipeLength ? size : kMinimumWipeLength);
        } else {
            ::unlinkat(dir.get(), entryName.c_str(), 0);
        }
    }
    // AT_REMOVEDIR refuses a folder that still has entries, which is how a skipped entry keeps its
    // folder in place.
    dir.reset();
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

// Opens the temporary folder when it is private: a folder (not a link to one) that the user owns
// and nobody else may write to. Invalid otherwise.
int openPrivateFolder(const QString &folder)
{
    if (folder.isEmpty()) {
        // Callers report errno, so the paths that fail without a failing system call set it
        // themselves.
        errno = ENOENT;
        return -1;
    }
    const int fd = PosixFile::openAt(AT_FDCWD, QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat status {};
    // 022 selects the write bits of group and others: mode 0700 gives 0 and passes, 0775 gives 020
    // and is refused.
    if (::fstat(fd, &status) != 0 || !ownedByUs(status) || (status.st_mode & 022) != 0) {
        ::close(fd);
        // Set after close(), which may change errno.
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Runs `action` with the open folder that holds `path` and the entry's name in it; nothing when
// that folder cannot be opened.
template <typename Action>
void atEntry(const QString &path, Action action)
{
    const QFileInfo info(path);
    UniqueFd parent(PosixFile::openAt(AT_FDCWD, QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY));
    if (parent.isOpen())
        action(parent.get(), QFile::encodeName(info.fileName()).constData());
}

} // namespace

QString EphemeralPasswordFile::temporaryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

EphemeralPasswordFile::EphemeralPasswordFile(const QString &password)
{
    const QString folder = temporaryFolder();
    const QString folderName = kPasswordFolderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_directoryURL = QDir(folder).filePath(folderName);
    m_fileURL = QDir(m_directoryURL).filePath(QStringLiteral("pw.key"));
    const QByteArray nameBytes = QFile::encodeName(folderName);

    // The result of mkpath is not needed: if the folder is missing afterwards, openPrivateFolder
    // fails and supplies the error code.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    UniqueFd temporary(openPrivateFolder(folder));
    if (!temporary.isOpen())
        throw EphemeralFileError(EphemeralFileError::Kind::directoryCreationFailed, errno, folder);
    // mkdirat fails if the name already exists, so the folder is known to be new.
    if (::mkdirat(temporary.get(), nameBytes.constData(), 0700) != 0)
        throw EphemeralFileError(EphemeralFileError::Kind::directoryCreationFailed, errno, m_directoryURL);

    // Always throws, so the code after each use runs only with a valid descriptor. The code is
    // passed by value: errno is read before the removal's system calls can overwrite it.
    const auto failAndRemoveFolder = [&temporary, &nameBytes](EphemeralFileError::Kind kind, int code) {
        removeTreeAt(temporary.get(), nameBytes.constData(), false);
        throw EphemeralFileError(kind, code);
    };

    UniqueFd dir(openDirectoryAt(temporary.get(), nameBytes.constData()));
    if (!dir.isOpen())
        failAndRemoveFolder(EphemeralFileError::Kind::passwordFileCreationFailed, errno);
    // O_EXCL refuses an existing file. The mode given here is reduced by the process umask, so
    // fchmod afterwards sets exactly 0600.
    UniqueFd file(PosixFile::openAt(dir.get(), "pw.key", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (!file.isOpen())
        failAndRemoveFolder(EphemeralFileError::Kind::passwordFileCreationFailed, errno);
    ::fchmod(file.get(), 0600);

    const QByteArray bytes = password.toUtf8();
    // Stays 0 for an empty password, which then passes the length check below and leaves an empty
    // file.
    ssize_t written = 0;
    if (!bytes.isEmpty()) {
        do {
            written = ::write(file.get(), bytes.constData(), size_t(bytes.size()));
        } while (written < 0 && errno == EINTR);
    }
    file.reset();
    // Only an interrupted write is retried. A short one, say 10 of 20 bytes, is reported as EIO,
    // since a truncated password would be useless.
    if (written != ssize_t(bytes.size()))
        failAndRemoveFolder(EphemeralFileError::Kind::passwordFileIncompleteWrite, EIO);

    m_byteLength = std::max(qint64(bytes.size()), kMinimumWipeLength);
}

EphemeralPasswordFile::~EphemeralPasswordFile()
{
    cleanup();
}

void EphemeralPasswordFile::cleanup()
{
    {
        // The lock covers only the flag, not the file work. The first caller claims the job; a
        // later one returns without waiting for the wipe to finish.
        const std::lock_guard guard(m_lock);
        if (m_cleanedUp)
            return;
        m_cleanedUp = true;
    }

    UniqueFd dir(PosixFile::openAt(AT_FDCWD, QFile::encodeName(m_directoryURL).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (dir.isOpen())
        wipeAndUnlinkAt(dir.get(), "pw.key", m_byteLength);
    // No wiping is asked for here because pw.key has just been handled; other files in the folder,
    // such as an askpass script, are simply unlinked.
    atEntry(m_directoryURL, [](int parent, const char *name) { removeTreeAt(parent, name, false); });
}

void EphemeralPasswordFile::zeroWipeAndUnlink(const QString &fileURL, qint64 fallbackLength)
{
    atEntry(fileURL, [fallbackLength](int parent, const char *name) { wipeAndUnlinkAt(parent, name, fallbackLength); });
}

void EphemeralPasswordFile::zeroWipeAndRemoveFolder(const QString &folderURL)
{
    atEntry(folderURL, [](int parent, const char *name) { removeTreeAt(parent, name, true); });
}

void EphemeralPasswordFile::sweepStaleDirectories(bool includeRecent, double maxAgeSeconds)
{
    UniqueFd temporary(openPrivateFolder(temporaryFolder()));
    if (!temporary.isOpen())
        return;

    const std::optional<std::vector<std::string>> entries = listEntries(temporary.get());
    if (!entries)
        return;

    // File times are wall-clock times, so the age needs CLOCK_REALTIME rather than a monotonic
    // clock.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const double nowSeconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;

    const QByteArray pwPrefix = kPasswordFolderPrefix.toUtf8();
    const QByteArray qlPrefix = kPreviewFolderPrefix.toUtf8();
    for (const std::string &name : *entries) {
        const QByteArray bytes = QByteArray::fromStdString(name);
        if (!bytes.startsWith(pwPrefix) && !bytes.startsWith(qlPrefix))
            continue;
        struct stat status {};
        if (::fstatat(temporary.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)
            || !ownedByUs(status))
            continue;
        // With maxAgeSeconds 3600, a folder modified 600 seconds ago stays and one from 7200
        // seconds ago goes. A time in the future gives a negative age and counts as recent. A
        // folder's time changes when entries are added or removed, not when a file in it is
        // rewritten.
        if (!includeRecent && nowSeconds - modificationTime(status) < maxAgeSeconds)
            continue;
        removeTreeAt(temporary.get(), name.c_str(), true);
    }
}

} // namespace halvet
