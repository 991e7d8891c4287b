#include "AtomicFile.h"

#include "PosixFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <fcntl.h>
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

int AtomicFile::create(const QString &targetPath, const QUuid &id, mode_t mode)
{
    discard();
    const QByteArray temporaryPath = temporaryPathFor(targetPath, id);
    const int fd = PosixFile::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0)
        return lastError();
    m_fd = fd;
    m_temporaryPath = temporaryPath;
    m_targetPath = QFile::encodeName(QFileInfo(targetPath).absoluteFilePath());
    return 0;
}

int AtomicFile::createUnique(const QString &targetPath)
{
    discard();
    const QFileInfo target(targetPath);
    QByteArray temporaryPath =
        QFile::encodeName(target.absolutePath()) + '/' + temporaryNameFor(target.fileName(), ".halvet-save-XXXXXX");
    int fd;
    do {
        fd = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return lastError();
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
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporaryPath.isEmpty())
        ::unlink(std::exchange(m_temporaryPath, QByteArray()).constData());
}

bool AtomicFile::syncToStorage(int fd) const
{
    return m_calls.syncToStorage ? m_calls.syncToStorage(fd) : ::fsync(fd) == 0;
}

} // namespace halvet
