/*
 * Throws a workspace file error in place of a load or save when a switch asks for it, before the
 * in-memory store is touched, so a failed save leaves the stored state as it was.
 */
#include "FlakyProfileStore.h"

#include "Persistence/WorkspaceFileError.h"

namespace halvet::test {

PersistedWorkspaceState FlakyProfileStore::load()
{
    if (failLoad)
        throw WorkspaceFileError(WorkspaceFileError::Kind::read, QStringLiteral("profiles.json"),
                                 QStringLiteral("Input/output error"));
    return InMemoryProfileStore::load();
}

void FlakyProfileStore::save(const PersistedWorkspaceState &state)
{
    // The predicate is tested before the call because calling an empty std::function throws.
    if (failSave || (failSaveOf && failSaveOf(state)))
        throw WorkspaceFileError(WorkspaceFileError::Kind::write, QStringLiteral("profiles.json"),
                                 QStringLiteral("No space left on device"));
    InMemoryProfileStore::save(state);
}

} // namespace halvet::test
