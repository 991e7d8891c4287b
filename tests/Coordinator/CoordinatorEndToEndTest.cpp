#include "CoordinatorEndToEndFixture.h"
#include "Coordinator/CoordinatorError.h"
#include "Coordinator/PerRepositoryGate.h"
#include "Support/EngineTimeBound.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Engine/ResticEngine.h"
#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngineError.h"
#include "Persistence/JSONFileProfileStore.h"
#include "Security/MasterKeyGenerator.h"
#include "Security/RecoveryKitPDFParser.h"
#include "Engine/SSHHostKeyScanner.h"
#include "Storage/SFTPConfigError.h"
#include "Storage/SSHKnownHostsFile.h"
#include "Support/CoordinatorHarness.h"
#include "Support/ObservedResticEngine.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"
#include "Support/S3TestServer.h"
#include "Support/ScopedEnvironment.h"
#include "Support/SftpTestServer.h"
#include "Support/TcpForwarder.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::CoordinatorHarness;
using test::keyOnly;
using test::describeEvents;
using test::EngineTimeBound;
using test::errorAs;
using test::errorOf;
using test::PrivateRuntimeFolder;
using test::ResticTestRepository;
using test::S3TestServer;
using test::SftpTestServer;

class CoordinatorEndToEndTest : public test::CoordinatorEndToEndFixture
{
};

TEST_F(CoordinatorEndToEndTest, LocalLocationFromCreationToRecoveryKit)
{
    EngineTimeBound bound(600s);
    const QString key = MasterKeyGenerator::generateRecoveryKey(8);
    const QString repoPath = harness->makeFolder(QStringLiteral("drive")) + QStringLiteral("/repo");

    // Probing an empty place, creating the location and probing it again.
    EXPECT_EQ(coordinator().probeConnection(RepositoryBackend::local(repoPath), keyOnly(key), bound.token()),
              ConnectionProbeResult::emptyLocationReadyToInitialize());
    const RepositoryProfile location =
        coordinator().createStorageLocation(QStringLiteral("Drive"), RepositoryBackend::local(repoPath), keyOnly(key),
                                            bound.token());
    names.insert(location.id, QStringLiteral("Drive"));
    ASSERT_TRUE(location.resticRepositoryID);
    EXPECT_EQ(location.resticRepositoryID->size(), 64);
    EXPECT_EQ(location.keyFingerprint, MasterKeyGenerator::keyFingerprint(key));
    EXPECT_EQ(harness->credentials().loadSecrets(location.credentialID), keyOnly(key));
    expectWorkspaceFileValidWithout({key});
    EXPECT_EQ(coordinator().probeConnection(RepositoryBackend::local(repoPath), keyOnly(key), bound.token()),
              ConnectionProbeResult::existingRepositoryUnlocked(0));
    EXPECT_EQ(coordinator().probeConnection(RepositoryBackend::local(repoPath), keyOnly(QStringLiteral("not the key")),
                                            bound.token()),
              ConnectionProbeResult::existingRepositoryRequiresKey());

    // A plan with two destinations, the first on a drive that is not plugged in.
    const RepositoryProfile away = harness->addLocation(
        QStringLiteral("Away"),
        RepositoryBackend::local(QStringLiteral("/media/halvet-absent-%1/Away/repo").arg(QUuid::createUuid().toString(QUuid::Id128))),
        keyOnly(key));
    names.insert(away.id, QStringLiteral("Away"));
    const QString source = makeSource(QStringLiteral("home"));
    BackupPlan plan(QUuid::createUuid(), QStringLiteral("Home"), QUuid(), QList<QUuid>{away.id, location.id});
    plan.sourcePaths = {source};
    plan.guards.preventSleepDuringBackup = true;
    coordinator().saveBackupPlan(plan);

    auto run = runBackup(plan.id);
    ASSERT_FALSE(run.error) << errorAs<ResticEngineError>(run.error).value_or(ResticEngineError::cancelled()).description().toStdString();
    QStringList events = describeEvents(run.events, names);
    events.removeAll(QStringLiteral("status"));
    ASSERT_EQ(events.size(), 4) << events.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(events.at(0), QStringLiteral("skipped Away"));
    EXPECT_EQ(events.at(1), QStringLiteral("started Drive 2/2"));
    EXPECT_TRUE(events.at(2).startsWith(QStringLiteral("summary ")));
    const QString firstSnapshot = events.at(2).mid(8);
    EXPECT_EQ(events.at(3), QStringLiteral("completed Drive ") + firstSnapshot);
    EXPECT_EQ(storedLocation(location.id).lastSnapshotID, firstSnapshot);
    EXPECT_TRUE(storedLocation(location.id).lastBackupAt);
    EXPECT_TRUE(storedPlan(plan.id).lastRunAt);
    expectWorkspaceFileValidWithout({key});

    // A second snapshot with a changed file.
    ResticTestRepository::writeFile(source + QStringLiteral("/docs/a.txt"), "the second version");
    ASSERT_FALSE(runBackup(plan.id).error);
    const QString secondSnapshot = *storedLocation(location.id).lastSnapshotID;
    EXPECT_NE(secondSnapshot, firstSnapshot);

    // Browsing, searching and the versions of one file.
    const QList<ResticSnapshot> snapshots = coordinator().listSnapshots(location.id, bound.token());
    ASSERT_EQ(snapshots.size(), 2);
    EXPECT_EQ(snapshots.first().id, secondSnapshot);
    EXPECT_EQ(snapshots.first().paths, QStringList{source});
    QStringList listed;
    for (const ResticNode &node : coordinator().listSnapshotDirectory(location.id, secondSnapshot, source, false, bound.token()))
        listed << node.name;
    EXPECT_EQ(listed, (QStringList{QStringLiteral("docs"), QStringLiteral("notes.txt")}));
    QStringList found;
    for (const ResticNode &node : coordinator().findSnapshotNodes(location.id, secondSnapshot, QStringLiteral("a.txt"), bound.token()))
        found << node.path;
    EXPECT_EQ(found, QStringList{source + QStringLiteral("/docs/a.txt")});
    const QList<SnapshotFileVersion> versions =
        coordinator().listFileVersions(location.id, source + QStringLiteral("/docs/a.txt"), 15, bound.token());
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions.at(0).snapshotID, secondSnapshot);
    EXPECT_TRUE(versions.at(0).isModifiedFromOlder);
    EXPECT_EQ(versions.at(0).node.size, qint64(QByteArray("the second version").size()));
    const QString dumped = harness->makeFolder(QStringLiteral("dump")) + QStringLiteral("/a.txt");
    coordinator().dumpFile(location.id, firstSnapshot, source + QStringLiteral("/docs/a.txt"), dumped, bound.token());
    EXPECT_EQ(ResticTestRepository::readFile(dumped), "first version");

    // Restores under each policy, into folders that already hold local versions.
    const QString restoredA = QStringLiteral("/docs/a.txt");
    const QString restoredNotes = QStringLiteral("/notes.txt");
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-30);
    const QDateTime future = QDateTime::currentDateTimeUtc().addDays(30);
    const struct
    {
        RestoreOverwriteBehavior policy;
        QByteArray expectedA, expectedNotes;
    } policies[] = {
        {RestoreOverwriteBehavior::skipExisting, "local a", "notes"},
        {RestoreOverwriteBehavior::overwriteIfNewer, "local a", "notes"},
        {RestoreOverwriteBehavior::overwriteAlways, "the second version", "notes"},
    };
    for (const auto &c : policies) {
        SCOPED_TRACE(rawValue(c.policy).toStdString());
        const QString target = harness->makeFolder(QStringLiteral("restore-") + rawValue(c.policy));
        // a.txt: local, newer than the snapshot; notes.txt: absent (skip) or older (if-newer).
        ResticTestRepository::writeFile(target + source + restoredA, "local a", future);
        if (c.policy == RestoreOverwriteBehavior::overwriteIfNewer)
            ResticTestRepository::writeFile(target + source + restoredNotes, "old local notes", past);
        const auto restored = restore(location.id, secondSnapshot, {source}, target, c.policy);
        EXPECT_FALSE(restored.error);
        EXPECT_EQ(ResticTestRepository::readFile(target + source + restoredA), c.expectedA);
        EXPECT_EQ(ResticTestRepository::readFile(target + source + restoredNotes), c.expectedNotes);
    }
    // Isolated: a new folder beside what is there, nothing existing touched.
    const QString chosen = harness->makeFolder(QStringLiteral("restore-isolated"));
    ResticTestRepository::writeFile(chosen + source + restoredA, "untouched");
    EXPECT_FALSE(restore(location.id, firstSnapshot, {source}, chosen, RestoreOverwriteBehavior::isolatedSubfolder).error);
    EXPECT_EQ(ResticTestRepository::readFile(chosen + source + restoredA), "untouched");
    const QStringList made = QDir(chosen).entryList({QStringLiteral("Halvet-Restore-*")}, QDir::Dirs);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.first().startsWith(QStringLiteral("Halvet-Restore-") + firstSnapshot.left(8) + QLatin1Char('-')));
    EXPECT_EQ(ResticTestRepository::readFile(chosen + QLatin1Char('/') + made.first() + source + restoredA), "first version");
    // One that fails before writing anything leaves no folder behind.
    const QString failedIsolated = harness->makeFolder(QStringLiteral("restore-isolated-failed"));
    EXPECT_TRUE(restore(location.id, QStringLiteral("deadbeef"), {source}, failedIsolated,
                        RestoreOverwriteBehavior::isolatedSubfolder)
                    .error);
    EXPECT_TRUE(QDir(failedIsolated).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // Integrity check on a sample of the data.
    const IntegrityCheckResult check = coordinator().verifyRepositoryIntegrity(location.id, QStringLiteral("5%"), bound.token());
    EXPECT_TRUE(check.passed);
    ASSERT_TRUE(storedLocation(location.id).lastCheckAt);
    EXPECT_EQ(storedLocation(location.id).lastCheckAt->toSecsSinceEpoch(), check.checkedAt.toSecsSinceEpoch());
    EXPECT_TRUE(storedLocation(location.id).lastCheckHealthy);

    // A stale lock left by a restic that was killed is removed by the unlock.
    ResticTestRepository cli(repoPath, key, harness->cacheDirectory());
    ASSERT_TRUE(cli.leaveStaleExclusiveLock());
    coordinator().unlockRepository(location.id, bound.token());
    EXPECT_EQ(cli.lockCount(), 0);

    // A prune by a preset over a history of days.
    cli.backupWithHistory(source, QSysInfo::machineHostName(), 6);
    const QList<ResticSnapshot> beforePrune = coordinator().listSnapshots(location.id, bound.token());
    ASSERT_EQ(beforePrune.size(), 8);
    const ForgetPruneResult pruned = coordinator().applyRetentionPolicy(location.id, RetentionPreset::compact3d2w1m, bound.token());
    EXPECT_GT(pruned.removedSnapshotsCount, 0);
    const QList<ResticSnapshot> afterPrune = coordinator().listSnapshots(location.id, bound.token());
    EXPECT_EQ(afterPrune.size(), beforePrune.size() - pruned.removedSnapshotsCount);
    EXPECT_EQ(storedLocation(location.id).lastSnapshotID, afterPrune.first().id);

    // The recovery kit reads back with the key and the address.
    const QString kit = harness->makeFolder(QStringLiteral("kit")) + QStringLiteral("/Drive.pdf");
    coordinator().exportRecoveryKitPDF(location.id, kit, bound.token());
    const ParsedRecoveryKit parsed = RecoveryKitPDFParser::parse(kit);
    EXPECT_EQ(parsed.masterKey, key);
    EXPECT_EQ(parsed.resticRepositoryURI, repoPath);
    EXPECT_EQ(parsed.repositoryID, location.resticRepositoryID);

    // Removing the location forgets it and its key; the repository stays.
    const PersistedWorkspaceState afterRemoval = coordinator().deleteRepository(location.id);
    EXPECT_EQ(afterRemoval.repositories.size(), 1);
    EXPECT_FALSE(harness->credentials().hasSecrets(location.credentialID));
    EXPECT_TRUE(QFileInfo::exists(repoPath + QStringLiteral("/config")));
    expectWorkspaceFileValidWithout({key});
    EXPECT_FALSE(bound.expired());
}

// The plan's own history (its mark) beside the same folder's of another computer and another
// folder's of this one: only the plan's own is thinned.
TEST_F(CoordinatorEndToEndTest, AutomaticRetentionKeepsOtherComputersAndOtherPlansSnapshots)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("retention-test-key");
    const auto [location, repoPath] = createLocalLocation(QStringLiteral("Shared"), key, bound.token());
    const QString mine = makeSource(QStringLiteral("mine"));
    const QString otherPlansSource = makeSource(QStringLiteral("other-plan"));
    const BackupPlan plan = saveRetainingPlan(QStringLiteral("Mine"), location.id, {mine}, RetentionPreset::compact3d2w1m);
    ResticTestRepository cli(repoPath, key, harness->cacheDirectory());
    cli.backupWithHistory(mine, QSysInfo::machineHostName(), 6, {QStringLiteral("halvet"), PlanSnapshotTag::of(plan.id)});
    cli.backupWithHistory(mine, QStringLiteral("another-computer"), 6);
    cli.backupWithHistory(otherPlansSource, QSysInfo::machineHostName(), 6);

    const auto run = runBackup(plan.id);
    ASSERT_FALSE(run.error);
    const auto *pruned = run.events.last().as<BackupProgressEvent::RetentionPruned>();
    ASSERT_TRUE(pruned) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    EXPECT_GT(pruned->removedCount, 0);

    qsizetype others = 0, otherPlan = 0, ours = 0;
    const QList<ResticSnapshot> left = coordinator().listSnapshots(location.id, bound.token());
    for (const ResticSnapshot &snapshot : left) {
        if (snapshot.hostname == QStringLiteral("another-computer"))
            ++others;
        else if (snapshot.paths == QStringList{otherPlansSource})
            ++otherPlan;
        else
            ++ours;
    }
    EXPECT_EQ(others, 6);
    EXPECT_EQ(otherPlan, 6);
    EXPECT_EQ(ours, pruned->keptCount);
    EXPECT_EQ(storedLocation(location.id).lastSnapshotID, left.first().id);
}

// Three plans share a repository and the folder "docs": B keeps every snapshot, C backs up the
// same folders as A, and A's second folder is on a drive that was plugged in for A's first five
// days and is unplugged now. Each plan marked its snapshots, daily from 1 to 10 January. A's run
// today thins out A's own history only, whatever folders restic recorded in it: kept 3 daily,
// 2 weekly and 1 monthly, so today, 10 and 9 January stay.
TEST_F(CoordinatorEndToEndTest, AutomaticRetentionThinsOnlyThePlansOwnSnapshots)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("retention-test-key");
    const auto [location, repoPath] = createLocalLocation(QStringLiteral("Shared"), key, bound.token());
    const QString docs = makeSource(QStringLiteral("docs"));
    const QString drive = harness->makeFolder(QStringLiteral("media")) + QStringLiteral("/stick/photos");
    ResticTestRepository::writeFile(drive + QStringLiteral("/beach.jpg"), "jpeg");
    const BackupPlan keepsAll = saveRetainingPlan(QStringLiteral("B"), location.id, {docs}, RetentionPreset::keepAll);
    const BackupPlan twin = saveRetainingPlan(QStringLiteral("C"), location.id, {docs, drive}, RetentionPreset::compact3d2w1m);
    const BackupPlan plan = saveRetainingPlan(QStringLiteral("A"), location.id, {docs, drive}, RetentionPreset::compact3d2w1m);
    const QString host = QSysInfo::machineHostName();
    const auto tagsOf = [](const BackupPlan &of) { return QStringList{QStringLiteral("halvet"), PlanSnapshotTag::of(of.id)}; };
    ResticTestRepository cli(repoPath, key, harness->cacheDirectory());
    cli.backupWithHistory(docs, host, 10, tagsOf(keepsAll));
    for (int day = 1; day <= 10; ++day)
        cli.backup({docs, drive}, host, QDateTime(QDate(2026, 1, day), QTime(12, 0)), tagsOf(twin));
    for (int day = 1; day <= 10; ++day) {
        if (day == 6) {
            ASSERT_TRUE(QDir(drive).removeRecursively());
        }
        cli.backup({docs, drive}, host, QDateTime(QDate(2026, 1, day), QTime(12, 0)), tagsOf(plan));
    }

    const auto run = runBackup(plan.id);
    ASSERT_FALSE(run.error);
    const auto *pruned = run.events.last().as<BackupProgressEvent::RetentionPruned>();
    ASSERT_TRUE(pruned) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(pruned->removedCount, 8);
    EXPECT_EQ(pruned->keptCount, 3);

    const QList<ResticSnapshot> left = coordinator().listSnapshots(location.id, bound.token());
    QHash<QString, QList<ResticSnapshot>> byTags;
    for (const ResticSnapshot &snapshot : left)
        byTags[snapshot.tags.value_or(QStringList()).join(QLatin1Char(' '))].append(snapshot);
    EXPECT_EQ(byTags.size(), 3);
    EXPECT_EQ(byTags.value(tagsOf(keepsAll).join(QLatin1Char(' '))).size(), 10);
    EXPECT_EQ(byTags.value(tagsOf(twin).join(QLatin1Char(' '))).size(), 10);
    const QList<ResticSnapshot> own = byTags.value(tagsOf(plan).join(QLatin1Char(' ')));
    QList<QDate> days;
    for (const ResticSnapshot &snapshot : own)
        days.append(snapshot.time.toLocalTime().date());
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days.mid(1), QList<QDate>({QDate(2026, 1, 10), QDate(2026, 1, 9)}));
    // Today's run marked its snapshot beside the plan's own tag; the drive's folder is not in it.
    EXPECT_EQ(own.first().id, storedLocation(location.id).lastSnapshotID);
    EXPECT_EQ(own.first().paths, QStringList{docs});
    EXPECT_EQ(storedPlan(plan.id).tags, QStringList{QStringLiteral("halvet")});
}

// Snapshots made before plans marked theirs, daily from 1 to 6 January, of exactly the plan's
// folders and of its first folder alone: all stay, as nothing tells whose they are. Today's run,
// with the drive unplugged, is the plan's own.
TEST_F(CoordinatorEndToEndTest, AutomaticRetentionLeavesSnapshotsMadeBeforePlansMarkedTheirs)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("retention-test-key");
    const auto [location, repoPath] = createLocalLocation(QStringLiteral("Drive"), key, bound.token());
    const QString present = makeSource(QStringLiteral("present"));
    const QString drive = harness->makeFolder(QStringLiteral("media")) + QStringLiteral("/stick/photos");
    ResticTestRepository::writeFile(drive + QStringLiteral("/beach.jpg"), "jpeg");
    ResticTestRepository cli(repoPath, key, harness->cacheDirectory());
    const QStringList halvet{QStringLiteral("halvet")};
    QList<QDate> days;
    for (int day = 1; day <= 6; ++day) {
        days.append(QDate(2026, 1, day));
        cli.backup({present, drive}, QSysInfo::machineHostName(), QDateTime(days.last(), QTime(12, 0)), halvet);
        cli.backup({present}, QSysInfo::machineHostName(), QDateTime(days.last(), QTime(12, 0)), halvet);
    }
    ASSERT_TRUE(QDir(drive).removeRecursively());
    const BackupPlan plan =
        saveRetainingPlan(QStringLiteral("With a stick"), location.id, {present, drive}, RetentionPreset::compact3d2w1m);

    const auto run = runBackup(plan.id);
    ASSERT_FALSE(run.error);
    const auto *pruned = run.events.last().as<BackupProgressEvent::RetentionPruned>();
    ASSERT_TRUE(pruned) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(pruned->removedCount, 0);
    EXPECT_EQ(pruned->keptCount, 1);

    QHash<QString, QList<QDate>> left;
    const QList<ResticSnapshot> snapshots = coordinator().listSnapshots(location.id, bound.token());
    for (const ResticSnapshot &snapshot : snapshots) {
        const bool marked = snapshot.tags != std::optional<QStringList>(halvet);
        QStringList paths = snapshot.paths;
        paths.sort();
        left[(marked ? QStringLiteral("marked ") : QString()) + paths.join(QLatin1Char(','))].prepend(snapshot.time.toLocalTime().date());
    }
    QStringList both{present, drive};
    both.sort();
    EXPECT_EQ(left.size(), 3);
    EXPECT_EQ(left.value(both.join(QLatin1Char(','))), days);
    EXPECT_EQ(left.value(present), days);
    EXPECT_EQ(left.value(QStringLiteral("marked ") + present).size(), 1);
    EXPECT_EQ(snapshots.first().id, storedLocation(location.id).lastSnapshotID);
}

// Twenty snapshots of the folder "docs" made before plans marked theirs (an older version's,
// tagged as it tagged them), daily from 1 January 2026. Keep-all B backs up "docs" (through a
// link) and "photos"; C of exactly "docs" thins by its preset. However B is edited (it drops
// "docs", it moves to another location, it is deleted), C's runs thin only C's own snapshots and
// restic still lists all twenty. The location's manual prune thins them, exactly as its preview
// (the confirmation's count) said.
TEST_F(CoordinatorEndToEndTest, AutomaticRetentionNeverForgetsSnapshotsNoPlanMarked)
{
    EngineTimeBound bound(600s);
    const QString key = QStringLiteral("retention-test-key");
    const auto [location, repoPath] = createLocalLocation(QStringLiteral("Shared"), key, bound.token());
    const auto elsewhere = createLocalLocation(QStringLiteral("Elsewhere"), key, bound.token()).first;
    const QString docs = makeSource(QStringLiteral("docs"));
    const QString photos = makeSource(QStringLiteral("photos"));
    const QString link = harness->makeFolder(QStringLiteral("home")) + QStringLiteral("/Documents");
    ASSERT_TRUE(QFile::link(docs, link));
    ResticTestRepository cli(repoPath, key, harness->cacheDirectory());
    cli.backupWithHistory(docs, QSysInfo::machineHostName(), 20, {QStringLiteral("halvet")});
    QList<int> allTwenty;
    for (int day = 1; day <= 20; ++day)
        allTwenty.append(day);
    ASSERT_EQ(cli.unmarkedDays(), allTwenty);
    BackupPlan keepsAll = saveRetainingPlan(QStringLiteral("B"), location.id, {link, photos}, RetentionPreset::keepAll);
    const BackupPlan plan = saveRetainingPlan(QStringLiteral("C"), location.id, {docs}, RetentionPreset::compact3d2w1m);
    const QString mark = PlanSnapshotTag::of(plan.id);

    const auto edits = std::to_array<std::pair<const char *, std::function<void()>>>({
        {"while B backs up the same folder there", [] {}},
        {"B no longer backs up the folder",
         [&] {
             keepsAll.sourcePaths = {photos};
             coordinator().saveBackupPlan(keepsAll);
         }},
        {"B backs it up again, to another location",
         [&] {
             keepsAll.sourcePaths = {link, photos};
             keepsAll.destinationIDs = {elsewhere.id};
             coordinator().saveBackupPlan(keepsAll);
         }},
        {"B deleted", [&] { coordinator().deleteBackupPlan(keepsAll.id); }},
    });
    for (const auto &[what, edit] : edits) {
        SCOPED_TRACE(what);
        edit();
        const auto run = runBackup(plan.id);
        ASSERT_FALSE(run.error) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
        const auto *pruned = run.events.last().as<BackupProgressEvent::RetentionPruned>();
        ASSERT_TRUE(pruned) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(pruned->planName, QStringLiteral("C"));
        EXPECT_EQ(cli.unmarkedDays(), allTwenty);
        // C's own are what it kept.
        const QList<ResticSnapshot> listed = cli.snapshots();
        EXPECT_EQ(std::count_if(listed.cbegin(), listed.cend(),
                                [&](const ResticSnapshot &snapshot) { return snapshot.tags && snapshot.tags->contains(mark); }),
                  pruned->keptCount);
    }

    // The manual prune reaches them, and removes what its dry run named, no more, no less.
    const RetentionPreview preview = coordinator().previewRetentionPolicy(location.id, RetentionPreset::compact3d2w1m, bound.token());
    const auto unmarkedIn = [](const QList<ResticSnapshot> &snapshots) {
        return std::count_if(snapshots.cbegin(), snapshots.cend(),
                             [](const ResticSnapshot &snapshot) { return !PlanSnapshotTag::marks(snapshot.tags); });
    };
    EXPECT_GT(unmarkedIn(preview.removed), 0);
    const ForgetPruneResult pruned = coordinator().applyRetentionPolicy(location.id, RetentionPreset::compact3d2w1m, bound.token());
    EXPECT_EQ(pruned.removedSnapshotsCount, preview.removed.size());
    QStringList left;
    for (const ResticSnapshot &snapshot : cli.snapshots())
        left.append(snapshot.id);
    QStringList kept;
    for (const ResticSnapshot &snapshot : preview.kept)
        kept.append(snapshot.id);
    left.sort();
    kept.sort();
    EXPECT_EQ(left, kept);
    EXPECT_EQ(cli.unmarkedDays().size(), 20 - unmarkedIn(preview.removed));
}

// Plans that share a location each mark their snapshots. The location records its newest
// snapshot and, beside it, each plan's own newest there: a backup records its plan's; a listing
// those of plans it has none recorded for; a prune of
// the whole location records what its listing leaves of each plan (here of a plan whose snapshots
// were all made elsewhere); a location imported again takes them from the repository's marks.
TEST_F(CoordinatorEndToEndTest, TheLocationRecordsEachPlansOwnNewestSnapshot)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("plans-test-key");
    const auto [location, repoPath] = createLocalLocation(QStringLiteral("Shared"), key, bound.token());
    const QString docs = makeSource(QStringLiteral("docs"));
    const QString photos = makeSource(QStringLiteral("photos"));
    const BackupPlan album = saveRetainingPlan(QStringLiteral("Album"), location.id, {photos}, RetentionPreset::keepAll);
    const BackupPlan papers = saveRetainingPlan(QStringLiteral("Papers"), location.id, {docs}, RetentionPreset::compact3d2w1m);
    const BackupPlan earlier = saveRetainingPlan(QStringLiteral("Earlier"), location.id, {docs}, RetentionPreset::compact3d2w1m);
    ResticTestRepository cli(repoPath, key, harness->cacheDirectory());
    cli.backupWithHistory(docs, QSysInfo::machineHostName(), 5, {QStringLiteral("halvet"), PlanSnapshotTag::of(earlier.id)});
    // The newest snapshot of each plan's mark, as restic lists them now.
    const auto newestOfEachPlan = [&] {
        QHash<QUuid, QString> newest;
        for (const ResticSnapshot &snapshot : coordinator().listSnapshots(location.id, bound.token())) {
            for (const BackupPlan &plan : {album, papers, earlier}) {
                if (snapshot.tags.value_or(QStringList()).contains(PlanSnapshotTag::of(plan.id)) && !newest.contains(plan.id))
                    newest.insert(plan.id, snapshot.id);
            }
        }
        return newest;
    };

    ASSERT_FALSE(runBackup(album.id).error);
    ASSERT_FALSE(runBackup(papers.id).error);
    QHash<QUuid, QString> newest = newestOfEachPlan();
    ASSERT_EQ(newest.size(), 3);
    EXPECT_EQ(storedLocation(location.id).lastSnapshotID, newest.value(papers.id));
    // The backups recorded their plans' newest; the listing, that of the plan whose snapshots
    // were made elsewhere.
    EXPECT_EQ(storedLocation(location.id).lastSnapshotIDByPlan, newest);

    // The prune thins the group of this computer's docs, the earlier plan's history with today's.
    const ForgetPruneResult pruned = coordinator().applyRetentionPolicy(location.id, RetentionPreset::compact3d2w1m, bound.token());
    ASSERT_GT(pruned.removedSnapshotsCount, 0);
    newest = newestOfEachPlan();
    ASSERT_EQ(newest.size(), 3);
    EXPECT_EQ(storedLocation(location.id).lastSnapshotIDByPlan, newest);

    coordinator().deleteRepository(location.id);
    const auto [imported, snapshots] = coordinator().importStorageLocation(
        QStringLiteral("Shared again"), RepositoryBackend::local(repoPath), keyOnly(key), bound.token());
    EXPECT_EQ(imported.lastSnapshotIDByPlan, newest);
    EXPECT_EQ(storedLocation(imported.id).lastSnapshotIDByPlan, newest);
}

// restic keeps a symbolic link as a link. A source that is one is backed up where it leads: a
// folder's and a file's contents are in the snapshot under the paths they lead to (a relative link
// read from its own folder, a chain followed to its end), and the preset thins out the snapshots
// recorded under those paths. A link that leads nowhere is a missing source.
TEST_F(CoordinatorEndToEndTest, ASourceThatIsALinkIsBackedUpWhereItLeads)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("link-test-key");
    const auto [location, repoPath] = createLocalLocation(QStringLiteral("Links"), key, bound.token());
    const QString disk = makeSource(QStringLiteral("second-disk"));
    const QString dotfiles = harness->makeFolder(QStringLiteral("dotfiles"));
    ResticTestRepository::writeFile(dotfiles + QStringLiteral("/gitconfig"), "[user]");
    ResticTestRepository::writeFile(disk + QStringLiteral("/docs/inner-link-target.txt"), "x");
    const QString home = harness->makeFolder(QStringLiteral("home"));
    ASSERT_TRUE(QFile::link(disk, home + QStringLiteral("/Documents")));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/Documents"), home + QStringLiteral("/Docs"))); // a chain
    // A link inside a source stays a link.
    ASSERT_TRUE(QFile::link(QStringLiteral("inner-link-target.txt"), disk + QStringLiteral("/docs/inner")));
    ASSERT_EQ(::symlink("../dotfiles/gitconfig", QFile::encodeName(home + QStringLiteral("/.gitconfig")).constData()), 0);
    const QString gone = harness->makeFolder(QStringLiteral("unplugged")) + QStringLiteral("/photos");
    ASSERT_TRUE(QFile::link(gone, home + QStringLiteral("/Photos")));

    const BackupPlan plan = saveRetainingPlan(
        QStringLiteral("Linked"), location.id,
        {home + QStringLiteral("/Docs"), home + QStringLiteral("/.gitconfig"), home + QStringLiteral("/Photos")},
        RetentionPreset::compact3d2w1m);
    // Ten days of the plan's history (1 to 10 January) of the paths the links lead to.
    ResticTestRepository cli(repoPath, key, harness->cacheDirectory());
    const QString gitconfig = dotfiles + QStringLiteral("/gitconfig");
    for (int day = 1; day <= 10; ++day)
        cli.backup({disk, gitconfig}, QSysInfo::machineHostName(), QDateTime(QDate(2026, 1, day), QTime(12, 0)),
                   {QStringLiteral("halvet"), PlanSnapshotTag::of(plan.id)});

    const auto run = runBackup(plan.id);
    ASSERT_FALSE(run.error) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    bool reportedMissing = false;
    for (const BackupProgressEvent &event : run.events) {
        if (const auto *warning = event.as<BackupProgressEvent::CompletedWithWarnings>())
            reportedMissing = warning->message.contains(gone);
    }
    EXPECT_TRUE(reportedMissing) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    // The preset thins out the history of what the links lead to: today, 10 and 9 January stay.
    const auto *pruned = run.events.last().as<BackupProgressEvent::RetentionPruned>();
    ASSERT_TRUE(pruned) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(pruned->removedCount, 8);
    EXPECT_EQ(pruned->keptCount, 3);

    const QList<ResticSnapshot> snapshots = coordinator().listSnapshots(location.id, bound.token());
    ASSERT_EQ(snapshots.size(), 3);
    QHash<QString, QString> listed; // path → node type
    for (const ResticNode &node : coordinator().listSnapshotDirectory(location.id, snapshots.first().id, std::nullopt,
                                                                      true, bound.token()))
        listed.insert(node.path, node.type);
    EXPECT_EQ(listed.value(disk + QStringLiteral("/docs/a.txt")), QStringLiteral("file"));
    EXPECT_EQ(listed.value(disk + QStringLiteral("/notes.txt")), QStringLiteral("file"));
    EXPECT_EQ(listed.value(gitconfig), QStringLiteral("file"));
    EXPECT_EQ(listed.value(disk + QStringLiteral("/docs/inner")), QStringLiteral("symlink"));
    for (const QString &link : {home + QStringLiteral("/Docs"), home + QStringLiteral("/.gitconfig"), home + QStringLiteral("/Photos")})
        EXPECT_FALSE(listed.contains(link)) << link.toStdString();
    const QString dumped = QDir(harness->makeFolder(QStringLiteral("dumped"))).filePath(QStringLiteral("gitconfig"));
    coordinator().dumpFile(location.id, snapshots.first().id, gitconfig, dumped, bound.token());
    EXPECT_EQ(ResticTestRepository::readFile(dumped), QByteArray("[user]"));
    EXPECT_EQ(snapshots.first().paths, (QStringList{gitconfig, disk}));
}

// restic refuses a whole backup over one malformed exclusion rule: such a plan is not stored, and
// one stored so all the same fails its run at once, naming the rules as the plan holds them, with
// no snapshot made. Rules restic takes leave the run as it is.
TEST_F(CoordinatorEndToEndTest, APlanWithRulesResticRefusesIsNotStoredAndFailsItsRunNamingThem)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("refused-rules-key");
    const auto [location, repoPath] = createLocalLocation(QStringLiteral("Drive"), key, bound.token());
    BackupPlan plan = harness->addPlan(QStringLiteral("Notes"), {location.id}, {makeSource(QStringLiteral("source"))});
    plan.customExcludes = {QStringLiteral("*.tmp"), QStringLiteral("[a"), QStringLiteral("a\\[b"), QStringLiteral("~/notes\\")};
    const CoordinatorError expected =
        CoordinatorError::refusedExcludeRules({{QStringLiteral("[a")}, {QStringLiteral("~/notes\\")}});

    EXPECT_EQ(test::errorOf<CoordinatorError>([&] { coordinator().saveBackupPlan(plan); }), expected);
    EXPECT_TRUE(storedPlan(plan.id).customExcludes.isEmpty());

    harness->storePlan(plan);
    const auto refused = runBackup(plan.id);
    EXPECT_EQ(errorAs<CoordinatorError>(refused.error), expected);
    EXPECT_EQ(expected.description(), QStringLiteral("Invalid rule: [a\nInvalid rule: ~/notes\\"));
    EXPECT_TRUE(refused.events.isEmpty()) << describeEvents(refused.events, {}).join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(coordinator().listSnapshots(location.id, bound.token()).isEmpty());

    plan.customExcludes = {QStringLiteral("*.tmp"), QStringLiteral("a\\[b"), QStringLiteral("[a]")};
    coordinator().saveBackupPlan(plan);
    const auto accepted = runBackup(plan.id);
    ASSERT_FALSE(accepted.error) << test::describeEvents(accepted.events, {}).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(coordinator().listSnapshots(location.id, bound.token()).size(), 1);
}

// After a prune, the newest snapshot left is listed to be recorded on the location. A listing that
// fails says nothing about what is left: the last known snapshot stays, after a prune the user
// started and after a plan's automatic retention alike.
TEST_F(CoordinatorEndToEndTest, AFailedListingAfterAPruneKeepsTheLastKnownSnapshot)
{
    const auto engine = std::make_shared<test::ObservedResticEngine>(test::TestPaths::resticExecutable());
    harness = std::make_unique<CoordinatorHarness>(engine, CoordinatorHarness::Workspace::jsonFile);
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("kept-snapshot-key");
    const QString repoPath = harness->makeFolder(QStringLiteral("pruned")) + QStringLiteral("/repo");
    const RepositoryProfile location =
        coordinator().createStorageLocation(QStringLiteral("Drive"), RepositoryBackend::local(repoPath), keyOnly(key), bound.token());
    names.insert(location.id, QStringLiteral("Drive"));
    const QString source = makeSource(QStringLiteral("kept"));
    ResticTestRepository cli(repoPath, key, harness->cacheDirectory());
    cli.backupWithHistory(source, QSysInfo::machineHostName(), 6);
    BackupPlan plan(QUuid::createUuid(), QStringLiteral("Kept"), location.id);
    plan.sourcePaths = {source};
    plan.guards.preventSleepDuringBackup = false;
    coordinator().saveBackupPlan(plan);
    ASSERT_FALSE(runBackup(plan.id).error);
    const std::optional<QString> known = storedLocation(location.id).lastSnapshotID;
    ASSERT_TRUE(known);

    engine->refuse(QStringLiteral("listSnapshots"));
    const ForgetPruneResult pruned =
        coordinator().applyRetentionPolicy(location.id, RetentionPreset::compact3d2w1m, bound.token());
    EXPECT_GT(pruned.removedSnapshotsCount, 0);
    EXPECT_EQ(storedLocation(location.id).lastSnapshotID, known);

    // The plan's own retention, over a history of its own made again.
    cli.backupWithHistory(source, QSysInfo::machineHostName(), 6, {QStringLiteral("halvet"), PlanSnapshotTag::of(plan.id)});
    plan.retentionPreset = RetentionPreset::compact3d2w1m;
    coordinator().saveBackupPlan(plan);
    const auto run = runBackup(plan.id);
    ASSERT_FALSE(run.error);
    const auto *retention = run.events.last().as<BackupProgressEvent::RetentionPruned>();
    ASSERT_TRUE(retention) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    EXPECT_GT(retention->removedCount, 0);
    const auto completedEvent = std::find_if(run.events.cbegin(), run.events.cend(), [](const BackupProgressEvent &event) {
        return event.is<BackupProgressEvent::DestinationCompleted>();
    });
    ASSERT_NE(completedEvent, run.events.cend());
    const auto *completed = completedEvent->as<BackupProgressEvent::DestinationCompleted>();
    ASSERT_TRUE(completed->snapshotID);
    EXPECT_EQ(storedLocation(location.id).lastSnapshotID, completed->snapshotID);
    EXPECT_GE(engine->endings(QStringLiteral("listSnapshots")).size(), 2);
}

// A local repository inside the folder a plan backs up (the first-run wizard's "~/Documents" as
// both): no backup takes in the repository's own files, also when the location names the
// repository through a symbolic link and when the names hold restic's pattern characters. The
// source's own files are all kept.
TEST_F(CoordinatorEndToEndTest, ARepositoryInsideTheSourceIsLeftOutOfEveryBackup)
{
    struct Case
    {
        const char *name;
        bool throughLink;
        bool sourceThroughLink;
    };
    for (const Case &row : {Case{"inside", false, false}, Case{"through a link", true, false},
                            Case{"source named through a link", false, true}}) {
        SCOPED_TRACE(row.name);
        EngineTimeBound bound(300s);
        const QString key = QStringLiteral("nested-repository-key");
        const QString folder = harness->makeFolder(QStringLiteral("Docs [%1]*").arg(QString::fromLatin1(row.name)));
        ResticTestRepository::writeFile(folder + QStringLiteral("/notes.txt"), "notes");
        ResticTestRepository::writeFile(folder + QStringLiteral("/Backups/keep.txt"), "kept beside the repository");
        const QString repository = folder + QStringLiteral("/Backups/restic?");
        const QString link = folder + QStringLiteral("-link");
        ASSERT_TRUE(QFile::link(folder, link));
        const QString locationPath = row.throughLink ? link + QStringLiteral("/Backups/restic?") : repository;
        const QString source = row.sourceThroughLink ? link : folder;
        const RepositoryProfile location = coordinator().createStorageLocation(
            QStringLiteral("Nested"), RepositoryBackend::local(locationPath), keyOnly(key), bound.token());
        ASSERT_TRUE(QFileInfo(repository + QStringLiteral("/config")).isFile());
        const BackupPlan plan = saveRetainingPlan(QStringLiteral("Docs"), location.id, {source}, RetentionPreset::keepAll);

        for (int run = 0; run < 2; ++run) {
            const auto drained = runBackup(plan.id);
            ASSERT_FALSE(drained.error) << describeEvents(drained.events, names).join(QStringLiteral(" | ")).toStdString();
        }
        const QStringList paths = ResticTestRepository(repository, key, harness->cacheDirectory()).listedPaths();
        // What restic keeps of a source named through a link depends on how the run names it;
        // there only the repository's absence counts.
        if (!row.sourceThroughLink) {
            EXPECT_TRUE(paths.contains(folder + QStringLiteral("/notes.txt"))) << paths.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(paths.contains(folder + QStringLiteral("/Backups/keep.txt")));
        }
        QStringList repositoryFiles;
        for (const QString &path : paths) {
            if (path.startsWith(repository))
                repositoryFiles.append(path);
        }
        EXPECT_TRUE(repositoryFiles.isEmpty()) << repositoryFiles.mid(0, 3).join(QLatin1Char(' ')).toStdString();
        coordinator().deleteBackupPlan(plan.id);
    }
}

TEST_F(CoordinatorEndToEndTest, ImportingAnExistingRepositoryTakesItsNewestSnapshot)
{
    test::ResticRepositoryTemplate *repositoryTemplate = test::ResticRepositoryTemplate::shared();
    ASSERT_TRUE(repositoryTemplate);
    const test::ResticRepositoryTemplate::Copy copy = repositoryTemplate->makeCopy();
    EngineTimeBound bound(300s);
    const QString photos = makeSource(QStringLiteral("Photos"));
    const QString documents = makeSource(QStringLiteral("Documents"));
    ResticTestRepository cli(copy.repositoryPath(), copy.password(), harness->cacheDirectory());
    cli.backup({photos, documents});

    // A wrong key stores nothing.
    EXPECT_EQ(errorOf<ResticEngineError>([&] {
                  coordinator().importExistingRepository(QStringLiteral("Old"), RepositoryBackend::local(copy.repositoryPath()),
                                                         keyOnly(QStringLiteral("wrong key")), {}, bound.token());
              }),
              ResticEngineError::wrongPassword());
    EXPECT_TRUE(harness->workspace().repositories.isEmpty());

    const auto [location, plan, snapshots] = coordinator().importExistingRepository(
        QStringLiteral("Old"), RepositoryBackend::local(copy.repositoryPath()), keyOnly(copy.password()), {}, bound.token());
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(location.lastSnapshotID, snapshots.first().id);
    EXPECT_EQ(location.lastBackupAt, snapshots.first().time);
    EXPECT_EQ(location.resticRepositoryID, cli.repositoryID());
    EXPECT_EQ(QSet<QString>(plan.sourcePaths.begin(), plan.sourcePaths.end()), (QSet<QString>{photos, documents}));
    EXPECT_EQ(plan.name, QStringLiteral("Old Plan"));
    expectWorkspaceFileValidWithout({copy.password()});

    // The imported plan backs up at once.
    BackupPlan quick = plan;
    quick.guards.preventSleepDuringBackup = false;
    coordinator().saveBackupPlan(quick);
    ASSERT_FALSE(runBackup(plan.id).error);
    EXPECT_EQ(coordinator().listSnapshots(location.id, bound.token()).size(), 2);
}

// A repository that a stored location reaches already is not stored a second time: the same
// folder, written another way, names the location that has it, and so does a copy of the
// repository (the same id) in another folder.
TEST_F(CoordinatorEndToEndTest, ImportingARepositoryAlreadyInTheListNamesTheLocationThatHasIt)
{
    test::ResticRepositoryTemplate *repositoryTemplate = test::ResticRepositoryTemplate::shared();
    ASSERT_TRUE(repositoryTemplate);
    const test::ResticRepositoryTemplate::Copy copy = repositoryTemplate->makeCopy();
    const test::ResticRepositoryTemplate::Copy other = repositoryTemplate->makeCopy();
    EngineTimeBound bound(300s);
    const RepositoryProfile first = coordinator()
                                        .importStorageLocation(QStringLiteral("Jo's drive"), RepositoryBackend::local(copy.repositoryPath()),
                                                               keyOnly(copy.password()), bound.token())
                                        .first;

    for (const QString &path : {copy.repositoryPath(), copy.repositoryPath() + QStringLiteral("/"),
                                copy.repositoryPath() + QStringLiteral("/./")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(errorOf<CoordinatorError>([&] {
                      coordinator().importStorageLocation(QStringLiteral("Jo's drive"), RepositoryBackend::local(path),
                                                          keyOnly(copy.password()), bound.token());
                  }),
                  CoordinatorError::locationAlreadyExists(first.id, QStringLiteral("Jo's drive")));
    }
    EXPECT_EQ(harness->workspace().repositories.size(), 1);

    EXPECT_EQ(errorOf<CoordinatorError>([&] {
                  coordinator().importStorageLocation(QStringLiteral("Jo's drive"), RepositoryBackend::local(other.repositoryPath()),
                                                      keyOnly(other.password()), bound.token());
              }),
              CoordinatorError::locationAlreadyExists(first.id, QStringLiteral("Jo's drive")));
    EXPECT_EQ(harness->workspace().repositories.size(), 1);
}

// A location moved away forgot its repository's id; moved back while its folder was away, the
// id could not be read then: the next time the repository opens, whatever opens it, the id is
// learnt again, and the recovery kit names it.
TEST_F(CoordinatorEndToEndTest, ALocationMovedAwayAndBackLearnsItsRepositoryIDAtTheNextOpening)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("moved away and back 1");
    const QString home = harness->makeFolder(QStringLiteral("drive"));
    const QString elsewhere = harness->makeFolder(QStringLiteral("elsewhere"));
    const RepositoryProfile location = coordinator().createStorageLocation(
        QStringLiteral("Drive"), RepositoryBackend::local(home), keyOnly(key), bound.token());
    ASSERT_TRUE(location.resticRepositoryID);
    const BackupPlan plan = harness->addPlan(QStringLiteral("Home"), {location.id}, {makeSource(QStringLiteral("src"))});
    const QString kit = harness->makeFolder(QStringLiteral("kit")) + QStringLiteral("/Drive.pdf");

    const struct
    {
        const char *opening;
        std::function<void()> open;
    } cases[] = {
        {"snapshot list", [&] { coordinator().listSnapshots(location.id, bound.token()); }},
        {"backup", [&] { ASSERT_FALSE(runBackup(plan.id).error); }},
        {"integrity check", [&] { coordinator().verifyRepositoryIntegrity(location.id, std::nullopt, bound.token()); }},
        {"recovery kit", [&] {
             coordinator().exportRecoveryKitPDF(location.id, kit, bound.token());
             EXPECT_EQ(RecoveryKitPDFParser::parse(kit).repositoryID, location.resticRepositoryID);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opening);
        const QString parked = home + QStringLiteral("-away");
        coordinator().updateRepository(location.id, QStringLiteral("Drive"), RepositoryBackend::local(elsewhere),
                                       std::nullopt, false, false);
        ASSERT_TRUE(QDir().rename(home, parked));
        coordinator().updateRepository(location.id, QStringLiteral("Drive"), RepositoryBackend::local(home),
                                       std::nullopt, false, false);
        ASSERT_TRUE(QDir().rename(parked, home));
        ASSERT_FALSE(storedLocation(location.id).resticRepositoryID);
        c.open();
        EXPECT_EQ(storedLocation(location.id).resticRepositoryID, location.resticRepositoryID);
    }
    EXPECT_FALSE(bound.expired());
}

// A stored SFTP record whose host the checks refuse (written before they did) makes no address:
// it is the same as no new location, so an import, in the sheet or in the wizard, goes on.
TEST_F(CoordinatorEndToEndTest, AStoredRecordTheChecksRefuseLetsEveryImportThrough)
{
    test::ResticRepositoryTemplate *repositoryTemplate = test::ResticRepositoryTemplate::shared();
    ASSERT_TRUE(repositoryTemplate);
    SFTPBackendConfig refused;
    refused.host = QStringLiteral("my nas");
    refused.port = 22;
    refused.username = QStringLiteral("admin");
    refused.remotePath = QStringLiteral("/volume1/backup");
    harness->addLocation(QStringLiteral("Old NAS"), RepositoryBackend::sftp(refused), std::nullopt);
    EngineTimeBound bound(300s);

    const test::ResticRepositoryTemplate::Copy sheetCopy = repositoryTemplate->makeCopy();
    const RepositoryProfile imported = coordinator()
                                           .importStorageLocation(QStringLiteral("Drive"),
                                                                  RepositoryBackend::local(sheetCopy.repositoryPath()),
                                                                  keyOnly(sheetCopy.password()), bound.token())
                                           .first;
    EXPECT_TRUE(imported.resticRepositoryID);

    // A repository of its own (copies of the template share its id), which no location reaches.
    const auto [made, wizardPath] = createLocalLocation(QStringLiteral("Made"), sheetCopy.password(), bound.token());
    coordinator().deleteRepository(made.id);
    const auto [location, plan, snapshots] = coordinator().importExistingRepository(
        QStringLiteral("Old"), RepositoryBackend::local(wizardPath), keyOnly(sheetCopy.password()), {}, bound.token());
    EXPECT_TRUE(snapshots.isEmpty());
    EXPECT_EQ(plan.destinationIDs, QList<QUuid>{location.id});
    const QList<RepositoryProfile> stored = harness->workspace().repositories;
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(0).name, QStringLiteral("Old NAS"));
    EXPECT_EQ(stored.at(2).id, location.id);

    // A stored location with an address of its own is found as before.
    EXPECT_EQ(errorOf<CoordinatorError>([&] {
                  coordinator().importStorageLocation(QStringLiteral("Again"),
                                                      RepositoryBackend::local(sheetCopy.repositoryPath()),
                                                      keyOnly(sheetCopy.password()), bound.token());
              }),
              CoordinatorError::locationAlreadyExists(imported.id, QStringLiteral("Drive")));
}

TEST_F(CoordinatorEndToEndTest, S3Location)
{
    S3TestServer *server = S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("s3-coordinator-key-1");
    const RepositorySecrets secrets{key, server->accessKeyID(), server->secretAccessKey(), {}, {}};
    const auto backendAt = [&](const QString &prefix) {
        return RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3, server->endpointURL(), QString(),
                                                     server->bucket(), prefix, S3BucketLookupStyle::path, 5));
    };
    const QString prefix = QStringLiteral("coordinator-") + QUuid::createUuid().toString(QUuid::Id128).left(12);

    EXPECT_EQ(coordinator().probeConnection(backendAt(prefix), secrets, bound.token()),
              ConnectionProbeResult::emptyLocationReadyToInitialize());
    const auto [location, plan] = coordinator().createAndInitializeRepository(
        QStringLiteral("Bucket"), backendAt(prefix), secrets, {makeSource(QStringLiteral("s3-source"))}, bound.token());
    EXPECT_EQ(location.s3AccessKeyIDHint, server->accessKeyID());
    EXPECT_EQ(harness->credentials().loadSecrets(location.credentialID), secrets);
    expectWorkspaceFileValidWithout({key});

    BackupPlan quick = plan;
    quick.guards.preventSleepDuringBackup = false;
    coordinator().saveBackupPlan(quick);
    ASSERT_FALSE(runBackup(plan.id).error);
    EXPECT_EQ(coordinator().probeConnection(backendAt(prefix), secrets, bound.token()),
              ConnectionProbeResult::existingRepositoryUnlocked(1));
    EXPECT_EQ(coordinator().probeConnection(backendAt(prefix), RepositorySecrets{QStringLiteral("wrong"), secrets.s3AccessKeyID,
                                                                                 secrets.s3SecretAccessKey, {}, {}},
                                            bound.token()),
              ConnectionProbeResult::existingRepositoryRequiresKey());
    const QString snapshot = *storedLocation(location.id).lastSnapshotID;
    const QString target = harness->makeFolder(QStringLiteral("s3-restore"));
    EXPECT_FALSE(restore(location.id, snapshot, {}, target, RestoreOverwriteBehavior::overwriteAlways).error);
    EXPECT_EQ(ResticTestRepository::readFile(target + quick.sourcePaths.first() + QStringLiteral("/notes.txt")), "notes");
    EXPECT_TRUE(coordinator().verifyRepositoryIntegrity(location.id, QStringLiteral("10%"), bound.token()).passed);
}

TEST_F(CoordinatorEndToEndTest, SftpLocationsWithKeyAndPasswordLogin)
{
    SftpTestServer *server = SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    EngineTimeBound bound(300s);
    const QString source = makeSource(QStringLiteral("sftp-source"));

    const struct
    {
        const char *name;
        SFTPAuthMethod method;
    } logins[] = {{"key", SFTPAuthMethod::sshKey}, {"password", SFTPAuthMethod::password}};
    for (const auto &login : logins) {
        SCOPED_TRACE(login.name);
        const bool password = login.method == SFTPAuthMethod::password;
        const RepositoryBackend backend = RepositoryBackend::sftp(SFTPBackendConfig(
            server->host(), server->port(), server->user(),
            server->repositoriesFolder() + QStringLiteral("/coordinator-") + QUuid::createUuid().toString(QUuid::Id128).left(12),
            login.method, password ? std::nullopt : std::optional<QString>(server->clientKeyPath()), server->knownHostsPath()));
        const RepositorySecrets secrets{QStringLiteral("sftp-coordinator-key"), {}, {}, {},
                                        password ? std::optional<QString>(server->password()) : std::nullopt};

        const auto [location, plan] = coordinator().createAndInitializeRepository(
            QStringLiteral("NAS ") + QString::fromLatin1(login.name), backend, secrets, {source}, bound.token());
        EXPECT_EQ(harness->credentials().loadSecrets(location.credentialID), secrets);
        expectWorkspaceFileValidWithout({secrets.repositoryPassword, server->password()});
        BackupPlan quick = plan;
        quick.guards.preventSleepDuringBackup = false;
        coordinator().saveBackupPlan(quick);
        ASSERT_FALSE(runBackup(plan.id).error);
        const QString snapshot = *storedLocation(location.id).lastSnapshotID;
        const QString target = harness->makeFolder(QStringLiteral("sftp-restore-") + QString::fromLatin1(login.name));
        EXPECT_FALSE(restore(location.id, snapshot, {source + QStringLiteral("/docs")}, target,
                             RestoreOverwriteBehavior::overwriteAlways)
                         .error);
        EXPECT_EQ(ResticTestRepository::readFile(target + source + QStringLiteral("/docs/a.txt")), "first version");
        EXPECT_TRUE(coordinator().verifyRepositoryIntegrity(location.id, std::nullopt, bound.token()).passed);
    }
}

// A server nobody's ssh has met: the keys the probe showed are pinned from the first connection
// on, in a private file of the location's, and a server that later shows another key is refused.
TEST_F(CoordinatorEndToEndTest, SftpHostKeysSeenInTheProbeArePinnedFromTheFirstConnection)
{
    if (!SftpTestServer::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    SftpTestServer server; // its own: it gets a new host key below
    QTemporaryDir emptyHome;
    const test::ScopedEnvironment home("HOME", emptyHome.path());
    EngineTimeBound bound(300s);
    const QString source = makeSource(QStringLiteral("pinned-source"));
    const QDir knownHostsFolder(harness->knownHostsFolder());
    const auto filesInFolder = [&] { return knownHostsFolder.entryList(QDir::Files | QDir::Hidden); };

    SFTPBackendConfig typed(server.host(), server.port(), server.user(), server.repositoriesFolder() + QStringLiteral("/pinned"),
                            SFTPAuthMethod::sshKey, server.clientKeyPath());
    const RepositorySecrets secrets = keyOnly(QStringLiteral("pinned-coordinator-key"));

    // Not probed: ssh refuses the unknown key, and says so.
    const auto unknown = errorOf<ResticEngineError>(
        [&] { coordinator().probeConnection(RepositoryBackend::sftp(typed), secrets, bound.token()); });
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->description().contains(QStringLiteral("the server's host key is not known: probe it first")))
        << unknown->description().toStdString();

    // Probed: the test passes with exactly those keys, and leaves no file behind.
    typed.pinnedHostKeys = SSHKnownHostsFile::hostKeysFromScan(SSHHostKeyScanner::scanHostKeys(server.host(), server.port()));
    ASSERT_EQ(typed.pinnedHostKeys, QStringList{server.hostPublicKeyLine()});
    EXPECT_EQ(coordinator().probeConnection(RepositoryBackend::sftp(typed), secrets, bound.token()),
              ConnectionProbeResult::emptyLocationReadyToInitialize());
    EXPECT_EQ(filesInFolder(), QStringList());

    // Saved: the location names its own private file, which holds the probed key.
    const auto [location, plan] = coordinator().createAndInitializeRepository(QStringLiteral("NAS"), RepositoryBackend::sftp(typed),
                                                                              secrets, {source}, bound.token());
    const SFTPBackendConfig stored = *storedLocation(location.id).backend.sftpConfig();
    ASSERT_TRUE(stored.knownHostsFilePath);
    const QString pinnedFile = *stored.knownHostsFilePath;
    EXPECT_EQ(QFileInfo(pinnedFile).absolutePath(), knownHostsFolder.absolutePath());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(pinnedFile).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
    EXPECT_TRUE(stored.pinnedHostKeys.isEmpty());
    EXPECT_EQ(SSHKnownHostsFile::read(pinnedFile, server.host(), server.port()), QStringList{server.hostPublicKeyLine()});
    expectWorkspaceFileValidWithout({secrets.repositoryPassword});
    BackupPlan quick = plan;
    quick.guards.preventSleepDuringBackup = false;
    coordinator().saveBackupPlan(quick);
    ASSERT_FALSE(runBackup(plan.id).error);
    EXPECT_TRUE(storedLocation(location.id).lastSnapshotID);
    EXPECT_FALSE(QDir(emptyHome.path()).exists(QStringLiteral(".ssh"))) << "nothing is written to the user's ssh folder";

    // The server shows another key: every run is refused with a clear reason.
    server.restartWithNewHostKey();
    const auto changed = errorOf<ResticEngineError>([&] { coordinator().listSnapshots(location.id, bound.token()); });
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->description().contains(QStringLiteral("the server's host key has changed")))
        << changed->description().toStdString();
    const auto refused = runBackup(plan.id);
    QStringList failures;
    for (const BackupProgressEvent &event : refused.events) {
        if (const auto *failed = event.as<BackupProgressEvent::DestinationFailed>())
            failures.append(failed->message);
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("REMOTE HOST IDENTIFICATION HAS CHANGED"))) << failures.first().toStdString();

    // Probed again and saved through the edit: the new key replaces the old file.
    SFTPBackendConfig edited = stored;
    edited.pinnedHostKeys = SSHKnownHostsFile::hostKeysFromScan(SSHHostKeyScanner::scanHostKeys(server.host(), server.port()));
    coordinator().updateRepository(location.id, QStringLiteral("NAS"), RepositoryBackend::sftp(edited), std::nullopt, false, false);
    const QString repinnedFile = *storedLocation(location.id).backend.sftpConfig()->knownHostsFilePath;
    EXPECT_NE(repinnedFile, pinnedFile);
    EXPECT_EQ(filesInFolder(), QStringList{QFileInfo(repinnedFile).fileName()});
    EXPECT_EQ(coordinator().listSnapshots(location.id, bound.token()).size(), 1);

    // The file goes with the location.
    coordinator().deleteRepository(location.id);
    EXPECT_EQ(filesInFolder(), QStringList());
}

// The connection of a check is cut while restic reads the repository's data: the check fails with
// the lost connection, not as damage found, and the location keeps its last verdict; the same
// check passes once the server is back.
TEST_F(CoordinatorEndToEndTest, ACheckWhoseConnectionIsCutKeepsTheLastVerdict)
{
    SftpTestServer *server = SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    EngineTimeBound bound(300s);
    test::TcpForwarder link(server->port());
    const QString knownHosts = harness->makeFolder(QStringLiteral("ssh")) + QStringLiteral("/known_hosts");
    ResticTestRepository::writeFile(
        knownHosts, QStringLiteral("[127.0.0.1]:%1 %2\n").arg(link.port()).arg(server->hostPublicKeyLine()).toUtf8());
    const RepositoryBackend backend = RepositoryBackend::sftp(SFTPBackendConfig(
        server->host(), link.port(), server->user(),
        server->repositoriesFolder() + QStringLiteral("/cut-check-") + QUuid::createUuid().toString(QUuid::Id128).left(12),
        SFTPAuthMethod::sshKey, server->clientKeyPath(), knownHosts));

    // Data that neither compresses nor deduplicates, so that reading it back takes a while.
    const QString source = harness->makeFolder(QStringLiteral("cut-check-source"));
    QByteArray noise(64 << 20, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    ResticTestRepository::writeFile(source + QStringLiteral("/noise.bin"), noise);
    const auto [location, plan] = coordinator().createAndInitializeRepository(
        QStringLiteral("NAS"), backend, keyOnly(QStringLiteral("cut-check-key")), {source}, bound.token());
    BackupPlan quick = plan;
    quick.guards.preventSleepDuringBackup = false;
    coordinator().saveBackupPlan(quick);
    ASSERT_FALSE(runBackup(plan.id).error);
    ASSERT_TRUE(coordinator().verifyRepositoryIntegrity(location.id, std::nullopt, bound.token()).passed);
    const std::optional<QDateTime> verdictAt = storedLocation(location.id).lastCheckAt;
    ASSERT_TRUE(verdictAt);

    // Cut once restic has read some of the 64 MB of data packs.
    const std::int64_t before = link.bytesFromServer();
    auto check = std::async(std::launch::async, [&] {
        return errorOf<ResticEngineError>([&] {
            coordinator().verifyRepositoryIntegrity(location.id, QStringLiteral("100%"), bound.token());
        });
    });
    while (link.bytesFromServer() - before < (8 << 20) && check.wait_for(1ms) != std::future_status::ready) {
    }
    ASSERT_NE(check.wait_for(0ms), std::future_status::ready) << "the check ended before its connection was cut";
    link.stop();
    const std::optional<ResticEngineError> lost = check.get();
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->kind(), ResticEngineError::Kind::connectionFailed) << lost->description().toStdString();
    EXPECT_TRUE(storedLocation(location.id).lastCheckHealthy);
    EXPECT_EQ(storedLocation(location.id).lastCheckAt, verdictAt);

    link.start();
    EXPECT_TRUE(coordinator().verifyRepositoryIntegrity(location.id, QStringLiteral("100%"), bound.token()).passed);
    EXPECT_TRUE(storedLocation(location.id).lastCheckHealthy);
    EXPECT_FALSE(bound.expired());
}

TEST_F(CoordinatorEndToEndTest, AnSFTPLocationSshWouldMisreadStillLoadsFailsWhenUsedAndCanBeRepaired)
{
    // A workspace file may hold an SFTP host or login name that ssh would take for an option
    // (written by hand, or before such values were refused). The file still loads with all its
    // locations and plans; that one location fails when it is used, and its edit mends it.
    SftpTestServer *server = SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    EngineTimeBound bound(300s);
    const QString source = makeSource(QStringLiteral("source"));
    const RepositoryBackend good = RepositoryBackend::sftp(SFTPBackendConfig(
        server->host(), server->port(), server->user(),
        server->repositoriesFolder() + QStringLiteral("/mended-") + QUuid::createUuid().toString(QUuid::Id128).left(12),
        SFTPAuthMethod::sshKey, server->clientKeyPath(), server->knownHostsPath()));
    const auto [nas, plan] = coordinator().createAndInitializeRepository(QStringLiteral("NAS"), good,
                                                                          keyOnly(QStringLiteral("nas key")), {source},
                                                                          bound.token());
    const auto [drive, drivePlan] = coordinator().createAndInitializeRepository(
        QStringLiteral("Drive"), RepositoryBackend::local(harness->makeFolder(QStringLiteral("drive"))),
        keyOnly(QStringLiteral("drive key")), {source}, bound.token());
    names.insert(nas.id, QStringLiteral("NAS"));
    names.insert(drive.id, QStringLiteral("Drive"));
    BackupPlan both = plan;
    both.destinationIDs = {nas.id, drive.id};
    both.guards.preventSleepDuringBackup = false;
    coordinator().saveBackupPlan(both);

    const QString marker = harness->makeFolder(QStringLiteral("marker")) + QStringLiteral("/ran");
    const struct
    {
        const char *name;
        QString host;
        QString username;
        QString message;
    } cases[] = {
        {"a host that is an option", QStringLiteral("-oProxyCommand=touch ") + marker, server->user(),
         SFTPConfigError(SFTPConfigError::Kind::unsafeHost, {}).description()},
        {"a login name that is an option", server->host(), QStringLiteral("-oProxyCommand=touch ") + marker,
         SFTPConfigError(SFTPConfigError::Kind::unsafeUsername, {}).description()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PersistedWorkspaceState written = harness->workspace();
        SFTPBackendConfig broken = *good.sftpConfig();
        broken.host = c.host;
        broken.username = c.username;
        written.repositories[written.repositories.indexOf(storedLocation(nas.id))].backend = RepositoryBackend::sftp(broken);
        JSONFileProfileStore(harness->workspaceFile()).save(written);

        const PersistedWorkspaceState loaded = coordinator().loadWorkspaceState();
        EXPECT_EQ(loaded, written);
        EXPECT_EQ(loaded.repositories.size(), 2);
        EXPECT_EQ(loaded.plans.size(), 2);

        const auto run = runBackup(both.id);
        EXPECT_EQ(describeEvents(run.events, names).filter(QRegularExpression(QStringLiteral("^(started|failed|completed) "))),
                  (QStringList{QStringLiteral("started NAS 1/2"), QStringLiteral("failed NAS"),
                               QStringLiteral("started Drive 2/2"),
                               QStringLiteral("completed Drive ") + *storedLocation(drive.id).lastSnapshotID}));
        for (const BackupProgressEvent &event : run.events) {
            if (const auto *failed = event.as<BackupProgressEvent::DestinationFailed>()) {
                EXPECT_EQ(failed->message, c.message);
            }
        }
        EXPECT_EQ(errorOf<SFTPConfigError>([&] { coordinator().listSnapshots(nas.id, bound.token()); })->description(),
                  c.message);
        EXPECT_FALSE(QFileInfo::exists(marker)) << "ssh took the stored value for an option";

        // The edit sheet stores the corrected details, and the location works again.
        coordinator().updateRepository(nas.id, QStringLiteral("NAS"), good, std::nullopt, false, false);
        EXPECT_EQ(storedLocation(nas.id).backend, good);
        const auto mended = runBackup(both.id);
        EXPECT_FALSE(mended.error);
        EXPECT_EQ(describeEvents(mended.events, names).filter(QStringLiteral("failed")), QStringList());
    }
}

} // namespace
} // namespace halvet
