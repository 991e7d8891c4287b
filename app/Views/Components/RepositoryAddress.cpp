/*
 * Asks a backend for its restic address, turning an exception into an empty string.
 */
#include "RepositoryAddress.h"

#include "Storage/RepositoryBackend.h"

namespace halvet {

QString RepositoryAddress::of(const RepositoryBackend &backend)
{
    try {
        return backend.resticURI();
    } catch (...) {
        return {};
    }
}

} // namespace halvet
