/*
 * Gives tests a coordinator that runs real restic processes, with helpers to make sources,
 * locations and plans, run backups and restores under a time limit, and read the stored state
 * back. A typical test makes a location, saves a plan with that location's id, then runs the
 * backup with the plan's id. Set-up and tear-down frame this by checking for restic first and for
 * leftovers last.
 */
#pragma once

#include "Coordinator/PerRepositoryGate.h"
#include "Support/EngineTimeBound.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Engine/ResticEngine.h"
#include "Persistence/JSONFileProfileStore.h"
#include "Support/CoordinatorHarness.h"
#include "Support/ResticTestRepository.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace halvet::test {

inline RepositorySecrets keyOnly(const QString &key)
{
    return RepositorySecrets{key, {}, {}, {}, {}};
}

// The coordinator with the real engine and real restic, the workspace in a real workspace file and
// the secrets in an in-memory keyring. After each test no password file may be left and no
// repository held.
class CoordinatorEndToEndFixture : public ::testing::Test
{
protected:
    // The harness is built last, so it stays null whenever an earlier step ends the set-up.
    // GoogleTest then leaves out the test body but still calls TearDown.
    void SetUp() override
    {
        if (!QFileInfo(test::TestPaths::resticExecutable()).isExecutable())
            HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
        ASSERT_TRUE(runtime.isValid());
        harness = std::make_unique<CoordinatorHarness>(std::make_shared<ResticEngine>(test::TestPaths::resticExecutable()),
                                                       CoordinatorHarness::Workspace::jsonFile);
    }
    void TearDown() override
    {
        // Set-up ended early, so there is nothing to check, and coordinator() would dereference a
        // null pointer.
        if (!harness)
            return;
        // Every password file and askpass script is gone as soon as restic ended.
        EXPECT_TRUE(runtime.secretFolders().isEmpty()) << runtime.secretFolders().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(coordinator().repositoryGate().activeOperationCount(), 0);
        // The count is optional; where the harness cannot give one, the check is left out instead
        // of failing.
        if (const auto held = harness->heldSleepInhibitors()) {
            EXPECT_EQ(*held, 0);
        }
    }

    InProcessCoordinatorService &coordinator() { return harness->coordinator(); }

    // The workspace file reads back as the store's document and holds none of the given secrets.
    void expectWorkspaceFileValidWithout(const QStringList &secrets)
    {
        QFile file(harness->workspaceFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Searches the raw bytes, not the parsed document, so a secret is found under whatever key
        // it was written.
        const QByteArray text = file.readAll();
        for (const QString &secret : secrets)
            EXPECT_FALSE(text.contains(secret.toUtf8())) << "the workspace file holds a secret";
        // A second store reads the file afresh, so this compares what is on disk with the
        // harness's workspace.
        EXPECT_EQ(JSONFileProfileStore(harness->workspaceFile()).load(), harness->workspace());
    }

    // Returns a copy. If the id is unknown, it marks the test as failed and returns a default
    // profile so that the caller can go on; a fatal ASSERT cannot be used in a function that
    // returns a value.
    RepositoryProfile storedLocation(const QUuid &id)
    {
        for (const RepositoryProfile &profile : harness->workspace().repositories) {
            if (profile.id == id)
                return profile;
        }
        ADD_FAILURE() << "location not stored";
        return {};
    }
    BackupPlan storedPlan(const QUuid &id)
    {
        for (const BackupPlan &plan : harness->workspace().plans) {
            if (plan.id == id)
                return plan;
        }
        ADD_FAILURE() << "plan not stored";
        return {};
    }

    CoordinatorHarness::Drained<BackupProgressEvent> runBackup(const QUuid &planID, std::chrono::seconds limit = std::chrono::seconds(120))
    {
        // Created before the backup starts, so the limit covers the start as well. Its token ends
        // the draining when time runs out; the test is then marked as failed, and the caller still
        // gets what was drained.
        EngineTimeBound bound(limit);
        EventStream<BackupProgressEvent> stream = coordinator().runBackup(planID);
        auto drained = CoordinatorHarness::drain(stream, bound.token());
        EXPECT_FALSE(bound.expired()) << "the backup did not end in time";
        return drained;
    }
    CoordinatorHarness::Drained<RestoreProgressEvent> restore(const QUuid &repositoryID, const QString &snapshotID,
                                                             const QStringList &includes, const QString &target,
                                                             RestoreOverwriteBehavior policy)
    {
        EngineTimeBound bound(std::chrono::seconds(120));
        EventStream<RestoreProgressEvent> stream =
            coordinator().restorePaths(repositoryID, snapshotID, includes, target, policy);
        auto drained = CoordinatorHarness::drain(stream, bound.token());
        EXPECT_FALSE(bound.expired()) << "the restore did not end in time";
        return drained;
    }

    // A location on a new local repository, and the repository's folder.
    std::pair<RepositoryProfile, QString> createLocalLocation(const QString &name, const QString &key,
                                                              std::stop_token stopToken)
    {
        // Only the parent folder is made here. The "repo" folder inside it is left for restic to
        // create when the location is initialized.
        const QString repoPath = harness->makeFolder(name.toLower()) + QStringLiteral("/repo");
        return {coordinator().createStorageLocation(name, RepositoryBackend::local(repoPath),
                                                    keyOnly(key), stopToken),
                repoPath};
    }
    // A saved plan of the sources into the location that keeps snapshots by the preset.
    BackupPlan saveRetainingPlan(const QString &name, const QUuid &locationID, const QStringList &sources,
                                 RetentionPreset preset)
    {
        // The id is made here and not by the coordinator, so the returned plan's id can be passed
        // straight to runBackup or storedPlan.
        BackupPlan plan(QUuid::createUuid(), name, locationID);
        plan.sourcePaths = sources;
        plan.retentionPreset = preset;
        // Keeps sleep prevention out of these backups, so they do not depend on the machine's
        // support for it.
        plan.guards.preventSleepDuringBackup = false;
        coordinator().saveBackupPlan(plan);
        return plan;
    }

    // A folder of files to back up.
    QString makeSource(const QString &name)
    {
        // One file lies in a subfolder and one at the top, so a backup has to cover both levels.
        // Together they hold 13 + 5 = 18 bytes.
        const QString source = harness->makeFolder(name);
        ResticTestRepository::writeFile(source + QStringLiteral("/docs/a.txt"), "first version");
        ResticTestRepository::writeFile(source + QStringLiteral("/notes.txt"), "notes");
        return source;
    }

    // Declared before the harness and so destroyed after it: the runtime folder outlasts the
    // coordinator and engine that the harness owns.
    PrivateRuntimeFolder runtime;
    std::unique_ptr<CoordinatorHarness> harness;
    QHash<QUuid, QString> names;
};

} // namespace halvet::test
