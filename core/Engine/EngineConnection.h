#pragma once

#include "ResticBackendNotice.h"
#include "Storage/RepositoryBackend.h"
#include "Storage/RepositorySecrets.h"

#include <QString>
#include <functional>
#include <optional>

namespace halvet {

// What the engine needs to reach one repository. Built afresh for each engine call.
struct EngineConnection
{
    RepositoryBackend backend;
    RepositorySecrets secrets;
    // restic's cache folder for this call; none named on the command line when absent.
    std::optional<QString> cacheDirectory;
    // Told, on the thread of the command, of each notice restic gives of the storage backend while
    // a command on this connection runs: a request the server does not answer and restic retries
    // (with its reason), and a retried request that went through. A command that ends at the
    // server's definite answer says so by its failure instead. Nobody is told when empty; a
    // backup tells its notices in its stream.
    std::function<void(const ResticBackendNotice &notice)> onBackendNotice = {};

    // A local folder opened with only a repository password.
    static EngineConnection local(const QString &path, const QString &password,
                                  const std::optional<QString> &cacheDirectory = std::nullopt);

    // The same repository reached the same way; whom the notices are told to does not count.
    bool operator==(const EngineConnection &other) const;
};

} // namespace halvet
