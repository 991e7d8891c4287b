#include "NestedRepositoryFolders.h"

#include "ResticExcludeMatcher.h"
#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFileInfo>

namespace halvet {

namespace {

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

} // namespace

QString NestedRepositoryFolders::resolved(const QString &path)
{
    // Walks up to the deepest part that exists, resolves it and puts the rest back.
    QString existing = cleanAbsolute(path);
    QString rest;
    while (true) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + rest);
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return cleanAbsolute(path);
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
}

bool NestedRepositoryFolders::isWithin(const QString &path, const QString &folder)
{
    if (path == folder || folder == QLatin1String("/"))
        return true;
    return path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

QStringList NestedRepositoryFolders::exclusionPatterns(const QStringList &sources, const QStringList &repositoryFolders,
                                                      const Resolver &resolve)
{
    const Resolver resolveLinks = resolve ? resolve : Resolver(&NestedRepositoryFolders::resolved);
    QStringList patterns;
    for (const QString &folder : repositoryFolders) {
        if (folder.trimmed().isEmpty())
            continue;
        const QString repository = resolveLinks(cleanAbsolute(TildeExpansion::expand(folder.trimmed())));
        for (const QString &source : sources) {
            const QString resolvedSource = resolveLinks(cleanAbsolute(source));
            if (!isWithin(repository, resolvedSource))
                continue;
            // restic walks the source under the name it was given: the repository's path below
            // the resolved source is put under that name.
            const QString below = repository.mid(resolvedSource == QLatin1String("/") ? 0 : resolvedSource.size());
            const QString pattern = ResticExcludeMatcher::literal(QDir::cleanPath(cleanAbsolute(source) + below));
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    }
    return patterns;
}

std::optional<QString> NestedRepositoryFolders::containingSource(const QString &folder, const QStringList &sources,
                                                                 const Resolver &resolve)
{
    const auto compared = [&resolve](const QString &path) { return resolve ? resolve(path) : path; };
    const QString typed = TildeExpansion::expand(folder.trimmed());
    if (!QDir::isAbsolutePath(typed))
        return std::nullopt;
    const QString path = compared(QDir::cleanPath(typed));
    for (const QString &source : sources) {
        const QString expanded = TildeExpansion::expand(source.trimmed());
        if (QDir::isAbsolutePath(expanded) && isWithin(path, compared(QDir::cleanPath(expanded))))
            return source;
    }
    return std::nullopt;
}

} // namespace halvet
