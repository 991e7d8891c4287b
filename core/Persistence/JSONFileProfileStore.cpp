#include "JSONFileProfileStore.h"

#include "WorkspaceFileError.h"
#include "WorkspaceFormatError.h"
#include "Platform/AtomicFile.h"
#include "Platform/PrivateFolders.h"
#include "Platform/XdgBaseDirectories.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
    // The first load is the program's start: what saves killed before it left goes now (every
    // save does the same before it writes).
    if (!std::exchange(m_sweptStaleTemporaryFiles, true))
        AtomicFile::removeStaleTemporaryFiles(m_fileURL);
    if (!QFileInfo::exists(m_fileURL))
        return PersistedWorkspaceState{};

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
    const QFileInfo fileInfo(m_fileURL);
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
