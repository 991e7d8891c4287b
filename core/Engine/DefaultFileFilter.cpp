/*
 * Builds the list of patterns restic receives from a plan's preset and custom patterns, and
 * predicts for one path whether a backup leaves it out and by which rule. The prediction first
 * turns sources and path into the names restic walks, then settles paths outside the sources,
 * behind a link or in a repository, and then tries the rules. Patterns are matched by index and
 * reported by their stored text, so the preset has to come first, and blank patterns be skipped
 * alike, in both lists. Whether a source entry is a single file is decided separately, by a probe
 * or else by its name.
 */
#include "DefaultFileFilter.h"

#include "BackupSourcePaths.h"
#include "CacheDirectoryTag.h"
#include "DeveloperExcludePreset.h"
#include "Engine/ResticExcludeMatcher.h"
#include "Engine/NestedRepositoryFolders.h"
#include "Engine/SourceWalkNames.h"
#include "Platform/CommandLineLimit.h"
#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <sys/stat.h>
#include <utility>

namespace halvet {

namespace {

constexpr qint64 bytesPerUnit = qint64(1) << 30;

// Asked just when a size limit is set and no size is known: a file with such an extension then
// counts as over the limit, whatever the limit is. The entries have to be lower case, as the
// extension is lowered before the lookup.
const QStringList &unknownSizeOversizedExtensions()
{
    static const QStringList extensions{QStringLiteral("iso"), QStringLiteral("vmdk"), QStringLiteral("qcow2")};
    return extensions;
}

// Compared with the entry as typed, trimmed and lowered but with its "~" not expanded, so each
// begins with "~/" and is lower case.
const QStringList &knownSingleFileEntries()
{
    static const QStringList entries{QStringLiteral("~/.gitconfig"), QStringLiteral("~/.zshrc"),
                                     QStringLiteral("~/.bashrc"),    QStringLiteral("~/.vimrc"),
                                     QStringLiteral("~/.npmrc"),     QStringLiteral("~/.ssh/id_ed25519"),
                                     QStringLiteral("~/.ssh/config")};
    return entries;
}

const QStringList &singleFileExtensions()
{
    static const QStringList extensions{QStringLiteral("json"), QStringLiteral("yaml"), QStringLiteral("yml"),
                                        QStringLiteral("toml"), QStringLiteral("conf"), QStringLiteral("ini"),
                                        QStringLiteral("plist"), QStringLiteral("md"), QStringLiteral("txt"),
                                        QStringLiteral("key"), QStringLiteral("pem")};
    return extensions;
}

// The part after the last "." of the last component; a leading dot starts a hidden name, not
// an extension.
QString pathExtension(const QString &path)
{
    QString component = path;
    // "/a/disk.iso/" gives "iso" like "/a/disk.iso"; the size check leaves "/" itself in place.
    while (component.size() > 1 && component.endsWith(QLatin1Char('/')))
        component.chop(1);
    component = component.mid(component.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1 and a leading dot 0, so "Makefile" and ".zshrc" have no extension, while
    // "a.tar.gz" gives "gz".
    if (dot <= 0)
        return {};
    return component.mid(dot + 1);
}

// The size of what is at the path (the final link not followed), when it can be read.
std::optional<qint64> sizeAt(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.st_size);
}

// QFileInfo follows links, unlike sizeAt(): a link to a folder counts as a folder, and a link that
// leads nowhere as nothing there.
std::optional<bool> folderAt(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.isDir();
}

// restic reads "~" in a pattern as a name like any other; a pattern written from the home
// folder gets that folder's path, its own wildcard characters taken literally.
QString withHomeFolder(const QString &pattern)
{
    // The "!" is set aside for the test and put back at the end. With the home folder "/home/me",
    // "!~/x" becomes "!/home/me/x", while "~bob/x" stays as it is.
    const bool negated = pattern.startsWith(QLatin1Char('!'));
    const QString body = negated ? pattern.mid(1) : pattern;
    if (body != QLatin1String("~") && !body.startsWith(QLatin1String("~/")))
        return pattern;
    const QString home = ResticExcludeMatcher::literal(QDir::homePath());
    return (negated ? QStringLiteral("!") : QString()) + home + body.mid(1);
}

// Whether `path` is `folder` or lies below it (both cleaned).
bool isWithin(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The character after the prefix has to be a slash, or "/home/ab" would lie within "/home/a".
    // The root is handled above because its own slash is already part of the prefix.
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

// restic judges each item from the source down by the folder it is in: a folder with a valid
// cache tag keeps only the tag. So is the path judged, level by level from `source` (from its
// first component when no source holds it).
bool excludedByCacheTag(const QString &path, const std::optional<QString> &source,
                        const DefaultFileFilter::CacheTagProbe &probe)
{
    const QString cleaned = QDir::cleanPath(path);
    const QStringList marked = probe ? probe(cleaned) : QStringList();
    if (marked.isEmpty())
        return false;
    QString item = cleaned;
    for (;;) {
        const QFileInfo info(item);
        const QString folder = info.path();
        // With "/c" marked, "/c/CACHEDIR.TAG" stays, but "/c/x/CACHEDIR.TAG" does not: one level
        // up, "x" is an item of "/c" and not its tag.
        if (marked.contains(folder) && info.fileName() != CacheDirectoryTag::fileName())
            return true;
        // The stop comes after the test, so a source is still judged by the folder it lies in, but
        // by none above that. A folder equal to its item is the root, and "." is the parent of a
        // bare name.
        if ((source && item == *source) || folder == item || folder == QLatin1String("."))
            return false;
        item = folder;
    }
}

} // namespace

DefaultFileFilter::DefaultFileFilter(bool includeDeveloperPreset, QStringList customPatterns)
    : includeDeveloperPreset(includeDeveloperPreset)
    , customPatterns(std::move(customPatterns))
{
}

QStringList DefaultFileFilter::trimmedCustomPatterns() const
{
    QStringList patterns;
    for (const QString &pattern : customPatterns) {
        const QString trimmed = pattern.trimmed();
        if (!trimmed.isEmpty())
            patterns.append(trimmed);
    }
    return patterns;
}

QStringList DefaultFileFilter::excludePatterns() const
{
    // Each stored pattern that is not blank gives one entry, in its place after the preset;
    // evaluatePath() finds the text of a rule by that position.
    QStringList patterns;
    if (includeDeveloperPreset)
        patterns = DeveloperExcludePreset::standardPatterns();
    for (const QString &pattern : trimmedCustomPatterns())
        patterns.append(withHomeFolder(pattern));
    return patterns;
}

QStringList DefaultFileFilter::excludePatternsFor(const QStringList &sources) const
{
    return SourceWalkNames::patternTexts(excludePatterns(), sources);
}

QStringList DefaultFileFilter::refusedPatterns() const
{
    QStringList refused;
    for (const QString &pattern : trimmedCustomPatterns()) {
        // Both tests look at the form with the home folder filled in, but the pattern is returned
        // as the user wrote it.
        if (isTooLong(pattern) || !ResticExcludeMatcher::isValid(withHomeFolder(pattern)))
            refused.append(pattern);
    }
    return refused;
}

bool DefaultFileFilter::isTooLong(const QString &pattern)
{
    return !CommandLineLimit::fits(withHomeFolder(pattern.trimmed()));
}

DefaultFileFilter::ExclusionMatch DefaultFileFilter::evaluatePath(const QString &path,
                                                                  std::optional<qint64> fileSizeBytes,
                                                                  qint64 maxFileSizeGB) const
{
    // This scope has no sources, so no path counts as outside them or behind a link, and its cache
    // switch is off, so tags are not looked for.
    return evaluatePath(path, fileSizeBytes, maxFileSizeGB, Scope::readingDisk());
}

DefaultFileFilter::Scope DefaultFileFilter::Scope::readingDisk(QStringList sources)
{
    // excludeCaches stays false and repositoryFolders empty; a caller who wants either considered
    // sets it on the result.
    Scope scope;
    scope.sources = std::move(sources);
    scope.size = &sizeAt;
    scope.source = &BackupSourcePaths::resolve;
    scope.cacheTags = &CacheDirectoryTag::markedFoldersAbove;
    scope.realPath = &SourceWalkNames::realPath;
    return scope;
}

std::optional<bool> DefaultFileFilter::folderOnDisk(const QString &path)
{
    return folderAt(path);
}

DefaultFileFilter::ExclusionMatch DefaultFileFilter::evaluatePath(const QString &path,
                                                                  std::optional<qint64> fileSizeBytes,
                                                                  qint64 maxFileSizeGB, const Scope &scope) const
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString expanded = TildeExpansion::expand(trimmed);

    // The sources as restic reads them, and the path as restic meets it: below a source that is
    // a link, the path lies below what the link leads to; a path written through another link is
    // read where it leads; behind a link inside a source restic keeps the link alone.
    const SourceProbe resolveSource = scope.source ? scope.source : SourceProbe([](const QString &entry) { return entry; });
    // An empty probe, here as above, gives way to one that returns its argument, so both can be
    // called below without a check.
    const SourceWalkNames::RealPath realPath =
        scope.realPath ? scope.realPath : SourceWalkNames::RealPath([](const QString &path) { return path; });
    const QString typed = QDir::cleanPath(expanded);
    QStringList readSources;
    QString readPath = expanded;
    // -1 lets the first linked source that holds the path win; after it only a longer one does, so
    // among nested sources the deepest link decides.
    qsizetype linkedLength = -1;
    bool isInSource = false;
    for (const QString &entry : scope.sources) {
        if (entry.trimmed().isEmpty())
            continue;
        const QString chosen = BackupSourcePaths::cleaned(entry.trimmed());
        const QString resolved = resolveSource(chosen);
        readSources.append(resolved);
        isInSource = isInSource || isWithin(typed, chosen) || isWithin(typed, resolved);
        // If the source "/home/me/docs" leads to "/data/docs", the path "/home/me/docs/a.txt" is
        // read as "/data/docs/a.txt".
        if (resolved != chosen && isWithin(typed, chosen) && chosen.size() > linkedLength) {
            readPath = resolved + typed.mid(chosen.size());
            linkedLength = chosen.size();
        }
    }
    std::optional<QString> holdingSource;
    if (!readSources.isEmpty()) {
        const QStringList names = SourceWalkNames::of(readPath, readSources, realPath);
        // Without a name in the walk, restic does not meet the path. Below a source, by its
        // written or its resolved name, it is reported as behind a link, and elsewhere as outside.
        if (names.isEmpty())
            return isInSource ? ExclusionMatch{true, std::nullopt, false, true, false}
                              : ExclusionMatch{true, std::nullopt, true, false, false};
        readPath = names.constFirst();
        for (const QString &source : std::as_const(readSources)) {
            // The shortest source wins, as the cache tag check climbs as far as this one: with
            // "/a" and "/a/b" as sources, it goes on past "/a/b" to "/a".
            if (isWithin(readPath, source) && (!holdingSource || source.size() < holdingSource->size()))
                holdingSource = source;
        }
    }
    // Matched apart from the plan's patterns, so that the answer carries isRepository and names no
    // rule.
    if (const QStringList repositories = NestedRepositoryFolders::exclusionPatterns(readSources, scope.repositoryFolders, realPath);
        !repositories.isEmpty() && ResticExcludeMatcher(repositories).excludingPattern(readPath, readSources))
        return ExclusionMatch{true, std::nullopt, false, false, true};

    const QStringList components = readPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A path of slashes alone has no components. The name serves only to find an extension when
    // the size is unknown.
    const QString name = components.isEmpty() ? trimmed : components.constLast();

    // The same patterns restic receives, the preset's first; what the user typed names a rule.
    const QList<SourceWalkNames::Pattern> patterns = SourceWalkNames::patterns(excludePatterns(), readSources, realPath);
    QStringList texts;
    for (const SourceWalkNames::Pattern &pattern : patterns)
        texts.append(pattern.text);
    QStringList rules = includeDeveloperPreset ? DeveloperExcludePreset::standardPatterns() : QStringList();
    const qsizetype presetCount = rules.size();
    rules.append(trimmedCustomPatterns());
    std::optional<qsizetype> excludedBy = ResticExcludeMatcher(texts).excludingPattern(readPath, readSources);
    // One stored pattern can stand in the list under several names, so a position there is turned
    // into that of the stored pattern. The preset has 12 entries: when it is on, origin 12 is the
    // first custom pattern.
    if (excludedBy)
        excludedBy = patterns.at(*excludedBy).origin;

    // A match by a custom pattern is held back here, because cache tags and the size limit are
    // reported before it.
    if (excludedBy && *excludedBy < presetCount)
        return {true, rules.at(*excludedBy)};

    if (scope.excludeCaches && excludedByCacheTag(readPath, holdingSource, scope.cacheTags))
        return {true, cacheTagRule()};

    // A limit of zero or below turns the size rule off.
    if (maxFileSizeGB >= 1) {
        std::optional<qint64> size = fileSizeBytes;
        if (!size)
            size = scope.size ? scope.size(readPath) : std::nullopt;
        bool overLimit = false;
        if (size) {
            // A limit whose byte count would not fit 64 bits is more than any size.
            const qint64 limitBytes = maxFileSizeGB > std::numeric_limits<qint64>::max() / bytesPerUnit
                ? std::numeric_limits<qint64>::max()
                : maxFileSizeGB * bytesPerUnit;
            // Only a larger size is over: with a limit of 1, a file of 1073741824 bytes stays and
            // one of 1073741825 is left out.
            overLimit = *size > limitBytes;
        } else {
            overLimit = unknownSizeOversizedExtensions().contains(pathExtension(name).toLower());
        }
        if (overLimit)
            return {true, QStringLiteral("--exclude-larger-than %1G").arg(maxFileSizeGB)};
    }

    if (excludedBy)
        return {true, rules.at(*excludedBy)};
    return {};
}

bool DefaultFileFilter::isSingleFileSourcePath(const QString &entry, const FolderProbe &probe)
{
    const QString trimmed = entry.trimmed();
    if (trimmed.isEmpty())
        return false;
    const std::optional<bool> isFolder = probe ? probe(TildeExpansion::expand(trimmed)) : std::nullopt;
    // What is on the disk overrules the name: a folder called "notes.md" is no single file.
    if (isFolder)
        return !*isFolder;
    const QString lowered = trimmed.toLower();
    if (knownSingleFileEntries().contains(lowered))
        return true;
    return singleFileExtensions().contains(pathExtension(lowered));
}

} // namespace halvet
