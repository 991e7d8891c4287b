#pragma once

#include "FileFiltering.h"
#include "SourceWalkNames.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace halvet {

// The exclusion rules of one plan: the optional developer preset and the user's own patterns.
struct DefaultFileFilter : public FileFiltering
{
    // The preview's answer: whether some rule excludes the path and the first rule that did.
    struct ExclusionMatch
    {
        bool isExcluded = false;
        std::optional<QString> matchedRule;
        // Left out because it lies outside the plan's sources: no backup of the plan holds it.
        bool isOutsideSources = false;
        // Left out because it lies behind a symbolic link inside a source: restic keeps the link,
        // not what it leads to.
        bool isBehindLink = false;
        // Left out because it lies in a storage location's repository (Scope::repositoryFolders).
        bool isRepository = false;

        bool operator==(const ExclusionMatch &) const = default;
    };

    // What is at a path: nullopt when nothing is there, else whether it is a folder.
    using FolderProbe = std::function<std::optional<bool>(const QString &path)>;
    // The size of what is at a path (the final link not followed): nullopt when nothing is there
    // or its size cannot be read.
    using SizeProbe = std::function<std::optional<qint64>(const QString &path)>;
    // What a backup hands restic for a source entry (BackupSourcePaths::resolve).
    using SourceProbe = std::function<QString(const QString &entry)>;
    // The folders above a path that hold a valid cache tag (CacheDirectoryTag::markedFoldersAbove).
    using CacheTagProbe = std::function<QStringList(const QString &path)>;

    // What the preview knows of the plan beyond its rules, and how it asks the disk. A probe left
    // empty knows nothing and reads nothing: no size, a source entry as written, no cache tag, a
    // path as written. A caller that means the disk says so (readingDisk()); a screen passes its
    // cache of answers read off the GUI thread.
    struct Scope
    {
        // A scope of the sources whose probes all read the file system. Not for the GUI thread.
        static Scope readingDisk(QStringList sources = {});

        // The plan's sources as stored; with none, the path is judged by the rules alone.
        QStringList sources;
        // restic's "--exclude-caches": the insides of a folder with a cache tag are left out.
        bool excludeCaches = false;
        SizeProbe size;
        SourceProbe source;
        CacheTagProbe cacheTags;
        // The kernel's answer for a path, every link on the way resolved (SourceWalkNames).
        SourceWalkNames::RealPath realPath;
        // The folders of the workspace's local repositories: a backup leaves out each that lies
        // inside a source (NestedRepositoryFolders), found through links by `realPath`.
        QStringList repositoryFolders;
    };

    bool includeDeveloperPreset = false;
    QStringList customPatterns;

    DefaultFileFilter(bool includeDeveloperPreset, QStringList customPatterns);

    // The developer preset (when on) followed by the trimmed, non-empty custom patterns in
    // their stored order. restic takes a "~" in a pattern literally, so a custom pattern that
    // begins with "~" or "~/" (after a negating "!") gets the home folder in its place.
    QStringList excludePatterns() const override;
    // excludePatterns() as restic is given them for a walk of `sources` (absolute, as restic
    // receives them): a pattern written with a path restic meets by another name, below a linked
    // source, is given under that name too (SourceWalkNames::patterns). Reads the disk.
    QStringList excludePatternsFor(const QStringList &sources) const;

    // The trimmed custom patterns, as the plan stores them, that restic refuses in the form it
    // receives them (malformed "[…]" classes, a trailing backslash) or that are too long to be
    // handed to it (isTooLong()): every backup would fail with them. In their stored order.
    QStringList refusedPatterns() const;
    // Whether a custom pattern, in the form restic receives it, is longer than one argument of
    // restic's command line may be (CommandLineLimit).
    static bool isTooLong(const QString &pattern);

    // Applies the plan's rules to one path, for display only (restic filters the backup itself).
    // The path is read as restic meets it (SourceWalkNames): below a source that is a symbolic
    // link it lies below what the link leads to, and a path written through another link is read
    // where it leads. A path outside every source is left out as such, and so is one behind a
    // link inside a source, before any rule; else the rules in their order of report: developer
    // preset, cache tags, size limit (in units of 2^30 bytes; 0 = none), custom patterns. The
    // patterns are those restic is given (excludePatternsFor()), read the way restic reads them
    // (ResticExcludeMatcher), the path examined from the source that holds it down, and so are
    // the cache tags; the rule named is the pattern as the plan stores it.
    // Without a given size, the size probe is asked at the path restic reads. The plan's
    // cloud-placeholder switch is no rule here: restic on Linux has no such exclusion, so a
    // backup reads those names like any other. A path in a repository of the workspace
    // (Scope::repositoryFolders) is left out as such, after the sources and before any rule.
    ExclusionMatch evaluatePath(const QString &path, std::optional<qint64> fileSizeBytes, qint64 maxFileSizeGB,
                                const Scope &scope) const;
    // evaluatePath() by the rules alone, the disk asked directly (Scope::readingDisk()).
    ExclusionMatch evaluatePath(const QString &path, std::optional<qint64> fileSizeBytes, qint64 maxFileSizeGB) const;

    // The rule text of a path left out by a cache tag.
    static QString cacheTagRule() { return QStringLiteral("--exclude-caches"); }

    // Whether a source entry denotes a single file rather than a folder: what the probe finds
    // there decides; for a missing path (or an empty probe), a list of well-known dot files and of
    // file extensions.
    static bool isSingleFileSourcePath(const QString &entry, const FolderProbe &probe);
    // The folder probe that reads the file system. Not for the GUI thread.
    static std::optional<bool> folderOnDisk(const QString &path);

    bool operator==(const DefaultFileFilter &other) const
    {
        return includeDeveloperPreset == other.includeDeveloperPreset && customPatterns == other.customPatterns;
    }

private:
    // The trimmed, non-empty custom patterns as the plan stores them.
    QStringList trimmedCustomPatterns() const;
};

} // namespace halvet
