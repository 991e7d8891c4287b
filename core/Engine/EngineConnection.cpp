/*
 * Builds the connection to a repository in a local folder and compares two connections field by
 * field.
 */
#include "EngineConnection.h"

namespace halvet {

EngineConnection EngineConnection::local(const QString &path, const QString &password,
                                         const std::optional<QString> &cacheDirectory)
{
    RepositorySecrets secrets;
    secrets.repositoryPassword = password;
    return EngineConnection{RepositoryBackend::local(path), secrets, cacheDirectory};
}

bool EngineConnection::operator==(const EngineConnection &other) const
{
    // std::function has no equality of its own, so the fields are listed by hand; a new one has to
    // be added here to count.
    return backend == other.backend && secrets == other.secrets && cacheDirectory == other.cacheDirectory;
}

} // namespace halvet
