// One repository reached through two location records: another name of its folder (a link, a
// link to a link, a drive mounted under a second name), a copy of it, or another address of its
// server. The import and an edit ask whether two records are one place; a plan's retention needs
// not ask, as it never forgets what no plan marked. With real restic on real links.
#include "CoordinatorEndToEndFixture.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngine.h"
#include "Support/S3TestServer.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TcpForwarder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::describeEvents;
using test::EngineTimeBound;
using test::errorOf;
using test::keyOnly;
using test::ResticTestRepository;

class OneRepositoryTwoRecordsTest : public test::CoordinatorEndToEndFixture
{
protected:
    // The other names of the repository folder `repository` (which lies in `drive`), made on disk:
    // a link to it, a link to that link, and the drive's folder under a second mount name (a
    // linked folder above the repository, as a drive mounted twice shows it).
    struct OtherName
    {
        const char *what;
        QString path;
    };
    QList<OtherName> otherNamesOf(const QString &drive, const QString &repository)
    {
        const QString links = harness->makeFolder(QStringLiteral("links-") + QUuid::createUuid().toString(QUuid::Id128).left(8));
        const QString link = links + QStringLiteral("/Backups");
        const QString linkToLink = links + QStringLiteral("/Backups again");
        const QString media = links + QStringLiteral("/media/ann");
        EXPECT_TRUE(QDir().mkpath(media));
        EXPECT_TRUE(QFile::link(repository, link));
        EXPECT_TRUE(QFile::link(link, linkToLink));
        EXPECT_TRUE(QFile::link(drive, media + QStringLiteral("/Drive1")));
        return {{"a link to its folder", link},
                {"a link to that link", linkToLink},
                {"its drive under a second mount name", media + QStringLiteral("/Drive1/") + QDir(repository).dirName()}};
    }

};

// A keep-all plan writes through a record that holds no repository id (one Edit Connection saved
// while the new address could not be read, or an older file's), thinning plans through other
// names of the same folder (records an earlier version let in). Nothing needs to tell that they
// are one repository: each thinning run thins its own snapshots and restic still lists all ten
// older ones, also once the keep-all plan is gone. The manual prune through the other name thins
// them as its dry run said.
TEST_F(OneRepositoryTwoRecordsTest, ThinningThroughAnotherNameNeverForgetsTheOlderSnapshots)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("two records key 1");
    const QString drive = harness->makeFolder(QStringLiteral("drive"));
    const QString repository = drive + QStringLiteral("/repo");
    coordinator().createStorageLocation(QStringLiteral("Made"), RepositoryBackend::local(repository), keyOnly(key), bound.token());
    PersistedWorkspaceState workspace = harness->workspace();
    workspace.repositories.clear();
    harness->profileStore().save(workspace);
    const RepositoryProfile location = harness->addLocation(QStringLiteral("Drive"), RepositoryBackend::local(repository), keyOnly(key));
    ASSERT_FALSE(storedLocation(location.id).resticRepositoryID);
    const QString docs = makeSource(QStringLiteral("docs"));
    const ResticTestRepository cli(repository, key, harness->cacheDirectory());
    cli.backupWithHistory(docs, QSysInfo::machineHostName(), 10, {QStringLiteral("halvet")});
    const BackupPlan keepsAll = saveRetainingPlan(QStringLiteral("Everything"), location.id, {docs}, RetentionPreset::keepAll);
    const QList<int> allTen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(cli.unmarkedDays(), allTen);

    BackupPlan thinning;
    RepositoryProfile second;
    for (const OtherName &other : otherNamesOf(drive, repository)) {
        SCOPED_TRACE(other.what);
        second = harness->addLocation(QStringLiteral("Drive again"), RepositoryBackend::local(other.path), keyOnly(key));
        thinning = saveRetainingPlan(QStringLiteral("Thin"), second.id, {docs}, RetentionPreset::compact3d2w1m);
        const auto run = runBackup(thinning.id);
        ASSERT_FALSE(run.error) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
        const auto *pruned = run.events.last().as<BackupProgressEvent::RetentionPruned>();
        ASSERT_TRUE(pruned) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(pruned->removedCount, 0);
        EXPECT_EQ(cli.unmarkedDays(), allTen);
        coordinator().deleteBackupPlan(thinning.id);
    }

    // The last name's plan again, alone now with the older snapshots: it thins its own.
    coordinator().saveBackupPlan(thinning);
    coordinator().deleteBackupPlan(keepsAll.id);
    const auto alone = runBackup(thinning.id);
    ASSERT_FALSE(alone.error);
    const auto *pruned = alone.events.last().as<BackupProgressEvent::RetentionPruned>();
    ASSERT_TRUE(pruned) << describeEvents(alone.events, names).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(cli.unmarkedDays(), allTen);
    const QList<ResticSnapshot> listed = cli.snapshots();
    EXPECT_EQ(std::count_if(listed.cbegin(), listed.cend(),
                            [&](const ResticSnapshot &snapshot) {
                                return snapshot.tags && snapshot.tags->contains(PlanSnapshotTag::of(thinning.id));
                            }),
              pruned->keptCount);

    // The manual prune through the other name: what its dry run removes goes, the older snapshots
    // among them.
    const RetentionPreview preview = coordinator().previewRetentionPolicy(second.id, RetentionPreset::compact3d2w1m, bound.token());
    const ForgetPruneResult manual = coordinator().applyRetentionPolicy(second.id, RetentionPreset::compact3d2w1m, bound.token());
    EXPECT_EQ(manual.removedSnapshotsCount, preview.removed.size());
    QStringList kept;
    for (const ResticSnapshot &snapshot : preview.kept)
        kept.append(snapshot.id);
    QStringList left;
    for (const ResticSnapshot &snapshot : cli.snapshots())
        left.append(snapshot.id);
    kept.sort();
    left.sort();
    EXPECT_EQ(left, kept);
    EXPECT_LT(cli.unmarkedDays().size(), allTen.size());
}

// Every other name of a stored repository's folder, and a copy of the repository elsewhere (the
// same id), is the stored location already: the import names it and adds nothing, and an edit
// that moves another location there is refused, naming it, with nothing changed. Another
// repository is a place of its own, in a folder the edit moves to as before.
TEST_F(OneRepositoryTwoRecordsTest, AnotherNameOrACopyOfAStoredRepositoryIsThatLocation)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("two records key 2");
    const QString drive = harness->makeFolder(QStringLiteral("drive"));
    const QString repository = drive + QStringLiteral("/repo");
    const RepositoryProfile stored =
        coordinator().createStorageLocation(QStringLiteral("Jo's drive"), RepositoryBackend::local(repository), keyOnly(key), bound.token());
    const QString copy = harness->makeFolder(QStringLiteral("copies")) + QStringLiteral("/repo");
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), repository, copy}), 0);
    const RepositoryProfile other = coordinator().createStorageLocation(
        QStringLiteral("Other"), RepositoryBackend::local(harness->makeFolder(QStringLiteral("other")) + QStringLiteral("/repo")),
        keyOnly(key), bound.token());
    const CoordinatorError listed = CoordinatorError::locationAlreadyExists(stored.id, QStringLiteral("Jo's drive"));

    QList<OtherName> places = otherNamesOf(drive, repository);
    places.append({"a copy of it in another folder", copy});
    for (const OtherName &place : std::as_const(places)) {
        SCOPED_TRACE(place.what);
        EXPECT_EQ(errorOf<CoordinatorError>([&] {
                      coordinator().importStorageLocation(QStringLiteral("Again"), RepositoryBackend::local(place.path),
                                                          keyOnly(key), bound.token());
                  }),
                  listed);
        EXPECT_EQ(errorOf<CoordinatorError>([&] {
                      coordinator().updateRepository(other.id, QStringLiteral("Moved"), RepositoryBackend::local(place.path),
                                                     std::nullopt, false, false);
                  }),
                  listed);
        EXPECT_EQ(storedLocation(other.id).backend, other.backend);
        EXPECT_EQ(storedLocation(other.id).resticRepositoryID, other.resticRepositoryID);
        EXPECT_EQ(harness->workspace().repositories.size(), 2);
    }

    // Moved to an empty folder, and back to its own repository through a link: its id is read
    // at once.
    const QString empty = harness->makeFolder(QStringLiteral("empty"));
    coordinator().updateRepository(other.id, QStringLiteral("Moved"), RepositoryBackend::local(empty), std::nullopt, false, false);
    EXPECT_EQ(storedLocation(other.id).backend, RepositoryBackend::local(empty));
    EXPECT_FALSE(storedLocation(other.id).resticRepositoryID);
    const QString linkToOther = harness->makeFolder(QStringLiteral("other-link")) + QStringLiteral("/repo");
    ASSERT_TRUE(QFile::link(*other.backend.localPath(), linkToOther));
    coordinator().updateRepository(other.id, QStringLiteral("Other"), RepositoryBackend::local(linkToOther), std::nullopt, false, false);
    EXPECT_EQ(storedLocation(other.id).resticRepositoryID, other.resticRepositoryID);
}

// One S3 repository at two addresses of its server (here a second port that forwards to it):
// nothing in the two addresses tells, restic's repository id does. The import and an edit name
// the stored location; a thinning plan writing through the second address leaves the older
// snapshots alone, whether the records hold the repository's id or not, and whether a keep-all
// plan backs the folder up or not.
TEST_F(OneRepositoryTwoRecordsTest, AnS3RepositoryAtAnotherAddressIsTheSameByItsID)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    test::TcpForwarder forwarder(server->port());
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("two records s3 key");
    const RepositorySecrets secrets{key, server->accessKeyID(), server->secretAccessKey(), {}, {}};
    const QString prefix = QStringLiteral("two-records-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const auto backendAt = [&](int port, const QString &folder) {
        return RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3,
                                                     QStringLiteral("https://127.0.0.1:%1").arg(port), QString(),
                                                     server->bucket(), folder, S3BucketLookupStyle::path, 5));
    };
    const RepositoryProfile stored =
        coordinator().createStorageLocation(QStringLiteral("Bucket"), backendAt(server->port(), prefix), secrets, bound.token());
    const RepositoryProfile other = coordinator().createStorageLocation(
        QStringLiteral("Other bucket"), backendAt(server->port(), prefix + QStringLiteral("-other")), secrets, bound.token());
    const CoordinatorError listed = CoordinatorError::locationAlreadyExists(stored.id, QStringLiteral("Bucket"));

    EXPECT_EQ(errorOf<CoordinatorError>([&] {
                  coordinator().importStorageLocation(QStringLiteral("Again"), backendAt(forwarder.port(), prefix), secrets,
                                                      bound.token());
              }),
              listed);
    EXPECT_EQ(errorOf<CoordinatorError>([&] {
                  coordinator().updateRepository(other.id, QStringLiteral("Moved"), backendAt(forwarder.port(), prefix),
                                                 std::nullopt, false, false);
              }),
              listed);
    EXPECT_EQ(storedLocation(other.id).backend, other.backend);

    // Older snapshots of the folder, made before plans marked theirs (here today, three times).
    const QString docs = makeSource(QStringLiteral("docs"));
    ResticEngine engine(test::TestPaths::resticExecutable());
    const EngineConnection connection{stored.backend, secrets, harness->cacheDirectory()};
    BackupOptions older;
    older.tags = {QStringLiteral("halvet")};
    for (int made = 0; made < 3; ++made) {
        EventStream<BackupProgressEvent> stream = engine.backup(connection, {docs}, older);
        while (stream.next(bound.token())) {
        }
    }
    const auto unmarked = [&] {
        const QList<ResticSnapshot> snapshots = coordinator().listSnapshots(stored.id, bound.token());
        return std::count_if(snapshots.begin(), snapshots.end(),
                             [](const ResticSnapshot &snapshot) { return !PlanSnapshotTag::marks(snapshot.tags); });
    };
    ASSERT_EQ(unmarked(), 3);
    saveRetainingPlan(QStringLiteral("Everything"), stored.id, {docs}, RetentionPreset::keepAll);
    // The second address, in a record an earlier version let in.
    const RepositoryProfile second = harness->addLocation(QStringLiteral("Bucket again"), backendAt(forwarder.port(), prefix), secrets);
    const BackupPlan thinning = saveRetainingPlan(QStringLiteral("Thin"), second.id, {docs}, RetentionPreset::compact3d2w1m);
    const auto run = runBackup(thinning.id);
    ASSERT_FALSE(run.error) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    const auto *pruned = run.events.last().as<BackupProgressEvent::RetentionPruned>();
    ASSERT_TRUE(pruned) << describeEvents(run.events, names).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(pruned->removedCount, 0);
    EXPECT_EQ(unmarked(), 3);
    // The same with the first record's id gone (an edit saved while the address could not be
    // read), and after the keep-all plan is gone.
    PersistedWorkspaceState workspace = harness->workspace();
    for (RepositoryProfile &record : workspace.repositories)
        record.resticRepositoryID.reset();
    workspace.plans.removeIf([&](const BackupPlan &plan) { return plan.id != thinning.id; });
    harness->profileStore().save(workspace);
    const auto again = runBackup(thinning.id);
    ASSERT_FALSE(again.error) << describeEvents(again.events, names).join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(again.events.last().as<BackupProgressEvent::RetentionPruned>());
    EXPECT_EQ(unmarked(), 3);
}

} // namespace
} // namespace halvet
