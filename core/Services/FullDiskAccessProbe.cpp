/*
 * Decides by path text which backup sources touch private folders, and by opening those folders
 * whether they can be read. Both questions use the same list of home subfolders, so a change to it
 * affects both answers. No state is kept: each call looks at the file system or the given paths
 * afresh.
 */
#include "FullDiskAccessProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>

namespace halvet {

namespace {
const QString privacyDatabaseFolder = QStringLiteral("/Library/Application Support/com.apple.TCC");

// The added slash keeps siblings out: "/home/a/Documents2" is not inside "/home/a/Documents".
bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Opening the folder for listing is what a backup of it needs.
bool canListFolder(const QString &path)
{
    DIR *folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        return false;
    ::closedir(folder);
    return true;
}

// Only a regular file is opened: opening a pipe would wait for a writer.
bool canReadFile(const QString &path)
{
    const QFileInfo info(path);
    QFile file(path);
    return info.isFile() && info.isReadable() && file.open(QIODevice::ReadOnly);
}
} // namespace

QUrl FullDiskAccessProbe::systemSettingsURL()
{
    return {};
}

QStringList FullDiskAccessProbe::tccProtectedHomeSubfolders()
{
    return {QStringLiteral("Desktop"), QStringLiteral("Documents"), QStringLiteral("Downloads"),
            QStringLiteral("Library"), QStringLiteral("Pictures"),  QStringLiteral("Movies"),
            QStringLiteral("Music")};
}

QString FullDiskAccessProbe::normalizedPath(const QString &path)
{
    QString result = path;
    // The size check keeps the root folder "/" from becoming an empty path.
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

// Compares text alone, without resolving links. Trimming and expansion serve the comparison; the
// result holds the caller's own strings, duplicates included.
QStringList FullDiskAccessProbe::protectedSourcePaths(const QStringList &sourcePaths, const QString &homeDirectory)
{
    const QString home = normalizedPath(QDir::cleanPath(homeDirectory));
    QStringList result;
    for (const QString &source : sourcePaths) {
        const QString trimmed = source.trimmed();
        if (trimmed.isEmpty())
            continue;
        QString expanded;
        if (trimmed == QLatin1String("~"))
            expanded = home;
        else if (trimmed.startsWith(QLatin1String("~/")))
            expanded = home + QLatin1Char('/') + trimmed.mid(2);
        else
            expanded = QDir::cleanPath(trimmed);
        // "~/" expands to the home path plus a slash, which has to go before the comparison with
        // home.
        expanded = normalizedPath(expanded);

        // Home counts only when it is the source itself, since it contains the protected folders;
        // with home "/home/a", "~/Work" is not reported, while "~/Music/Live" is.
        bool isProtected = expanded == home || isInside(expanded, privacyDatabaseFolder);
        for (const QString &subfolder : tccProtectedHomeSubfolders())
            isProtected = isProtected || isInside(expanded, home + QLatin1Char('/') + subfolder);
        if (isProtected)
            result.append(source);
    }
    return result;
}

// One readable entry is enough: with Desktop closed and Documents open the answer is true. Missing
// entries are no evidence either way, so anyExists tells "all closed" from "nothing to test".
bool FullDiskAccessProbe::hasFullDiskAccess(const QString &homeDirectory)
{
    bool anyExists = false;
    for (const QString &subfolder : tccProtectedHomeSubfolders()) {
        const QFileInfo candidate(QDir(homeDirectory).filePath(subfolder));
        if (!candidate.exists())
            continue;
        anyExists = true;
        if (candidate.isDir() ? canListFolder(candidate.filePath()) : canReadFile(candidate.filePath()))
            return true;
    }
    return !anyExists;
}

} // namespace halvet
