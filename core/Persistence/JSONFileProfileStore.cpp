#include "JSONFileProfileStore.h"

#include "WorkspaceFileError.h"
#include "Platform/PrivateFolders.h"
#include "Platform/XdgBaseDirectories.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet {

JSONFileProfileStore::JSONFileProfileStore(std::optional<QString> fileURL)
    : m_fileURL(fileURL ? *fileURL : defaultFileURL())
{
}

QString JSONFileProfileStore::defaultFileURL()
{
    return XdgBaseDirectories::configHome() + QStringLiteral("/Halvet/profiles.json");
}

PersistedWorkspaceState JSONFileProfileStore::load()
{
    if (!QFileInfo::exists(m_fileURL))
        return PersistedWorkspaceState{};

    QFile file(m_fileURL);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkspaceFileError(WorkspaceFileError::Kind::read, m_fileURL, file.errorString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw WorkspaceFileError(WorkspaceFileError::Kind::read, m_fileURL, file.errorString());
    return PersistedWorkspaceState::fromJsonData(data, QDateTime::currentDateTimeUtc());
}

void JSONFileProfileStore::save(const PersistedWorkspaceState &state)
{
    const QFileInfo fileInfo(m_fileURL);
    const QString folder = fileInfo.absolutePath();
    if (const std::optional<PrivateFolders::Failure> failure = PrivateFolders::make(folder))
        throw WorkspaceFileError::fromErrno(WorkspaceFileError::Kind::createFolder, failure->path, failure->error);
    const QByteArray encodedFolder = QFile::encodeName(folder);
    ::chmod(encodedFolder.constData(), 0700);

    PersistedWorkspaceState document = state;
    document.schemaVersion = PersistedWorkspaceState::currentSchemaVersion;
    const QByteArray data = document.toJsonData();

    const QByteArray target = QFile::encodeName(fileInfo.absoluteFilePath());
    const QByteArray temporaryPrefix = encodedFolder + '/' + '.' + QFile::encodeName(fileInfo.fileName());

    // The direct path: a new temporary file under a fresh name, never through a link.
    const QByteArray temporaryPath =
        temporaryPrefix + ".halvet-tmp-" + makeTemporaryID().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool saved = fd >= 0 && writeAndReplace(fd, temporaryPath, target, data) == 0;

    if (!saved) {
        // Fallback: a second temporary file beside the target, private from its creation.
        QByteArray fallbackPath = temporaryPrefix + ".halvet-save-XXXXXX";
        const int fallbackFD = ::mkostemp(fallbackPath.data(), O_CLOEXEC);
        const int error = fallbackFD < 0 ? errno : writeAndReplace(fallbackFD, fallbackPath, target, data);
        if (error != 0)
            throw WorkspaceFileError::fromErrno(WorkspaceFileError::Kind::write, m_fileURL, error);
    }

    syncFolder(encodedFolder);
    ::chmod(target.constData(), 0600);
}

int JSONFileProfileStore::writeAndReplace(int fd, const QByteArray &temporaryPath, const QByteArray &target,
                                          const QByteArray &data)
{
    int error = 0;
    qint64 written = 0;
    while (written < data.size()) {
        errno = 0;
        const qint64 count = writeSome(fd, data.constData() + written, data.size() - written);
        if (count < 1) {
            if (count < 0 && errno == EINTR)
                continue;
            error = errno != 0 ? errno : EIO;
            break;
        }
        written += count;
    }
    if (error == 0) {
        errno = 0;
        if (!syncToStorage(fd))
            error = errno != 0 ? errno : EIO;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporaryPath.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporaryPath.constData());
    return error;
}

void JSONFileProfileStore::syncFolder(const QByteArray &folder)
{
    // Makes the rename itself durable; the document is in place whatever this reports.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    syncToStorage(fd);
    ::close(fd);
}

QUuid JSONFileProfileStore::makeTemporaryID() const
{
    return QUuid::createUuid();
}

qint64 JSONFileProfileStore::writeSome(int fd, const char *data, qint64 size)
{
    return ::write(fd, data, static_cast<size_t>(size));
}

bool JSONFileProfileStore::syncToStorage(int fd)
{
    return ::fsync(fd) == 0;
}

} // namespace halvet
