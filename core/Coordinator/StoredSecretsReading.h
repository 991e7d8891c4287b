#pragma once

#include "Storage/RepositorySecrets.h"

#include <optional>

namespace halvet {

// What a read of a stored location's keyring item found.
struct StoredSecretsReading
{
    // The secrets the item holds; none when there is no item or it could not be read.
    std::optional<RepositorySecrets> secrets;
    // The keyring answered with a failure other than a missing item (a locked keyring the user
    // did not unlock): the item may well be there.
    bool unreadable = false;

    bool operator==(const StoredSecretsReading &) const = default;
};

} // namespace halvet
