#include "CoordinatorEndToEndFixture.h"
#include "Engine/DefaultFileFilter.h"
#include "Support/CoordinatorHarness.h"
#include "Support/ResticTestRepository.h"

#include <QFile>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::EngineTimeBound;
using test::keyOnly;
using test::ResticTestRepository;

class WorkspaceRepositoriesInBackupsTest : public test::CoordinatorEndToEndFixture
{
protected:
    // The paths of the snapshot that lie in `folder` or are it.
    static QStringList pathsIn(const QStringList &paths, const QString &folder)
    {
        QStringList found;
        for (const QString &path : paths) {
            if (path == folder || path.startsWith(folder + QLatin1Char('/')))
                found.append(path);
        }
        return found;
    }
};

// The folder a plan backs up holds the repository of one of its own destinations, paused for now,
// and that of a location no plan of it uses, named through a link from outside: the backup to the
// plan's other destination holds neither, keeps everything else, and the tester (with the
// workspace's locations) says the same of each path.
TEST_F(WorkspaceRepositoriesInBackupsTest, NoBackupHoldsARepositoryOfTheWorkspace)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("workspace-repositories-key");
    const QString home = harness->makeFolder(QStringLiteral("Home"));
    ResticTestRepository::writeFile(home + QStringLiteral("/notes.txt"), "notes");
    ResticTestRepository::writeFile(home + QStringLiteral("/Backups/keep.txt"), "kept beside the repositories");
    const QString links = harness->makeFolder(QStringLiteral("links"));
    ASSERT_TRUE(QFile::link(home, links + QStringLiteral("/home-link")));

    const QString pausedRepository = home + QStringLiteral("/Backups/paused");
    const RepositoryProfile paused = coordinator().createStorageLocation(
        QStringLiteral("Paused"), RepositoryBackend::local(pausedRepository), keyOnly(key), bound.token());
    // Named through the link: the repository itself lies in the folder the plan backs up.
    const QString otherRepository = home + QStringLiteral("/Backups/other");
    const RepositoryProfile other = coordinator().createStorageLocation(
        QStringLiteral("Other"), RepositoryBackend::local(links + QStringLiteral("/home-link/Backups/other")), keyOnly(key),
        bound.token());
    ASSERT_TRUE(QFileInfo(otherRepository + QStringLiteral("/config")).isFile());
    const auto [target, targetRepository] = createLocalLocation(QStringLiteral("Target"), key, bound.token());

    BackupPlan plan = saveRetainingPlan(QStringLiteral("Home"), paused.id, {home}, RetentionPreset::keepAll);
    plan.destinationIDs = {paused.id, target.id};
    plan.pausedDestinationIDs = {paused.id};
    coordinator().saveBackupPlan(plan);
    // The other location holds snapshots of its own, so that its repository has more than its
    // skeleton to store.
    ResticTestRepository(otherRepository, key, harness->cacheDirectory()).backup({links});

    for (int run = 0; run < 2; ++run) {
        const auto drained = runBackup(plan.id);
        ASSERT_FALSE(drained.error) << test::describeEvents(drained.events, names).join(QStringLiteral(" | ")).toStdString();
    }
    ASSERT_TRUE(QFileInfo(pausedRepository + QStringLiteral("/config")).isFile());
    const QStringList paths = ResticTestRepository(targetRepository, key, harness->cacheDirectory()).listedPaths();
    EXPECT_TRUE(paths.contains(home + QStringLiteral("/notes.txt"))) << paths.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(paths.contains(home + QStringLiteral("/Backups/keep.txt")));
    EXPECT_EQ(pathsIn(paths, pausedRepository), QStringList());
    EXPECT_EQ(pathsIn(paths, otherRepository), QStringList());

    // The tester, given the workspace's locations, reads each path as the backup did.
    DefaultFileFilter::Scope scope = DefaultFileFilter::Scope::readingDisk(plan.sourcePaths);
    scope.repositoryFolders = RepositoryProfile::localFolders(harness->workspace().repositories);
    const DefaultFileFilter filter(false, {});
    for (const QString &path : {home + QStringLiteral("/notes.txt"), home + QStringLiteral("/Backups/keep.txt"),
                                home + QStringLiteral("/Backups"), pausedRepository, pausedRepository + QStringLiteral("/config"),
                                otherRepository + QStringLiteral("/data"), otherRepository + QStringLiteral("/keys")}) {
        SCOPED_TRACE(path.toStdString());
        const DefaultFileFilter::ExclusionMatch verdict = filter.evaluatePath(path, std::nullopt, 0, scope);
        EXPECT_EQ(verdict.isRepository, !paths.contains(path));
        EXPECT_EQ(verdict.isExcluded, !paths.contains(path));
    }
}

} // namespace
} // namespace halvet
