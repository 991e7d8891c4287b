#include "BackupSourcePaths.h"

#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet {

namespace {

// As many links as the kernel follows for one path before it gives up.
constexpr int maxLinkHops = 40;

bool isLink(const QByteArray &encoded)
{
    struct stat status {};
    return ::lstat(encoded.constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The target of the link at `path`, read from the folder the link really is in, absolute and
// cleaned; empty when `path` is no link.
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
    const QString written = QFileInfo(path).absolutePath();
    const QString folder = QFileInfo(written).canonicalFilePath();
    return QDir::cleanPath(QDir(folder.isEmpty() ? written : folder).absoluteFilePath(QFile::decodeName(target)));
}

} // namespace

QString BackupSourcePaths::cleaned(const QString &entry)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(TildeExpansion::expand(entry)));
}

QString BackupSourcePaths::resolve(const QString &entry)
{
    const QString path = cleaned(entry);
    const QByteArray encoded = QFile::encodeName(path);
    if (!isLink(encoded))
        return path;
    if (char *real = ::realpath(encoded.constData(), nullptr)) {
        const QString resolved = QFile::decodeName(real);
        std::free(real);
        return resolved;
    }
    if (errno == ELOOP)
        return path;
    // It leads nowhere: the missing path at the end of its chain.
    QString current = path;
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

bool BackupSourcePaths::leadsRoundInALoop(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 && errno == ELOOP;
}

} // namespace halvet
