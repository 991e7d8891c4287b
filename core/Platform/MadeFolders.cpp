/*
 * Creates a folder path level by level and lists just the folders it created itself, so that a
 * failure here or later in the caller's work can be undone without removing folders that were
 * there before.
 */
#include "MadeFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace halvet {

MadeFolders MadeFolders::make(const QString &folder)
{
    // The missing part of the path, outermost first.
    QList<QByteArray> missing;
    QString current = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    struct stat status {};
    // With only /a present, /a/b/c gives the list /a/b, /a/b/c. lstat() does not follow links, so
    // a dangling link counts as present.
    while (current != QLatin1String("/") && ::lstat(QFile::encodeName(current).constData(), &status) != 0) {
        missing.prepend(QFile::encodeName(current));
        current = QFileInfo(current).path();
    }

    MadeFolders made;
    for (const QByteArray &path : missing) {
        if (::mkdir(path.constData(), 0777) == 0) {
            made.m_made.append(path);
            continue;
        }
        // Saved at once, because stat() and the rmdir() calls in removeEmpty() can overwrite errno
        // before the exception is built.
        const int error = errno;
        if (error == EEXIST && ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            continue; // made meanwhile by someone else: theirs
        made.removeEmpty();
        throw std::filesystem::filesystem_error("Cannot create the folder", path.toStdString(),
                                                std::error_code(error, std::generic_category()));
    }
    return made;
}

void MadeFolders::removeEmpty() const
{
    // Children go before their parents, which could not be empty otherwise. rmdir() refuses a
    // folder with content, so files written since then stay.
    for (auto path = m_made.crbegin(); path != m_made.crend(); ++path)
        ::rmdir(path->constData());
}

} // namespace halvet
