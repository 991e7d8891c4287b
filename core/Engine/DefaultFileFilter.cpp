#include "DefaultFileFilter.h"

#include "DeveloperExcludePreset.h"
#include "Engine/ResticExcludeMatcher.h"
#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <sys/stat.h>
#include <utility>

namespace halvet {

namespace {

constexpr qint64 bytesPerUnit = qint64(1) << 30;

const QStringList &unknownSizeOversizedExtensions()
{
    static const QStringList extensions{QStringLiteral("iso"), QStringLiteral("vmdk"), QStringLiteral("qcow2")};
    return extensions;
}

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
    while (component.size() > 1 && component.endsWith(QLatin1Char('/')))
        component.chop(1);
    component = component.mid(component.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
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
    const bool negated = pattern.startsWith(QLatin1Char('!'));
    const QString body = negated ? pattern.mid(1) : pattern;
    if (body != QLatin1String("~") && !body.startsWith(QLatin1String("~/")))
        return pattern;
    const QString home = ResticExcludeMatcher::literal(QDir::homePath());
    return (negated ? QStringLiteral("!") : QString()) + home + body.mid(1);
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
    QStringList patterns;
    if (includeDeveloperPreset)
        patterns = DeveloperExcludePreset::standardPatterns();
    for (const QString &pattern : trimmedCustomPatterns())
        patterns.append(withHomeFolder(pattern));
    return patterns;
}

QStringList DefaultFileFilter::refusedPatterns() const
{
    QStringList refused;
    for (const QString &pattern : trimmedCustomPatterns()) {
        if (!ResticExcludeMatcher::isValid(withHomeFolder(pattern)))
            refused.append(pattern);
    }
    return refused;
}

DefaultFileFilter::ExclusionMatch DefaultFileFilter::evaluatePath(const QString &path,
                                                                  std::optional<qint64> fileSizeBytes,
                                                                  qint64 maxFileSizeGB,
                                                                  const SizeProbe &probe,
                                                                  const QStringList &sources) const
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString expanded = TildeExpansion::expand(trimmed);
    const QStringList components = expanded.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString name = components.isEmpty() ? trimmed : components.constLast();

    // The same patterns restic receives, the preset's first; what the user typed names a rule.
    const QStringList patterns = excludePatterns();
    QStringList rules = includeDeveloperPreset ? DeveloperExcludePreset::standardPatterns() : QStringList();
    const qsizetype presetCount = rules.size();
    rules.append(trimmedCustomPatterns());
    QStringList expandedSources;
    for (const QString &source : sources)
        expandedSources.append(TildeExpansion::expand(source.trimmed()));
    const std::optional<qsizetype> excludedBy = ResticExcludeMatcher(patterns).excludingPattern(expanded, expandedSources);

    if (excludedBy && *excludedBy < presetCount)
        return {true, rules.at(*excludedBy)};

    if (maxFileSizeGB >= 1) {
        std::optional<qint64> size = fileSizeBytes;
        if (!size)
            size = probe ? probe(expanded) : sizeAt(expanded);
        bool overLimit = false;
        if (size) {
            // A limit whose byte count would not fit 64 bits is more than any size.
            const qint64 limitBytes = maxFileSizeGB > std::numeric_limits<qint64>::max() / bytesPerUnit
                ? std::numeric_limits<qint64>::max()
                : maxFileSizeGB * bytesPerUnit;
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
    const std::optional<bool> isFolder = (probe ? probe : FolderProbe(folderAt))(TildeExpansion::expand(trimmed));
    if (isFolder)
        return !*isFolder;
    const QString lowered = trimmed.toLower();
    if (knownSingleFileEntries().contains(lowered))
        return true;
    return singleFileExtensions().contains(pathExtension(lowered));
}

} // namespace halvet
