#pragma once

#include "Persistence/InMemoryProfileStore.h"

#include <functional>

namespace halvet::test {

// The in-memory workspace store whose loads or saves fail as a workspace file on a broken or full
// disk does (WorkspaceFileError). Set the switches while no call runs.
class FlakyProfileStore : public InMemoryProfileStore
{
public:
    PersistedWorkspaceState load() override;
    void save(const PersistedWorkspaceState &state) override;

    bool failLoad = false;
    // Every save fails; or only those of a workspace the predicate picks.
    bool failSave = false;
    std::function<bool(const PersistedWorkspaceState &)> failSaveOf;
};

} // namespace halvet::test
