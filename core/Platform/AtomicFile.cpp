#include "AtomicFile.h"

#include "PosixFile.h"
#include "UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace halvet {

namespace {

// errno, or EIO when a failing call left it unset.
int lastError()
{
    return errno != 0 ? errno : EIO;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The temporary file's name in the target's folder: "." + the target's name + `suffix`. A long
// target name gives up code points from its end (whole ones, never part of one), so that the
// name fits in a folder entry even when the target's own name uses all NAME_MAX bytes.
QByteArray temporaryNameFor(const QString &targetName, const QByteArray &suffix)
{
    QString name = targetName;
    QByteArray encoded = QFile::encodeName(name);
    const qsizetype room = NAME_MAX - 1 - suffix.size();
    while (encoded.size() > room && !name.isEmpty()) {
        name.chop(name.size() > 1 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
        encoded = QFile::encodeName(name);
    }
    return '.' + encoded + suffix;
}

// The two name forms of a target's temporary files: the part before the random tail, the tail's
// length and which characters it may hold.
const QByteArray uuidSuffix = QByteArrayLiteral(".halvet-tmp-");
const QByteArray uniqueSuffix = QByteArrayLiteral(".halvet-save-");
constexpr qsizetype uuidLength = 36;
constexpr qsizetype uniqueLength = 6;

bool isTemporaryName(const QByteArray &name, const QByteArray &prefix, qsizetype tailLength, bool uuidTail)
{
    if (name.size() != prefix.size() + tailLength || !name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char c = name.at(i);
        const bool digit = c >= '0' && c <= '9';
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        if (uuidTail ? !(digit || (c >= 'A' && c <= 'F') || c == '-') : !(digit || upper || lower))
            return false;
    }
    return true;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the entry when it is a plain file that no process holds locked, checking that the
// name still leads to the file that was locked.
void removeIfUnheld(int folderFd, const char *name)
{
    const UniqueFd fd(PosixFile::openAt(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat opened {};
    if (!fd.isOpen() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return; // held by a running replacement, or a file system without locks: left alone
    struct stat named {};
    if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
        ::unlinkat(folderFd, name, 0);
}

} // namespace

AtomicFile::AtomicFile(StorageCalls calls)
    : m_calls(std::move(calls))
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

QByteArray AtomicFile::temporaryPathFor(const QString &targetPath, const QUuid &id)
{
    const QFileInfo target(targetPath);
    return QFile::encodeName(target.absolutePath()) + '/'
           + temporaryNameFor(target.fileName(), ".halvet-tmp-" + id.toString(QUuid::WithoutBraces).toUpper().toLatin1());
}

void AtomicFile::removeStaleTemporaryFiles(const QString &targetPath)
{
    const QFileInfo target(targetPath);
    const QByteArray uuidPrefix = temporaryNameFor(target.fileName(), uuidSuffix + QByteArray(uuidLength, '0')).chopped(uuidLength);
    const QByteArray uniquePrefix =
        temporaryNameFor(target.fileName(), uniqueSuffix + QByteArray(uniqueLength, 'X')).chopped(uniqueLength);

    const int folderFd = PosixFile::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folderFd < 0)
        return;
    DIR *folder = ::fdopendir(folderFd);
    if (!folder) {
        ::close(folderFd);
        return;
    }
    QList<QByteArray> stale;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (isTemporaryName(name, uuidPrefix, uuidLength, true) || isTemporaryName(name, uniquePrefix, uniqueLength, false))
            stale.append(name);
    }
    for (const QByteArray &name : std::as_const(stale))
        removeIfUnheld(::dirfd(folder), name.constData());
    ::closedir(folder);
}

bool AtomicFile::claim(int fd, const QByteArray &path)
{
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // Without locks on this file system no sweep can take the file either.
    if (locked != 0)
        return true;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && sameFile(opened, named))
        return true;
    ::close(fd);
    return false;
}

int AtomicFile::create(const QString &targetPath, const QUuid &id, mode_t mode)
{
    discard();
    removeStaleTemporaryFiles(targetPath);
    const QByteArray temporaryPath = temporaryPathFor(targetPath, id);
    int fd;
    do {
        fd = PosixFile::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        if (fd < 0)
            return lastError();
    } while (!claim(fd, temporaryPath));
    m_fd = fd;
    m_temporaryPath = temporaryPath;
    m_targetPath = QFile::encodeName(QFileInfo(targetPath).absoluteFilePath());
    return 0;
}

int AtomicFile::createUnique(const QString &targetPath)
{
    discard();
    removeStaleTemporaryFiles(targetPath);
    const QFileInfo target(targetPath);
    const QByteArray pattern = QFile::encodeName(target.absolutePath()) + '/'
                               + temporaryNameFor(target.fileName(), uniqueSuffix + QByteArray(uniqueLength, 'X'));
    QByteArray temporaryPath;
    int fd;
    do {
        temporaryPath = pattern;
        do {
            fd = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return lastError();
    } while (!claim(fd, temporaryPath));
    m_fd = fd;
    m_temporaryPath = temporaryPath;
    m_targetPath = QFile::encodeName(target.absoluteFilePath());
    return 0;
}

int AtomicFile::write(QByteArrayView data)
{
    if (m_fd < 0)
        return EBADF;
    qint64 written = 0;
    while (written < data.size()) {
        errno = 0;
        const char *from = data.data() + written;
        const qint64 size = data.size() - written;
        const qint64 count = m_calls.writeSome ? m_calls.writeSome(m_fd, from, size)
                                               : ::write(m_fd, from, static_cast<size_t>(size));
        if (count < 1) {
            if (count < 0 && errno == EINTR)
                continue;
            return lastError();
        }
        written += count;
    }
    return 0;
}

int AtomicFile::commit()
{
    if (m_fd < 0)
        return EBADF;
    int error = 0;
    errno = 0;
    if (!syncToStorage(m_fd))
        error = lastError();
    // The lock lives as long as any descriptor of the open file: this second one keeps it until
    // the rename is done, so that no sweep takes the finished file for a stale one.
    const UniqueFd lockHolder(::fcntl(m_fd, F_DUPFD_CLOEXEC, 0));
    // A failed close can be the first report of a write that never reached storage; the
    // descriptor is gone either way (retrying could close someone else's).
    if (::close(std::exchange(m_fd, -1)) != 0 && error == 0)
        error = errno == EINTR ? EIO : lastError();
    if (error == 0 && ::rename(m_temporaryPath.constData(), m_targetPath.constData()) != 0)
        error = lastError();
    if (error != 0) {
        discard();
        return error;
    }
    m_temporaryPath.clear();

    const int folder = PosixFile::open(folderOf(m_targetPath).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        syncToStorage(folder);
        ::close(folder);
    }
    return 0;
}

void AtomicFile::discard()
{
    // Removed while still held, so that no sweep meets it unlocked.
    if (!m_temporaryPath.isEmpty())
        ::unlink(std::exchange(m_temporaryPath, QByteArray()).constData());
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

bool AtomicFile::syncToStorage(int fd) const
{
    return m_calls.syncToStorage ? m_calls.syncToStorage(fd) : ::fsync(fd) == 0;
}

} // namespace halvet
