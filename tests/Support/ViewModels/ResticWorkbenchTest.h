#pragma once

#include "Support/ViewModelFixture.h"

#include "Support/CoordinatorHarness.h"
#include "Support/PrivateRuntimeFolder.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace halvet::test {

// What a ResticWorkbenchTest starts with, when it is not the usual.
struct ResticWorkbenchSetup
{
    CoordinatorHarness::Workspace workspace = CoordinatorHarness::Workspace::jsonFile;
    // The real restic of the test tools when none is given.
    std::shared_ptr<BackupEngine> engine = nullptr;
    // The harness's own in-memory keyring when none is given.
    std::shared_ptr<InMemoryCredentialStore> credentials = nullptr;
    // The store the coordinator reads in place of that keyring (the desktop keyring, say).
    std::shared_ptr<CredentialStoring> keyring = nullptr;
    std::function<void(BackupWorkbenchViewModel::Dependencies &)> adjustViewModel = nullptr;
};

// The view model over the real coordinator and the real restic: a CoordinatorHarness (its
// workspace in a real workspace file unless the test asks for one in memory), a view model built
// by the test environment (ViewModelEnvironment) that borrows the harness's coordinator, English,
// and $XDG_RUNTIME_DIR in a private folder, where the test's end finds no password folder left.
// Without restic the test skips (fails under HALVET_REQUIRE_TEST_TOOLS).
//
// SetUp starts it as it is; a test that needs another engine, keyring or view-model dependency
// overrides SetUp and calls start() with them, then returns when start() skipped or failed.
class ResticWorkbenchTest : public ::testing::Test
{
protected:
    using Setup = ResticWorkbenchSetup;

    void SetUp() override { start(Setup()); }
    // Ends the view model before the harness, then checks that no password folder was left.
    void TearDown() override;

    void start(Setup setup);
    // Whether start() ended the test (a skip or a failure): SetUp then returns at once.
    bool stopped() const { return IsSkipped() || HasFatalFailure(); }

    PrivateRuntimeFolder runtime;
    ViewModelEnvironment environment;
    std::unique_ptr<CoordinatorHarness> harness;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
};

} // namespace halvet::test
