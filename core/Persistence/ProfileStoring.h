#pragma once

#include "Persistence/PersistedWorkspaceState.h"

namespace halvet {

// Loads and saves the whole workspace document; knows nothing of its meaning.
class ProfileStoring
{
public:
    virtual ~ProfileStoring() = default;

    // The stored document; throws on a read or format error.
    virtual PersistedWorkspaceState load() = 0;
    // Replaces the stored document; throws on failure, leaving the previous one in place.
    virtual void save(const PersistedWorkspaceState &state) = 0;
};

} // namespace halvet
