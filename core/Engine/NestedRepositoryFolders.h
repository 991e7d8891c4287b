#pragma once

#include "SourceWalkNames.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace halvet {

// Local repository folders that lie inside the folders a backup reads. A backup must never take
// in a repository: each run would store the repository's own files once more, those of a
// repository it writes to and those of any other location of the workspace alike.
class NestedRepositoryFolders
{
public:
    // An absolute, cleaned path with the symbolic links of its existing part resolved
    // (SourceWalkNames::realPath), or as much of that as the caller knows.
    using Resolver = SourceWalkNames::RealPath;

    // restic exclusion patterns (matched literally) that leave out each of `repositoryFolders`
    // lying in, or being, one of `sources`, named by the path restic reaches it by from that
    // source (SourceWalkNames::ofTarget): a repository reached through a link is found too.
    // `resolve` stands in for the disk (SourceWalkNames::realPath when empty).
    static QStringList exclusionPatterns(const QStringList &sources, const QStringList &repositoryFolders,
                                         const Resolver &resolve = {});

    // The first of `sources` that holds `folder` or is it: what the screens warn about while a
    // choice is made. Both sides "~" expanded and cleaned, then compared where `resolve` says they
    // lead, as the run finds a repository through links (a screen passes its path cache's answer;
    // SourceWalkNames::realPath reads the disk).
    static std::optional<QString> containingSource(const QString &folder, const QStringList &sources,
                                                   const Resolver &resolve);

private:
    // Whether `path` is `folder` or lies below it (both absolute and cleaned).
    static bool isWithin(const QString &path, const QString &folder);
};

} // namespace halvet
