#include "RealPath.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace halvet {

namespace {

// As many links as the kernel follows for one path before it gives up.
constexpr int maxLinkHops = 40;

[[noreturn]] void cannotReach(const QString &path, int error)
{
    throw std::filesystem::filesystem_error("Cannot reach", QFile::encodeName(path).toStdString(),
                                            std::error_code(error, std::generic_category()));
}

QString resolve(const QString &path, int hops)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (char *real = ::realpath(encoded.constData(), nullptr)) {
        const QString resolved = QFile::decodeName(real);
        std::free(real);
        return resolved;
    }
    if (errno != ENOENT)
        cannotReach(path, errno);

    // Something on the way is missing: this name, a folder above it, or the place a link names.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash > 0 ? path.left(slash) : QStringLiteral("/");
    const QString name = path.mid(slash + 1);
    struct stat status {};
    if (::lstat(encoded.constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
        if (hops >= maxLinkHops)
            cannotReach(path, ELOOP);
        QByteArray target(qMax<qsizetype>(status.st_size, 255) + 1, '\0');
        const ssize_t length = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            cannotReach(path, errno);
        target.truncate(length);
        const QString named = QFile::decodeName(target);
        // A relative link is read from the folder that holds it.
        return resolve(QDir::isAbsolutePath(named) ? named : parent + QLatin1Char('/') + named, hops + 1);
    }
    // The real folder above holds no link in the part that is still to be made: "." and ".."
    // there mean what their text says.
    const QString realParent = resolve(parent, hops);
    return QDir::cleanPath(realParent + QLatin1Char('/') + name);
}

} // namespace

QString RealPath::of(const QString &path)
{
    return resolve(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path, 0);
}

} // namespace halvet
