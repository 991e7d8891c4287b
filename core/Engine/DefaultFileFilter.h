#pragma once

#include "FileFiltering.h"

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

        bool operator==(const ExclusionMatch &) const = default;
    };

    // What is at a path: nullopt when nothing is there, else whether it is a folder.
    using FolderProbe = std::function<std::optional<bool>(const QString &path)>;
    // The size of what is at a path (the final link not followed): nullopt when nothing is there
    // or its size cannot be read.
    using SizeProbe = std::function<std::optional<qint64>(const QString &path)>;

    bool includeDeveloperPreset = false;
    QStringList customPatterns;

    DefaultFileFilter(bool includeDeveloperPreset, QStringList customPatterns);

    // The developer preset (when on) followed by the trimmed, non-empty custom patterns in
    // their stored order. restic takes a "~" in a pattern literally, so a custom pattern that
    // begins with "~" or "~/" (after a negating "!") gets the home folder in its place.
    QStringList excludePatterns() const override;

    // The trimmed custom patterns, as the plan stores them, that restic refuses in the form it
    // receives them (malformed "[…]" classes, a trailing backslash): it would fail every backup with
    // them. In their stored order.
    QStringList refusedPatterns() const;

    // Applies the plan's rules to one path, for display only (restic filters the backup itself):
    // developer preset, size limit (in units of 2^30 bytes; 0 = none), custom patterns, in this
    // order of report. The patterns are read the way restic reads excludePatterns()
    // (ResticExcludeMatcher), the path examined from the plan's `sources` that holds it down;
    // the rule named is the pattern as the plan stores it. Without a given size, `probe` (the
    // file system when empty) is asked for the size at the "~"-expanded path. The plan's
    // cloud-placeholder switch is no rule here: restic on Linux has no such exclusion, so a
    // backup reads those names like any other.
    ExclusionMatch evaluatePath(const QString &path, std::optional<qint64> fileSizeBytes, qint64 maxFileSizeGB,
                                const SizeProbe &probe = {}, const QStringList &sources = {}) const;

    // Whether a source entry denotes a single file rather than a folder: what is there decides;
    // for a missing path, a list of well-known dot files and of file extensions.
    static bool isSingleFileSourcePath(const QString &entry, const FolderProbe &probe = {});

    bool operator==(const DefaultFileFilter &other) const
    {
        return includeDeveloperPreset == other.includeDeveloperPreset && customPatterns == other.customPatterns;
    }

private:
    // The trimmed, non-empty custom patterns as the plan stores them.
    QStringList trimmedCustomPatterns() const;
};

} // namespace halvet
