/*
 * Decides whether a path is excluded and by which rule, and whether a source entry means a single
 * file rather than a folder. evaluatePath tries the preset names, then the size limit, then the
 * custom patterns, and reports the first that matches, so an earlier rule hides a later one. A
 * probe passed by the caller replaces the look at the disk; when neither gives an answer, the name
 * decides.
 */
#include "DefaultFileFilter.h"

#include "DeveloperExcludePreset.h"
#include "Storage/TildeExpansion.h"

#include <QFile>
#include <QFileInfo>

#include <fnmatch.h>
#include <limits>
#include <sys/stat.h>
#include <utility>

namespace halvet {

namespace {

constexpr qint64 bytesPerUnit = qint64(1) << 30;

const QStringList &unknownSizeOversizedExtensions()
{
    // Compared with a lowered extension, so entries must be lower-case and without the dot.
    static const QStringList extensions{QStringLiteral("iso"), QStringLiteral("vmdk"), QStringLiteral("qcow2")};
    return extensions;
}

const QStringList &knownSingleFileEntries()
{
    // Matched against the entry as typed, lowered but with "~" unexpanded. Names such as
    // "~/.zshrc" have to be listed because pathExtension finds no extension in them.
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

// Any nonzero result, an fnmatch error included, counts as no match.
bool fnmatches(const QString &pattern, const QString &text, int flags)
{
    return ::fnmatch(QFile::encodeName(pattern).constData(), QFile::encodeName(text).constData(), flags) == 0;
}

// The size of what is at the path (the final link not followed), when it can be read.
std::optional<qint64> sizeAt(const QString &path)
{
    struct stat info {};
    // For a folder this is the size of the entry itself, not of its contents.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.st_size);
}

// QFileInfo follows links: a link to a folder is a folder, and a dangling link counts as missing,
// which leaves the decision to the name.
std::optional<bool> folderAt(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.isDir();
}

} // namespace

DefaultFileFilter::DefaultFileFilter(bool includeDeveloperPreset, QStringList customPatterns)
    : includeDeveloperPreset(includeDeveloperPreset)
    , customPatterns(std::move(customPatterns))
{
}

QStringList DefaultFileFilter::excludePatterns() const
{
    QStringList patterns;
    if (includeDeveloperPreset)
        patterns = DeveloperExcludePreset::standardPatterns();
    for (const QString &pattern : customPatterns) {
        const QString trimmed = pattern.trimmed();
        if (!trimmed.isEmpty())
            patterns.append(trimmed);
    }
    return patterns;
}

DefaultFileFilter::ExclusionMatch DefaultFileFilter::evaluatePath(const QString &path,
                                                                  std::optional<qint64> fileSizeBytes,
                                                                  qint64 maxFileSizeGB,
                                                                  const SizeProbe &probe) const
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString expanded = TildeExpansion::expand(trimmed);
    const QStringList components = expanded.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString name = components.isEmpty() ? trimmed : components.constLast();

    if (includeDeveloperPreset) {
        // Preset entries are compared as whole, case-sensitive path components, not as globs, so a
        // match on a parent folder excludes everything below it.
        for (const QString &presetName : DeveloperExcludePreset::standardPatterns()) {
            if (presetName == name || components.contains(presetName))
                return {true, presetName};
        }
    }

    // A limit below 1 turns the size rule off. A size given by the caller wins over the probe, and
    // a probe without an answer is not followed by a look at the disk.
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
            // A file of exactly the limit stays: with a limit of 2, 2147483648 bytes pass and one
            // byte more is excluded.
            overLimit = *size > limitBytes;
        } else {
            overLimit = unknownSizeOversizedExtensions().contains(pathExtension(name).toLower());
        }
        if (overLimit)
            return {true, QStringLiteral("--exclude-larger-than %1G").arg(maxFileSizeGB)};
    }

    for (const QString &entry : customPatterns) {
        const QString pattern = entry.trimmed();
        if (pattern.isEmpty())
            continue;
        const int flags = pattern.contains(QLatin1Char('/')) && !pattern.contains(QLatin1String("**")) ? FNM_PATHNAME : 0;
        // Patterns are not tilde-expanded, so one starting with "~/" can only match the path as
        // typed; an absolute one needs the expanded path.
        bool matches = fnmatches(pattern, name, 0) || fnmatches(pattern, expanded, flags)
            || fnmatches(pattern, trimmed, flags);
        if (!matches && pattern.size() >= 6 && pattern.startsWith(QLatin1String("**/"))
            && pattern.endsWith(QLatin1String("/**"))) {
            const QString folder = pattern.mid(3, pattern.size() - 6);
            matches = !folder.isEmpty()
                && (components.contains(folder) || expanded.contains(QLatin1Char('/') + folder + QLatin1Char('/')));
        }
        if (matches)
            return {true, pattern};
    }
    return {};
}

bool DefaultFileFilter::isSingleFileSourcePath(const QString &entry, const FolderProbe &probe)
{
    const QString trimmed = entry.trimmed();
    if (trimmed.isEmpty())
        return false;
    // What is on disk outranks the name: an existing folder called "notes.md" is not a single
    // file.
    const std::optional<bool> isFolder = (probe ? probe : FolderProbe(folderAt))(TildeExpansion::expand(trimmed));
    if (isFolder)
        return !*isFolder;
    const QString lowered = trimmed.toLower();
    if (knownSingleFileEntries().contains(lowered))
        return true;
    return singleFileExtensions().contains(pathExtension(lowered));
}

} // namespace halvet
