#include "SameRepositoryPlace.h"

#include "Platform/RealPath.h"
#include "Storage/TildeExpansion.h"

#include <filesystem>

namespace halvet {

namespace {

// Where the kernel reaches the folder; nullopt when it cannot go along the path.
std::optional<QString> realFolder(const QString &path)
{
    try {
        return RealPath::of(TildeExpansion::expand(path));
    } catch (const std::filesystem::filesystem_error &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<bool> SameRepositoryPlace::of(const RepositoryProfile &first, const RepositoryProfile &second)
{
    if (first.resticRepositoryID && second.resticRepositoryID && *first.resticRepositoryID == *second.resticRepositoryID)
        return true;
    // The same address as text is the same place, whatever the kernel says of it now.
    if (first.backend.hasSameAddressAs(second.backend))
        return true;
    const QString *firstPath = first.backend.localPath();
    const QString *secondPath = second.backend.localPath();
    if (!firstPath || !secondPath)
        return false;
    const std::optional<QString> firstFolder = realFolder(*firstPath);
    const std::optional<QString> secondFolder = realFolder(*secondPath);
    if (!firstFolder || !secondFolder)
        return std::nullopt;
    return *firstFolder == *secondFolder;
}

RepositoryProfile SameRepositoryPlace::candidate(const RepositoryBackend &backend,
                                                 const std::optional<QString> &resticRepositoryID)
{
    RepositoryProfile record;
    record.backend = backend;
    record.resticRepositoryID = resticRepositoryID;
    return record;
}

} // namespace halvet
