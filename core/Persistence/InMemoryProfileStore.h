#pragma once

#include "Persistence/ProfileStoring.h"

#include <mutex>

namespace halvet {

// Keeps the workspace document in memory; safe to use from any thread. Saves keep the
// document exactly as given, its schema version included.
class InMemoryProfileStore : public ProfileStoring
{
public:
    explicit InMemoryProfileStore(PersistedWorkspaceState initial = {});

    PersistedWorkspaceState load() override;
    void save(const PersistedWorkspaceState &state) override;

private:
    std::mutex m_lock;
    PersistedWorkspaceState m_state;
};

} // namespace halvet
