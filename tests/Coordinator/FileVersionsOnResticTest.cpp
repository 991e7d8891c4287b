#include "CoordinatorEndToEndFixture.h"
#include "Security/MasterKeyGenerator.h"
#include "Support/ObservedResticEngine.h"

#include <QFile>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::CoordinatorHarness;
using test::EngineTimeBound;
using test::ObservedResticEngine;
using test::ResticTestRepository;

class FileVersionsOnResticTest : public test::CoordinatorEndToEndFixture
{
protected:
    void SetUp() override
    {
        test::CoordinatorEndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        engine = std::make_shared<ObservedResticEngine>(test::TestPaths::resticExecutable());
        harness = std::make_unique<CoordinatorHarness>(engine, CoordinatorHarness::Workspace::jsonFile);
    }

    std::shared_ptr<ObservedResticEngine> engine;
};

// The history read in one search through all snapshots is the one read from each snapshot's
// listing of the file's folder: for a file that changes, stays, vanishes and comes back, and for
// names that restic would otherwise read as patterns (each beside a file such a pattern matches).
TEST_F(FileVersionsOnResticTest, OneSearchGivesWhatTheListingOfEachSnapshotGives)
{
    EngineTimeBound bound(600s);
    const QString key = MasterKeyGenerator::generateRecoveryKey(8);
    const QString repoPath = harness->makeFolder(QStringLiteral("drive")) + QStringLiteral("/repo");
    const RepositoryProfile location = coordinator().createStorageLocation(
        QStringLiteral("Drive"), RepositoryBackend::local(repoPath), test::keyOnly(key), bound.token());
    const ResticTestRepository restic(repoPath, key, harness->cacheDirectory());
    const QString source = harness->makeFolder(QStringLiteral("src"));

    const QString notes = source + QStringLiteral("/notes.txt");
    const QStringList hostile{
        source + QStringLiteral("/-lead.txt"),         source + QStringLiteral("/star*.txt"),
        source + QStringLiteral("/what?.txt"),         source + QStringLiteral("/[b]racket.txt"),
        source + QStringLiteral("/with space.txt"),    source + QStringLiteral("/fold[er] */-in ?.txt"),
        source + QStringLiteral("/back\\slash.txt"),   source + QStringLiteral("/empty [x].txt"),
    };
    // What each of those names would match as a pattern.
    const QStringList decoys{source + QStringLiteral("/starX.txt"), source + QStringLiteral("/whatX.txt"),
                             source + QStringLiteral("/bracket.txt"),
                             source + QStringLiteral("/folde *x/-in X.txt"), source + QStringLiteral("/empty x.txt")};
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    for (const QString &decoy : decoys)
        ResticTestRepository::writeFile(decoy, "decoy", start);
    const auto writeHostile = [&](int round) {
        for (const QString &path : hostile) {
            const bool empty = path.contains(QStringLiteral("empty"));
            ResticTestRepository::writeFile(path, empty ? QByteArray() : QByteArray("round ") + QByteArray::number(round),
                                            start.addSecs(round));
        }
    };

    // Day 1: the first version. Day 2: unchanged. Day 3: changed. Day 4: gone. Day 5: back.
    QStringList snapshotIDs;
    ResticTestRepository::writeFile(notes, "one", start);
    writeHostile(1);
    snapshotIDs.prepend(restic.backup({source}, std::nullopt, start.addDays(1)));
    snapshotIDs.prepend(restic.backup({source}, std::nullopt, start.addDays(2)));
    ResticTestRepository::writeFile(notes, "two two", start.addDays(2));
    writeHostile(3);
    snapshotIDs.prepend(restic.backup({source}, std::nullopt, start.addDays(3)));
    ASSERT_TRUE(QFile::remove(notes));
    snapshotIDs.prepend(restic.backup({source}, std::nullopt, start.addDays(4)));
    ResticTestRepository::writeFile(notes, "three", start.addDays(4));
    snapshotIDs.prepend(restic.backup({source}, std::nullopt, start.addDays(5)));

    const QStringList files = QStringList{notes} + hostile;
    QHash<QString, QList<SnapshotFileVersion>> searched;
    for (const QString &file : files)
        searched.insert(file, coordinator().listFileVersions(location.id, file, 15, bound.token()));
    EXPECT_EQ(engine->endings(QStringLiteral("findNodeInSnapshots")),
              QList<ObservedResticEngine::Ending>(files.size(), ObservedResticEngine::Ending::answered));
    EXPECT_TRUE(engine->endings(QStringLiteral("listSnapshotDirectory")).isEmpty());

    // The snapshots the caller has just listed are searched as given: restic lists none again.
    const QList<ResticSnapshot> snapshots = coordinator().listSnapshots(location.id, bound.token());
    const qsizetype snapshotListings = engine->endings(QStringLiteral("listSnapshots")).size();
    EXPECT_EQ(coordinator().listFileVersions(location.id, notes, 15, bound.token(), snapshots), searched.value(notes));
    EXPECT_EQ(engine->endings(QStringLiteral("listSnapshots")).size(), snapshotListings);
    // And only the newest of them when fewer are asked for.
    EXPECT_EQ(coordinator().listFileVersions(location.id, notes, 2, bound.token(), snapshots),
              searched.value(notes).mid(0, 1));

    // Without the search, the listing of each snapshot answers.
    engine->refuse(QStringLiteral("findNodeInSnapshots"));
    for (const QString &file : files) {
        SCOPED_TRACE(file.mid(source.size()).toStdString());
        const QList<SnapshotFileVersion> listed = coordinator().listFileVersions(location.id, file, 15, bound.token());
        EXPECT_EQ(searched.value(file), listed);
        const qsizetype expected = file == notes ? 4 : 5;
        EXPECT_EQ(listed.size(), expected);
    }
    EXPECT_FALSE(engine->endings(QStringLiteral("listSnapshotDirectory")).isEmpty());

    // The history of the file that changed, stayed, vanished and came back.
    const QList<SnapshotFileVersion> history = searched.value(notes);
    ASSERT_EQ(history.size(), 4);
    EXPECT_EQ(history.at(0).snapshotID, snapshotIDs.at(0));
    EXPECT_EQ(history.at(1).snapshotID, snapshotIDs.at(2));
    EXPECT_EQ(history.at(2).snapshotID, snapshotIDs.at(3));
    EXPECT_EQ(history.at(3).snapshotID, snapshotIDs.at(4));
    EXPECT_EQ(history.at(0).node.size, 5);
    const QList<bool> modified{history.at(0).isModifiedFromOlder, history.at(1).isModifiedFromOlder,
                               history.at(2).isModifiedFromOlder, history.at(3).isModifiedFromOlder};
    EXPECT_EQ(modified, (QList<bool>{true, true, false, true}));
    const QList<SnapshotFileVersion> empty = searched.value(source + QStringLiteral("/empty [x].txt"));
    ASSERT_FALSE(empty.isEmpty());
    EXPECT_EQ(empty.first().node.size, 0);
}

} // namespace
} // namespace halvet
