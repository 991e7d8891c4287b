/*
 * Checks that InMemoryProfileStore hands back the last saved document, gives out copies that do
 * not share state with it, and stands concurrent load and save calls.
 */
#include "Persistence/InMemoryProfileStore.h"

#include "Support/SampleWorkspace.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace halvet;

namespace {

TEST(InMemoryProfileStoreTest, KeepsTheLastSavedDocumentExactly)
{
    InMemoryProfileStore store(test::SampleWorkspace::make());
    EXPECT_EQ(store.load(), test::SampleWorkspace::make());

    PersistedWorkspaceState old;
    old.schemaVersion = 1;
    store.save(old);
    EXPECT_EQ(store.load().schemaVersion, 1);
    EXPECT_TRUE(store.load().plans.isEmpty());
}

TEST(InMemoryProfileStoreTest, LoadsAreIndependentCopies)
{
    InMemoryProfileStore store(test::SampleWorkspace::make());
    PersistedWorkspaceState copy = store.load();
    copy.plans[0].name = QStringLiteral("changed");
    EXPECT_EQ(store.load().plans[0].name, QStringLiteral("Documents"));
}

TEST(InMemoryProfileStoreTest, CanBeSharedBetweenThreads)
{
    InMemoryProfileStore store;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 4; ++writer) {
        threads.emplace_back([&store, writer] {
            for (int round = 0; round < 200; ++round) {
                PersistedWorkspaceState state = store.load();
                // Each writer has its own range, such as 2000 to 2199 for writer 2, so a stored
                // value tells who saved it.
                state.schemaVersion = writer * 1000 + round;
                state.onboardingCompleted = !state.onboardingCompleted;
                store.save(state);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const int last = store.load().schemaVersion;
    // Load and save are separate steps, so threads may overwrite each other's changes. The final
    // save is still some thread's round 199, leaving 199, 1199, 2199 or 3199.
    EXPECT_EQ(last % 1000, 199);
}

} // namespace
