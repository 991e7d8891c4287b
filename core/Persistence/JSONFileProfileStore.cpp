#include "JSONFileProfileStore.h"

#include "WorkspaceFileError.h"
#include "WorkspaceFormatError.h"
#include "Platform/AtomicFile.h"
#include "Platform/PrivateFolders.h"
#include "Platform/XdgBaseDirectories.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <unistd.h>
#include <utility>

namespace halvet {

namespace {

// When the path, or a folder on its way, is a link that cannot be followed (it leads nowhere, or
// round in a loop): what to say of it, naming the link and where it leads. None when every link
// on the way leads somewhere (the file itself may still be missing).
std::optional<QString> unfollowableLinkOnPath(const QString &path)
{
    // The deepest part of the path that is there as an entry decides: below it nothing exists.
    QString entry = QFileInfo(path).absoluteFilePath();
    while (!entry.isEmpty() && entry != QLatin1String("/")) {
        const QByteArray encoded = QFile::encodeName(entry);
        struct stat own {};
        if (::lstat(encoded.constData(), &own) == 0) {
            struct stat followed {};
            if (!S_ISLNK(own.st_mode) || ::stat(encoded.constData(), &followed) == 0)
                return std::nullopt;
            const int error = errno;
            QByteArray leadsTo(PATH_MAX, '\0');
            const ssize_t length = ::readlink(encoded.constData(), leadsTo.data(), static_cast<size_t>(leadsTo.size()));
            leadsTo.resize(std::max<ssize_t>(length, 0));
            return QStringLiteral("%1 is a link to %2, which cannot be followed (%3)")
                .arg(entry, QFile::decodeName(leadsTo), qt_error_string(error));
        }
        entry = QFileInfo(entry).absolutePath();
    }
    return std::nullopt;
}

} // namespace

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
    // The first load is the program's start: what saves killed before it left goes now (every
    // save does the same before it writes).
    if (!std::exchange(m_sweptStaleTemporaryFiles, true))
        AtomicFile::removeStaleTemporaryFiles(m_fileURL);
    if (!QFileInfo::exists(m_fileURL)) {
        // A link to a drive not mounted yet, or a loop, is no first run: the workspace is there,
        // only out of reach.
        if (const std::optional<QString> link = unfollowableLinkOnPath(m_fileURL))
            throw WorkspaceFileError(WorkspaceFileError::Kind::read, m_fileURL, *link);
        return PersistedWorkspaceState{};
    }

    QFile file(m_fileURL);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkspaceFileError(WorkspaceFileError::Kind::read, m_fileURL, file.errorString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw WorkspaceFileError(WorkspaceFileError::Kind::read, m_fileURL, file.errorString());
    try {
        return PersistedWorkspaceState::fromJsonData(data, QDateTime::currentDateTimeUtc());
    } catch (const WorkspaceFormatError &error) {
        throw error.inFile(m_fileURL);
    }
}

void JSONFileProfileStore::save(const PersistedWorkspaceState &state)
{
    // Nothing is written beside a link that leads nowhere: the file it stands for is elsewhere.
    if (const std::optional<QString> link = unfollowableLinkOnPath(m_fileURL))
        throw WorkspaceFileError(WorkspaceFileError::Kind::write, m_fileURL, *link);
    // A file that is a link is replaced where the link leads, and the link stays.
    QFileInfo fileInfo(m_fileURL);
    if (fileInfo.isSymLink() && fileInfo.exists())
        fileInfo = QFileInfo(fileInfo.canonicalFilePath());
    const QString folder = fileInfo.absolutePath();
    if (const std::optional<PrivateFolders::Failure> failure = PrivateFolders::make(folder))
        throw WorkspaceFileError::fromErrno(WorkspaceFileError::Kind::createFolder, failure->path, failure->error);
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    PersistedWorkspaceState document = state;
    document.schemaVersion = PersistedWorkspaceState::currentSchemaVersion;
    const QByteArray data = document.toJsonData();

    const QString target = fileInfo.absoluteFilePath();
    const AtomicFile::StorageCalls calls{
        [this](int fd, const char *bytes, qint64 size) { return writeSome(fd, bytes, size); },
        [this](int fd) { return syncToStorage(fd); },
    };
    const auto writeAndCommit = [&data](AtomicFile &file) {
        const int error = file.write(data);
        return error != 0 ? error : file.commit();
    };

    // The direct path: a new temporary file under a fresh name, never through a link.
    AtomicFile direct(calls);
    const bool saved = direct.create(target, makeTemporaryID()) == 0 && writeAndCommit(direct) == 0;
    if (!saved) {
        // Fallback: a second temporary file beside the target under a name of its own.
        AtomicFile fallback(calls);
        int error = fallback.createUnique(target);
        if (error == 0)
            error = writeAndCommit(fallback);
        if (error != 0)
            throw WorkspaceFileError::fromErrno(WorkspaceFileError::Kind::write, m_fileURL, error);
    }
    ::chmod(QFile::encodeName(target).constData(), 0600);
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
