#pragma once

#include "Storage/RepositoryBackend.h"
#include "Storage/RepositorySecrets.h"

#include <QString>
#include <optional>

namespace halvet {

// What the engine needs to reach one repository. Built afresh for each engine call.
struct EngineConnection
{
    RepositoryBackend backend;
    RepositorySecrets secrets;
    // restic's cache folder for this call; none named on the command line when absent.
    std::optional<QString> cacheDirectory;

    // A local folder opened with only a repository password.
    static EngineConnection local(const QString &path, const QString &password,
                                  const std::optional<QString> &cacheDirectory = std::nullopt);

    bool operator==(const EngineConnection &) const = default;
};

} // namespace halvet
