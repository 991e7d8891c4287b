/*
 * Checks how probing a backend tells an empty location, a repository that opens and one that needs
 * another key apart, and when it throws instead. For a local path the file system is looked at
 * first, and some answers are given without calling the engine. Otherwise the fake engine's verify
 * hook supplies a snapshot list or an error, which the probe turns into a result or lets through.
 */
#include "Engine/ResticEngineError.h"
#include "Support/CoordinatorHarness.h"
#include "Support/FakeBackupEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::CoordinatorHarness;
using test::errorOf;
using test::FakeBackupEngine;

// Used both by probe() and in the expected EngineConnection, so the comparison shows that the
// secrets reach the engine unchanged.
const RepositorySecrets secrets{QStringLiteral("key"), {}, {}, {}, {}};

class ConnectionProbeTest : public ::testing::Test
{
protected:
    ConnectionProbeResult probe(const RepositoryBackend &backend)
    {
        return harness.coordinator().probeConnection(backend, secrets);
    }

    std::shared_ptr<FakeBackupEngine> engine = std::make_shared<FakeBackupEngine>();
    CoordinatorHarness harness{engine};
};

TEST_F(ConnectionProbeTest, ALocalFolderWithoutConfigIsEmptyWithoutAskingRestic)
{
    // A folder with unrelated files still counts as ready to initialize: the missing "config"
    // entry decides, not whether the folder is empty.
    const QString withFiles = harness.makeFolder(QStringLiteral("other-files"));
    QFile other(withFiles + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    // Of the third path only the "x" folder exists. Missing folders below an existing one are no
    // error, unlike the absent drive tested further down.
    for (const QString &path : {harness.makeFolder(QStringLiteral("empty")), withFiles,
                                harness.makeFolder(QStringLiteral("x")) + QStringLiteral("/does/not/exist")}) {
        EXPECT_EQ(probe(RepositoryBackend::local(path)), ConnectionProbeResult::emptyLocationReadyToInitialize()) << path.toStdString();
    }
    EXPECT_TRUE(engine->calls().isEmpty());
}

TEST_F(ConnectionProbeTest, ALocalFolderWithAConfigEntryIsOpenedByResticWithThePathAsTyped)
{
    // A folder below the home folder, written with "~".
    QTemporaryDir below(QDir::homePath() + QStringLiteral("/.halvet-probe-XXXXXX"));
    ASSERT_TRUE(below.isValid());
    ASSERT_TRUE(QDir(below.path()).mkdir(QStringLiteral("config"))); // a folder named config counts too
    // Gives something like "~/.halvet-probe-ab12cd". The probe has to resolve "~" to find the
    // config entry, yet must hand the engine the path as typed.
    const QString typed = QStringLiteral("~/") + QDir::home().relativeFilePath(below.path());

    // The snapshots are blank because only their number matters: three of them give
    // existingRepositoryUnlocked(3).
    engine->onVerifyConnection = [](const EngineConnection &, std::stop_token) {
        return QList<ResticSnapshot>{ResticSnapshot{}, ResticSnapshot{}, ResticSnapshot{}};
    };
    EXPECT_EQ(probe(RepositoryBackend::local(typed)), ConnectionProbeResult::existingRepositoryUnlocked(3));
    ASSERT_EQ(engine->calls().size(), 1);
    // Compares the whole connection: the backend with "~" still in it, the secrets and the shared
    // cache folder.
    EXPECT_EQ(engine->calls().first().connection,
              (EngineConnection{RepositoryBackend::local(typed), secrets, harness.cacheDirectory()}));

    // A repository without snapshots is still an existing one, with a count of 0, and must not be
    // reported as an empty location.
    engine->onVerifyConnection = [](const EngineConnection &, std::stop_token) { return QList<ResticSnapshot>{}; };
    EXPECT_EQ(probe(RepositoryBackend::local(typed)), ConnectionProbeResult::existingRepositoryUnlocked(0));
}

TEST_F(ConnectionProbeTest, ADriveThatIsNotPluggedInIsNotFoundWithoutAskingRestic)
{
    // The random part makes sure that no such drive folder exists. Id128 writes the UUID as 32 hex
    // digits without braces or dashes.
    const QString path = QStringLiteral("/media/halvet-absent-%1/Drive/Repo").arg(QUuid::createUuid().toString(QUuid::Id128));
    // Here the drive's own folder is missing, so the probe throws. Reporting an empty location
    // would invite creating a repository where the drive should be.
    const auto error = errorOf<ResticEngineError>([&] { probe(RepositoryBackend::local(path)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ResticEngineError::repositoryNotFound(path));
    EXPECT_TRUE(engine->calls().isEmpty());
}

TEST_F(ConnectionProbeTest, ResticsAnswerIsMappedOrPassedOn)
{
    const RepositoryBackend s3 = RepositoryBackend::s3(S3BackendConfig(
        StorageProviderPreset::customS3, QStringLiteral("https://s3.example.com"), QStringLiteral("us-east-1"),
        QStringLiteral("bucket"), QString(), S3BucketLookupStyle::automatic, 5));
    // Two errors are really answers: "not found" means the location is free, and "wrong password"
    // proves that a repository is there. A lock, a timeout or a failed command says neither, so
    // those must reach the caller unchanged.
    const struct
    {
        ResticEngineError thrown;
        std::optional<ConnectionProbeResult> answer; // none: the error passes through
    } cases[] = {
        {ResticEngineError::repositoryNotFound(QStringLiteral("s3:https://s3.example.com/bucket")),
         ConnectionProbeResult::emptyLocationReadyToInitialize()},
        {ResticEngineError::wrongPassword(), ConnectionProbeResult::existingRepositoryRequiresKey()},
        {ResticEngineError::repositoryLocked(QStringLiteral("r"), QStringLiteral("locked")), std::nullopt},
        {ResticEngineError::timedOut(18), std::nullopt},
        {ResticEngineError::commandFailed(1, QStringLiteral("boom")), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.thrown.description().toStdString());
        // An S3 backend has no local folder to inspect, so the result rests on what this hook
        // throws.
        engine->onVerifyConnection = [&](const EngineConnection &, std::stop_token) -> QList<ResticSnapshot> {
            throw c.thrown;
        };
        if (c.answer) {
            EXPECT_EQ(probe(s3), *c.answer);
        } else {
            const auto error = errorOf<ResticEngineError>([&] { probe(s3); });
            EXPECT_EQ(error, c.thrown);
        }
        // verifyConnection itself passes every error on.
        EXPECT_EQ(errorOf<ResticEngineError>([&] { harness.coordinator().verifyConnection(s3, secrets); }), c.thrown);
    }
}

} // namespace
} // namespace halvet
