#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// Local repository folders that lie inside the folders a backup reads. A backup must never take
// in a repository it writes to: each run would store the repository's own files once more.
class NestedRepositoryFolders
{
public:
    // restic exclusion patterns (matched literally) that leave out each of `repositoryFolders`
    // lying in, or being, one of `sources`, named by the path restic reaches it by from that
    // source (SourceWalkNames::ofTarget): a repository reached through a link is found too.
    // Reads the disk.
    static QStringList exclusionPatterns(const QStringList &sources, const QStringList &repositoryFolders);

    // The first of `sources` that holds `folder` or is it, by the paths as written ("~"
    // expanded, cleaned; no disk is read): what the screens warn about while a choice is made.
    static std::optional<QString> containingSource(const QString &folder, const QStringList &sources);

private:
    // Whether `path` is `folder` or lies below it (both absolute and cleaned).
    static bool isWithin(const QString &path, const QString &folder);
};

} // namespace halvet
