/*
 * Walks the path from the root down and makes each missing folder, then looks at the whole path
 * once more, since the loop also passes over an existing file.
 */
#include "PrivateFolders.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

namespace halvet {

std::optional<PrivateFolders::Failure> PrivateFolders::make(const QString &folder)
{
    QString current;
    for (const QString &component : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + component;
        const QByteArray encoded = QFile::encodeName(current);
        struct stat info {};
        if (::stat(encoded.constData(), &info) == 0)
            continue;
        // EEXIST is no failure here: another process may have made the folder since the stat
        // above.
        if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
            return Failure{current, errno};
    }
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return Failure{folder, errno};
    if (!S_ISDIR(info.st_mode))
        return Failure{folder, ENOTDIR};
    return std::nullopt;
}

} // namespace halvet
