/*
 * Relates repository folders to backup sources in two ways. exclusionPatterns() makes both sides
 * absolute, asks SourceWalkNames for the names a repository has under the sources and escapes them
 * as literal patterns; containingSource() compares resolved paths by prefix and names the first
 * source that matches.
 */
#include "NestedRepositoryFolders.h"

#include "ResticExcludeMatcher.h"
#include "SourceWalkNames.h"
#include "Storage/TildeExpansion.h"

#include <QDir>

namespace halvet {

namespace {

QString cleanAbsolute(const QString &path)
{
    // A relative path counts from the process's current folder; an empty one would become that
    // folder itself, which is why blank repository entries are skipped before this is called.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

} // namespace

bool NestedRepositoryFolders::isWithin(const QString &path, const QString &folder)
{
    if (path == folder || folder == QLatin1String("/"))
        return true;
    // The slash check keeps /database out of /data, where the character at index 5 is "b". Equal
    // paths have already returned, so a path with this prefix is longer than the folder and the
    // index is in range.
    return path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

QStringList NestedRepositoryFolders::exclusionPatterns(const QStringList &sources, const QStringList &repositoryFolders,
                                                      const Resolver &resolve)
{
    QStringList absoluteSources;
    for (const QString &source : sources)
        absoluteSources.append(cleanAbsolute(source));
    QStringList patterns;
    for (const QString &folder : repositoryFolders) {
        if (folder.trimmed().isEmpty())
            continue;
        const QString repository = cleanAbsolute(TildeExpansion::expand(folder.trimmed()));
        for (const QString &name : SourceWalkNames::ofTarget(repository, absoluteSources, resolve)) {
            const QString pattern = ResticExcludeMatcher::literal(name);
            // One repository listed twice, or reached by the same name from two sources, yields a
            // single pattern.
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    }
    return patterns;
}

std::optional<QString> NestedRepositoryFolders::containingSource(const QString &folder, const QStringList &sources,
                                                                 const Resolver &resolve)
{
    const QString typed = TildeExpansion::expand(folder.trimmed());
    // A relative entry has no definite place yet, so it gets no answer instead of being taken from
    // the current folder.
    if (!QDir::isAbsolutePath(typed))
        return std::nullopt;
    const QString path = resolve(QDir::cleanPath(typed));
    for (const QString &source : sources) {
        const QString expanded = TildeExpansion::expand(source.trimmed());
        if (QDir::isAbsolutePath(expanded) && isWithin(path, resolve(QDir::cleanPath(expanded))))
            return source;
    }
    return std::nullopt;
}

} // namespace halvet
