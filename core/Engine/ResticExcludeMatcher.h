#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// restic's reading of "--exclude" patterns, for telling ahead of a backup what it leaves out.
// A pattern is cleaned like a path ("cache/" is "cache", "./a" is "a") and split at "/"; one with
// a leading "/" is anchored at the root, any other matches at any depth. Each component is
// compared with Go's path matching ("*", "?", "[…]" with "^" for negation, "\" escaping), while a
// component "**" stands for any number of components. A pattern need not reach the end of the
// path, so a pattern naming a folder also names everything in it. A leading "!" makes a pattern
// take back what the patterns before it matched. No environment variable or "~" is expanded:
// restic reads "$HOME" in an "--exclude" option as those five characters.
class ResticExcludeMatcher
{
public:
    explicit ResticExcludeMatcher(const QStringList &patterns);

    // The index (in the list given) of the pattern that leaves `path` out of a backup, or nullopt
    // when the backup keeps it. restic examines each of the backup's sources and goes down from
    // there, skipping the insides of what it leaves out; so is the path judged, level by level
    // from the outermost of `sources` that holds it (every level of the path when none does).
    // Of several patterns that leave the path out, the first in the list is named; when only a
    // folder above it is left out (a later "!" pattern took the path back), the pattern that
    // leaves out the outermost such folder.
    std::optional<qsizetype> excludingPattern(const QString &path, const QStringList &sources = {}) const;

    // Whether restic accepts the pattern (it refuses a whole backup over one malformed pattern).
    static bool isValid(const QString &pattern);
    // The text with a backslash before every "\\", "*", "?", "[" and "]", so that restic reads it
    // literally within a pattern.
    static QString literal(const QString &text);

private:
    struct Part
    {
        QString text; // empty for "**"
        bool isSimple = true;
    };
    struct Pattern
    {
        QList<Part> parts;
        bool isNegated = false;
        qsizetype index = 0;
    };

    // The path the way restic compares it: cleaned, and split into "/" (when absolute) and
    // its components.
    static QStringList components(const QString &path);
    static Pattern parse(const QString &pattern, qsizetype index);
    static bool matches(const QList<Part> &parts, const QStringList &path);
    // The first pattern that leaves exactly this path out, with the later negated ones applied.
    std::optional<qsizetype> listMatch(const QStringList &path) const;

    QList<Pattern> m_patterns;
};

} // namespace halvet
