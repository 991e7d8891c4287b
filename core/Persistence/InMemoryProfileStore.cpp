/*
 * Holds one workspace document behind a mutex; load and save copy it whole under the lock, so
 * callers never share the stored object.
 */
#include "InMemoryProfileStore.h"

#include <utility>

namespace halvet {

InMemoryProfileStore::InMemoryProfileStore(PersistedWorkspaceState initial)
    : m_state(std::move(initial))
{
}

PersistedWorkspaceState InMemoryProfileStore::load()
{
    const std::lock_guard guard(m_lock);
    return m_state;
}

void InMemoryProfileStore::save(const PersistedWorkspaceState &state)
{
    const std::lock_guard guard(m_lock);
    m_state = state;
}

} // namespace halvet
