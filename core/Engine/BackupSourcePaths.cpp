#include "BackupSourcePaths.h"

#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace halvet {

namespace {

// As many links as the kernel follows for one path before it gives up.
constexpr int maxLinkHops = 40;

// The target of the link at `path`, absolute and cleaned; empty when `path` is no link.
QString linkTarget(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
        return {};
    QByteArray target(qMax<qsizetype>(status.st_size, 255) + 1, '\0');
    const ssize_t length = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
    if (length <= 0 || length >= target.size())
        return {};
    target.truncate(length);
    return QDir::cleanPath(QDir(QFileInfo(path).absolutePath()).absoluteFilePath(QFile::decodeName(target)));
}

} // namespace

QString BackupSourcePaths::cleaned(const QString &entry)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(TildeExpansion::expand(entry)));
}

QString BackupSourcePaths::resolve(const QString &entry)
{
    QString current = cleaned(entry);
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        const QString next = linkTarget(current);
        if (next.isEmpty())
            break;
        current = next;
    }
    return current;
}

QStringList BackupSourcePaths::resolveAll(const QStringList &entries)
{
    QStringList paths;
    for (const QString &entry : entries) {
        if (!TildeExpansion::expand(entry).trimmed().isEmpty())
            paths.append(resolve(entry));
    }
    return paths;
}

} // namespace halvet
