#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace halvet {

// The names a backup meets paths by. restic walks each source under the name it was given and
// keeps a symbolic link below it as a link: what lies in a source's real folder is met under the
// source's name followed by the rest of its real path, and what lies behind a link inside a
// source is not met there at all. Paths are compared by the kernel's answer (every link on the
// way resolved), so a path written through a link (a linked source, a link above a source, a
// link elsewhere that leads into a source) is found where restic meets it.
class SourceWalkNames
{
public:
    // The kernel's answer for an absolute path: cleaned, every symbolic link of its existing part
    // resolved; of a path not (yet) on disk the part that exists is resolved and the rest put back.
    using RealPath = std::function<QString(const QString &path)>;
    // A restic "--exclude" pattern and the index, in the list given, of the pattern it comes from.
    struct Pattern
    {
        QString text;
        qsizetype origin = 0;

        bool operator==(const Pattern &) const = default;
    };

    // RealPath from the disk.
    static QString realPath(const QString &path);

    // The names restic meets the folder or file `path` leads to by: for each of `sources`
    // (absolute, as restic receives them) whose real path holds it, the source's name and the
    // rest. In source order, without repeats; `real` stands in for the disk.
    static QStringList ofTarget(const QString &path, const QStringList &sources, const RealPath &real = {});
    // The names restic meets the item at `path` by, a link as the link: under each source that
    // holds the real folder it is in; failing that, where it leads (ofTarget()).
    static QStringList of(const QString &path, const QStringList &sources, const RealPath &real = {});
    // The patterns restic is given for a walk of `sources`: each of `patterns`, and after an
    // absolute one whose leading components (up to the first wildcard) name a path restic meets
    // by other names (of()), the pattern once more under each of them, its "!" and the rest of it
    // kept. A rule written through a link thus leaves out what restic meets behind it.
    static QList<Pattern> patterns(const QStringList &patterns, const QStringList &sources, const RealPath &real = {});
    // The texts of patterns().
    static QStringList patternTexts(const QStringList &patterns, const QStringList &sources, const RealPath &real = {});
};

} // namespace halvet
