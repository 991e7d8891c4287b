#pragma once

#include "RepositoryProfile.h"

#include <optional>

namespace halvet {

// Whether two location records lead to one repository: restic named the same repository id for
// both (a repository reached under two addresses, or a copy of it), or they name one place: local
// folders the kernel reaches as the same real path (links, a drive mounted under a second name
// through a linked folder), remote addresses that are the same text. Every check that asks
// whether two records are one destination (the import's "already listed", an edited address)
// asks this.
//
// Reads the file system for local folders: never on the GUI thread.
class SameRepositoryPlace
{
public:
    // nullopt when it cannot be told: the kernel refused to go along a local folder's path (a
    // loop of links, a folder it may not search). Each caller errs on the side of keeping.
    static std::optional<bool> of(const RepositoryProfile &first, const RepositoryProfile &second);
    // The record standing for a repository not stored (yet): its address and, when known, its id.
    static RepositoryProfile candidate(const RepositoryBackend &backend, const std::optional<QString> &resticRepositoryID);
};

} // namespace halvet
