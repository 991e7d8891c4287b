#include "CoordinatorEndToEndFixture.h"
#include "Engine/DefaultFileFilter.h"
#include "Support/EngineTimeBound.h"
#include "Support/ResticTestRepository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::describeEvents;
using test::EngineTimeBound;
using test::ResticTestRepository;

class LinkedSourcesTest : public test::CoordinatorEndToEndFixture
{
protected:
    // Every path of the snapshot, by restic's listing.
    QSet<QString> listed(const QUuid &locationID, const QString &snapshotID, std::stop_token stopToken)
    {
        QSet<QString> paths;
        for (const ResticNode &node : coordinator().listSnapshotDirectory(locationID, snapshotID, std::nullopt, true, stopToken))
            paths.insert(node.path);
        return paths;
    }
};

// A source reached through a linked folder, itself a relative link, is backed up where the kernel
// says it leads, not where its text would lead from the folder as written; the rules written with
// the paths the plan shows (through the links) leave out what restic meets there, and the tester
// says of each path what the backup did.
TEST_F(LinkedSourcesTest, LinkedSourcesAreReadWhereTheyLeadAndRulesWrittenThroughThemApply)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("linked-sources-key");
    const auto [location, repoPath] = createLocalLocation(QStringLiteral("Links"), key, bound.token());
    // Where the kernel says the folder is: the backup reads the links' targets by that answer.
    const QString root = QFileInfo(harness->makeFolder(QStringLiteral("root"))).canonicalFilePath();
    const QString home = root + QStringLiteral("/home");
    const QString data = root + QStringLiteral("/data");
    for (const char *file : {"data/other/real.txt", "data/other/skip/s.txt", "data/other/keep/k.txt",
                             "home/other/decoy.txt", "elsewhere/Docs/Work Notes/keep.txt",
                             "elsewhere/Docs/Work Notes/old/o.txt", "elsewhere/Docs/top.txt"})
        ResticTestRepository::writeFile(root + QLatin1Char('/') + QString::fromUtf8(file), "x");
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/work")));
    ASSERT_TRUE(QFile::link(data + QStringLiteral("/work"), home + QStringLiteral("/work")));
    // Read by text from "home/work", "../other" would be "home/other".
    ASSERT_EQ(::symlink("../other", QFile::encodeName(data + QStringLiteral("/work/proj")).constData()), 0);
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/elsewhere/Docs"), home + QStringLiteral("/Documents")));

    BackupPlan plan(QUuid::createUuid(), QStringLiteral("Linked"), location.id);
    plan.sourcePaths = {home + QStringLiteral("/work/proj"), home + QStringLiteral("/Documents")};
    plan.customExcludes = {home + QStringLiteral("/Documents/Work Notes/old"), home + QStringLiteral("/work/proj/skip")};
    plan.guards.preventSleepDuringBackup = false;
    coordinator().saveBackupPlan(plan);

    const auto run = runBackup(plan.id);
    ASSERT_FALSE(run.error) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    for (const BackupProgressEvent &event : run.events)
        EXPECT_FALSE(event.as<BackupProgressEvent::CompletedWithWarnings>()) << "nothing is missing";
    const QList<ResticSnapshot> snapshots = coordinator().listSnapshots(location.id, bound.token());
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots.first().paths, (QStringList{root + QStringLiteral("/data/other"), root + QStringLiteral("/elsewhere/Docs")}));
    const QSet<QString> kept = listed(location.id, snapshots.first().id, bound.token());

    // A path as the tester gets it, and where restic keeps it (empty: nowhere).
    struct Case
    {
        QString typed;
        QString keptAs;
    };
    const Case cases[] = {
        {home + QStringLiteral("/work/proj/real.txt"), data + QStringLiteral("/other/real.txt")},
        {home + QStringLiteral("/work/proj/keep/k.txt"), data + QStringLiteral("/other/keep/k.txt")},
        {home + QStringLiteral("/work/proj/skip/s.txt"), {}},
        {data + QStringLiteral("/other/skip"), {}},
        {home + QStringLiteral("/other/decoy.txt"), {}},
        {home + QStringLiteral("/Documents/top.txt"), root + QStringLiteral("/elsewhere/Docs/top.txt")},
        {home + QStringLiteral("/Documents/Work Notes/keep.txt"), root + QStringLiteral("/elsewhere/Docs/Work Notes/keep.txt")},
        {home + QStringLiteral("/Documents/Work Notes/old/o.txt"), {}},
        {root + QStringLiteral("/elsewhere/Docs/Work Notes/old"), {}},
    };
    const DefaultFileFilter filter(plan.useDeveloperExcludes, plan.customExcludes);
    DefaultFileFilter::Scope scope = DefaultFileFilter::Scope::readingDisk(plan.sourcePaths);
    scope.excludeCaches = plan.excludeCaches;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(kept.contains(c.keptAs), !c.keptAs.isEmpty());
        EXPECT_EQ(filter.evaluatePath(c.typed, std::nullopt, 0, scope).isExcluded, c.keptAs.isEmpty());
    }
    for (const QString &path : kept)
        EXPECT_FALSE(path.startsWith(home + QLatin1Char('/')) || path.contains(QStringLiteral("/old")))
            << path.toStdString();
}

// A source whose links lead round in a loop has nothing to back up: it is named in the run's
// warning as a source that does not exist, no link of it is stored, and a plan of it alone fails
// its run as one of missing sources does.
TEST_F(LinkedSourcesTest, ASourceWhoseLinksLeadRoundInALoopIsAMissingSource)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("loop-key");
    const auto [location, repoPath] = createLocalLocation(QStringLiteral("Loops"), key, bound.token());
    const QString present = makeSource(QStringLiteral("present"));
    const QString links = harness->makeFolder(QStringLiteral("links"));
    const QString loop = links + QStringLiteral("/loop");
    ASSERT_EQ(::symlink("round", QFile::encodeName(loop).constData()), 0);
    ASSERT_EQ(::symlink("loop", QFile::encodeName(links + QStringLiteral("/round")).constData()), 0);
    const QString gone = links + QStringLiteral("/gone");
    ASSERT_TRUE(QFile::link(links + QStringLiteral("/nothing-here"), gone));

    BackupPlan plan = saveRetainingPlan(QStringLiteral("Looped"), location.id, {present, loop, gone}, RetentionPreset::keepAll);
    const auto run = runBackup(plan.id);
    ASSERT_FALSE(run.error) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    std::optional<BackupProgressEvent::CompletedWithWarnings> warning;
    QStringList skipped;
    for (const BackupProgressEvent &event : run.events) {
        if (const auto *completed = event.as<BackupProgressEvent::CompletedWithWarnings>())
            warning = *completed;
        if (const auto *error = event.as<BackupProgressEvent::Error>())
            skipped.append(error->event.item.value_or(QString()));
    }
    ASSERT_TRUE(warning) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(warning->missingSources, (QStringList{loop, links + QStringLiteral("/nothing-here")}));
    EXPECT_EQ(warning->message,
              QStringLiteral("Snapshot created, but these sources do not exist and were not backed up: ") + loop
                  + QStringLiteral(", ") + links + QStringLiteral("/nothing-here"));
    EXPECT_EQ(skipped, warning->missingSources);

    QList<ResticSnapshot> snapshots = coordinator().listSnapshots(location.id, bound.token());
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots.first().paths, QStringList{present});
    const QSet<QString> kept = listed(location.id, snapshots.first().id, bound.token());
    EXPECT_TRUE(kept.contains(present + QStringLiteral("/docs/a.txt")));
    for (const QString &path : kept)
        EXPECT_FALSE(path.startsWith(links)) << path.toStdString();

    plan.sourcePaths = {loop};
    coordinator().saveBackupPlan(plan);
    const auto alone = runBackup(plan.id);
    EXPECT_TRUE(alone.error);
    EXPECT_EQ(coordinator().listSnapshots(location.id, bound.token()).size(), 1);
}

} // namespace
} // namespace halvet
