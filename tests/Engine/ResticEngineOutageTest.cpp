#include "Engine/ResticBackendNotice.h"
#include "Engine/ResticEngine.h"
#include "Engine/ResticEngineError.h"
#include "Support/AmazonHostsRoute.h"
#include "Support/EngineErrorCapture.h"
#include "Support/EngineTimeBound.h"
#include "Support/FailingHttpsServer.h"
#include "Support/HeldResticLock.h"
#include "Support/MissingTestTool.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"
#include "Support/S3TestServer.h"
#include "Support/SftpTestServer.h"
#include "Support/TestServerProcess.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TcpForwarder.h"
#include "Support/TestPaths.h"
#include "Support/ToldNotices.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>
#include <future>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::EngineTimeBound;
using test::engineErrorOf;
using Notice = ResticBackendNotice;

// restic's own lines, as restic 0.18 wrote them against the S3 test server: stopped in the middle
// of an upload, stopped before a run, given an unknown access key, and started again.
TEST(ResticBackendNoticeTest, ReadsResticsRetryLines)
{
    const struct
    {
        const char *line;
        std::optional<Notice> notice;
    } cases[] = {
        {"Save(<data/42663500a4>) returned error, retrying after 1.086372778s: client.PutObject: Put "
         "\"https://127.0.0.1:37727/bkt/repo/data/42/42663500a4bf\": dial tcp 127.0.0.1:37727: connect: connection refused",
         Notice{Notice::Kind::retrying, "connection refused", "connection refused by 127.0.0.1:37727"}},
        {"Stat(<config/>) returned error, retrying after 12.494265669s: Stat: Get \"https://127.0.0.1:37727/bkt/?location=\": "
         "dial tcp 127.0.0.1:37727: connect: connection refused",
         Notice{Notice::Kind::retrying, "connection refused", "connection refused by 127.0.0.1:37727", true}},
        {"Load(<index/0f1e2d3c4b>, 0, 0) returned error, retrying after 762.567ms: EOF", Notice{Notice::Kind::retrying, "EOF", ""}},
        {"Save(<data/d25225fa9f>) operation successful after 4 retries", Notice{Notice::Kind::resumed, "", ""}},
        {"Stat(<config/>) returned error, retrying after 973.594001ms: Stat: The AWS Access Key Id you provided does not "
         "exist in our records.",
         Notice{Notice::Kind::credentialsRefused, "The AWS Access Key Id you provided does not exist in our records.", "", true}},
        // The S3 server's message of a wrong secret key (s3rver's and AWS's wording).
        {"Stat(<config/>) returned error, retrying after 1.2s: Stat: The request signature we calculated does not match the "
         "signature you provided. Check your key and signing method.",
         Notice{Notice::Kind::credentialsRefused,
                "The request signature we calculated does not match the signature you provided. Check your key and signing "
                "method.",
                "", true}},
        {"List(lock) returned error, retrying after 2s: Access Denied.", Notice{Notice::Kind::credentialsRefused, "Access Denied.", ""}},
        // A bucket that is not there, a host name that is not known, a certificate that is not
        // trusted: answers restic retries all the same. A server that does not answer in time is none.
        {"Stat(<config/>) returned error, retrying after 1.348554821s: Stat: The specified bucket does not exist",
         Notice{Notice::Kind::bucketMissing, "The specified bucket does not exist", "", true}},
        {"Stat(<config/>) returned error, retrying after 1.162540268s: Stat: Get \"https://nohost.invalid:44943/bkt/?location=\": "
         "dial tcp: lookup nohost.invalid on 10.255.255.53:53: no such host",
         Notice{Notice::Kind::retrying, "no such host", "no such host: nohost.invalid", true}},
        {"Stat(<config/>) returned error, retrying after 657.155365ms: Stat: Get \"https://127.0.0.1:44943/bkt/?location=\": "
         "tls: failed to verify certificate: x509: certificate signed by unknown authority",
         Notice{Notice::Kind::retrying, "certificate signed by unknown authority",
                "tls: failed to verify certificate: x509: certificate signed by unknown authority", true}},
        {"Stat(<config/>) returned error, retrying after 2.1s: Stat: Get \"https://10.0.0.2:9000/bkt/?location=\": dial tcp "
         "10.0.0.2:9000: i/o timeout",
         Notice{Notice::Kind::retrying, "i/o timeout connecting to 10.0.0.2:9000", "", true}},
        // The server's own advice to retry names an object of the repository: only what happened is said.
        {"Save(<data/dd17aa01b2>) returned error, retrying after 1.4s: client.PutObject: Connection closed by foreign host "
         "https://127.0.0.1:37727/bkt/repo/data/dd/dd17aa01b2c3. Retry again.",
         Notice{Notice::Kind::retrying, "the server closed the connection", ""}},
        // The server's own failure: its status when the answer had no body, else its message.
        {"Stat(<config/>) returned error, retrying after 1.072925844s: Stat: 503 Service Unavailable",
         Notice{Notice::Kind::retrying, "HTTP 503 (Service Unavailable)", "", true, "HTTP 503 (Service Unavailable)"}},
        {"Stat(<config/>) returned error, retrying after 829.119352ms: Stat: Please reduce your request rate.",
         Notice{Notice::Kind::retrying, "Please reduce your request rate.", "", true, "Please reduce your request rate."}},
        {"/home/alice/gone does not exist, skipping", std::nullopt},
        {"{\"message_type\":\"exit_error\",\"code\":1,\"message\":\"Fatal: unable to open config file: context canceled\"}",
         std::nullopt},
        {"\x1b[2Ksignal interrupt received, cleaning up", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(ResticBackendNotice::fromErrorLine(QString::fromUtf8(testCase.line)), testCase.notice) << testCase.line;
}

class ResticEngineOutageTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_runtime.isValid()); }
    void TearDown() override { EXPECT_TRUE(m_runtime.secretFolders().isEmpty()); }

    // A connection to a new repository prefix of the S3 test server, reached at endpointPort.
    static EngineConnection s3Connection(const test::S3TestServer &server, int endpointPort, const QString &cacheDirectory)
    {
        EngineConnection connection;
        connection.backend = RepositoryBackend::s3(S3BackendConfig(
            StorageProviderPreset::customS3, QStringLiteral("https://127.0.0.1:%1").arg(endpointPort), QString(),
            server.bucket(), QStringLiteral("outage-") + QUuid::createUuid().toString(QUuid::Id128).left(12),
            S3BucketLookupStyle::path, 5));
        connection.secrets.repositoryPassword = QStringLiteral("outage-repository-password");
        connection.secrets.s3AccessKeyID = server.accessKeyID();
        connection.secrets.s3SecretAccessKey = server.secretAccessKey();
        connection.cacheDirectory = cacheDirectory;
        return connection;
    }

    // A new repository of the S3 test server, reached through a link the test can cut or stall,
    // with the server's certificate trusted while it lives.
    struct LinkedRepository
    {
        explicit LinkedRepository(test::S3TestServer &server)
            : server(server)
            , trust("SSL_CERT_FILE", server.caCertificatePath())
            , link(server.port())
        {
        }

        test::S3TestServer &server;
        const test::ScopedEnvironment trust;
        test::TcpForwarder link;
        EngineConnection connection;
    };
    // None without the S3 test server: the test has then skipped (or failed, where the test tools
    // are required) and returns.
    std::unique_ptr<LinkedRepository> linkedRepository(std::stop_token stopToken)
    {
        test::S3TestServer *server = test::S3TestServer::shared();
        if (!server) {
            [] { HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString()); }();
            return nullptr;
        }
        auto linked = std::make_unique<LinkedRepository>(*server);
        linked->connection = s3Connection(*server, linked->link.port(), m_work.path());
        m_engine.initRepository(linked->connection, stopToken);
        return linked;
    }

    // Reads the stream until an event satisfies the condition; the events read, that one last.
    template <typename Condition>
    static QList<BackupProgressEvent> readUntil(EventStream<BackupProgressEvent> &stream, std::stop_token stopToken,
                                                Condition condition)
    {
        QList<BackupProgressEvent> events;
        while (std::optional<BackupProgressEvent> event = stream.next(stopToken)) {
            events.append(*event);
            if (condition(*event))
                break;
        }
        return events;
    }

    // A file of `megabytes` MB that neither compresses nor deduplicates: more than a moment's work.
    static void writeIncompressibleFile(const QString &path, int megabytes)
    {
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        for (int block = 0; block < megabytes; ++block) {
            QList<quint32> data(1 << 18);
            QRandomGenerator::global()->fillRange(data.data(), data.size());
            big.write(reinterpret_cast<const char *>(data.constData()), static_cast<qint64>(data.size() * sizeof(quint32)));
        }
    }

    static QString writeIncompressibleSource(const QString &folder, int megabytes)
    {
        const QString source = writeSource(folder);
        writeIncompressibleFile(source + QStringLiteral("/big.bin"), megabytes);
        return source;
    }

    static QString writeSource(const QString &folder)
    {
        const QString source = QDir(folder).filePath(QStringLiteral("source"));
        test::ResticTestRepository::writeFile(source + QStringLiteral("/a.txt"), "some data");
        return source;
    }

    test::PrivateRuntimeFolder m_runtime;
    ResticEngine m_engine{test::TestPaths::resticExecutable()};
    QTemporaryDir m_work;
    // Outside the cache folder (m_work), whose content restic leaves out of a backup.
    QTemporaryDir m_sources;
};

// The server answers a wrong access key at once; restic would retry that answer for minutes.
// Verifying the connection and backing up both stop at it and name the credentials.
TEST_F(ResticEngineOutageTest, AnAccessKeyTheServerRefusesEndsTheCommandAtOnce)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    EngineConnection connection = s3Connection(*server, server->port(), m_work.path());
    EngineTimeBound bound(std::chrono::seconds(120));
    m_engine.initRepository(connection, bound.token());
    connection.secrets.s3AccessKeyID = QStringLiteral("NOT-A-KNOWN-KEY");

    const ResticEngineError expected = ResticEngineError::credentialsRefused(
        QStringLiteral("The AWS Access Key Id you provided does not exist in our records."));
    EXPECT_EQ(engineErrorOf([&] { m_engine.verifyConnection(connection, bound.token()); }), expected);
    EXPECT_EQ(expected.description(),
              QStringLiteral("The storage server refused the credentials (The AWS Access Key Id you provided does not "
                             "exist in our records.). Check the Access Key ID and the Secret Access Key."));

    EventStream<BackupProgressEvent> stream = m_engine.backup(connection, {writeSource(m_work.path())}, BackupOptions());
    EXPECT_EQ(engineErrorOf([&] { readUntil(stream, bound.token(), [](const auto &) { return false; }); }), expected);
    EXPECT_FALSE(bound.expired());
}

// A server that goes away during a backup's upload: restic retries, which the stream tells, and
// the backup goes on once the server is back. (One that refuses the first request ends it at once:
// WorkOnAServerThatIsDownEndsAtItsFirstDefiniteAnswer.)
TEST_F(ResticEngineOutageTest, AServerGoneDuringTheUploadIsReportedUntilItIsBack)
{
    EngineTimeBound bound(std::chrono::seconds(200));
    const std::unique_ptr<LinkedRepository> linked = linkedRepository(bound.token());
    if (!linked)
        return;
    test::TcpForwarder &link = linked->link;
    const EngineConnection &connection = linked->connection;

    BackupOptions options;
    options.progressFPS = 20;
    EventStream<BackupProgressEvent> stream = m_engine.backup(connection, {writeIncompressibleSource(m_sources.path(), 64)}, options);
    readUntil(stream, bound.token(), [](const BackupProgressEvent &event) {
        const auto *status = event.as<BackupProgressEvent::Status>();
        return status && status->event.bytesDone.value_or(0) > 0;
    });
    link.stop();
    QList<BackupProgressEvent> events = readUntil(
        stream, bound.token(), [](const BackupProgressEvent &event) { return event.is<BackupProgressEvent::BackendRetrying>(); });
    ASSERT_FALSE(events.isEmpty());
    EXPECT_TRUE(events.last().is<BackupProgressEvent::BackendRetrying>());

    link.start();
    events = readUntil(stream, bound.token(),
                       [](const BackupProgressEvent &event) { return event.is<BackupProgressEvent::BackendResumed>(); });
    ASSERT_FALSE(events.isEmpty());
    EXPECT_TRUE(events.last().is<BackupProgressEvent::BackendResumed>());
    events = readUntil(stream, bound.token(), [](const auto &) { return false; });
    const auto summary = std::find_if(events.cbegin(), events.cend(),
                                      [](const BackupProgressEvent &event) { return event.is<BackupProgressEvent::Summary>(); });
    EXPECT_NE(summary, events.cend());
    EXPECT_FALSE(bound.expired());
}

// A server that goes away in the middle of a check, or of a prune, ends it at the first definite
// answer (nothing listens any more) instead of while restic retries for many minutes.
TEST_F(ResticEngineOutageTest, AServerGoneDuringACheckOrAPruneEndsIt)
{
    EngineTimeBound bound(std::chrono::seconds(240));
    const std::unique_ptr<LinkedRepository> linked = linkedRepository(bound.token());
    if (!linked)
        return;
    test::TcpForwarder &link = linked->link;
    const EngineConnection &connection = linked->connection;
    const QString source = writeIncompressibleSource(m_sources.path(), 64);
    for (int round = 0; round < 2; ++round) {
        // Two snapshots of the same day with different data: the prune forgets the older one and
        // removes its data.
        writeIncompressibleFile(source + QStringLiteral("/round.bin"), 8);
        EventStream<BackupProgressEvent> stream = m_engine.backup(connection, {source}, BackupOptions());
        readUntil(stream, bound.token(), [](const auto &) { return false; });
    }
    const ResticEngineError refused = ResticEngineError::serverUnreachable(
        connection.backend.resticURI(), QStringLiteral("connection refused by 127.0.0.1:%1").arg(link.port()));

    struct Work
    {
        const char *name;
        std::function<void(ResticEngine &, std::stop_token)> run;
        std::int64_t bytesBeforeTheCut; // past the first request, for the config file
    };
    const Work works[] = {
        {"check", [&connection](ResticEngine &engine, std::stop_token stop) {
             engine.checkRepository(connection, QStringLiteral("100%"), stop);
         }, 1 << 16},
        {"prune", [&connection](ResticEngine &engine, std::stop_token stop) {
             engine.forgetAndPrune(connection, RetentionPreset::compact3d2w1m, std::nullopt, stop);
         }, 1 << 12},
    };
    for (const Work &work : works) {
        SCOPED_TRACE(work.name);
        const std::int64_t before = link.bytesFromServer();
        std::future<ResticEngineError> ended = std::async(std::launch::async, [&] {
            return engineErrorOf([&] { work.run(m_engine, bound.token()); });
        });
        // Some way into the work, the server goes.
        while (link.bytesFromServer() < before + work.bytesBeforeTheCut
               && ended.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        }
        EXPECT_NE(ended.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << "ended before the cut";
        link.stop();
        EXPECT_EQ(ended.get(), refused);
        link.start();
    }
    EXPECT_FALSE(bound.expired());
}

// Another restic on this computer holds an exclusive lock: the backup says at once whose lock it
// waits for (restic names the process and the host), then waits, and goes on when the lock is gone.
TEST_F(ResticEngineOutageTest, ABackupNamesTheLockItWaitsFor)
{
    if (!test::ResticRepositoryTemplate::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(test::ResticRepositoryTemplate::unavailableReason().toStdString());
    const auto copy = test::ResticRepositoryTemplate::shared()->makeCopy();
    const test::ResticTestRepository cli(copy.repositoryPath(), copy.password(), copy.cacheDirectory());
    const std::unique_ptr<test::HeldResticLock> holder = cli.holdExclusiveLock();
    ASSERT_TRUE(holder->held());

    EngineTimeBound bound(std::chrono::seconds(150));
    BackupOptions options;
    options.retryLockDuration = QStringLiteral("1m");
    EventStream<BackupProgressEvent> stream = m_engine.backup(
        EngineConnection::local(copy.repositoryPath(), copy.password(), copy.cacheDirectory()),
        {writeSource(copy.workFolder())}, options);
    const std::optional<BackupProgressEvent> first = stream.next(bound.token());
    ASSERT_TRUE(first && first->is<BackupProgressEvent::LockWaiting>());
    const QString message = first->as<BackupProgressEvent::LockWaiting>()->message;
    EXPECT_TRUE(message.contains(QStringLiteral("repository is already locked exclusively by PID %1 on ")
                                     .arg(holder->processID())))
        << message.toStdString();
    EXPECT_EQ(first->as<BackupProgressEvent::LockWaiting>()->holder, holder->holder());

    holder->release();
    const QList<BackupProgressEvent> rest = readUntil(stream, bound.token(), [](const auto &) { return false; });
    EXPECT_TRUE(std::any_of(rest.cbegin(), rest.cend(),
                            [](const BackupProgressEvent &event) { return event.is<BackupProgressEvent::Summary>(); }));
    EXPECT_EQ(cli.lockCount(), 0);
}

// A lock left by a restic of this computer that was killed (SIGKILL) is stale by restic's own
// rule: a backup and a prune remove it, say so naming the ended process, and go on at once instead
// of waiting for it.
TEST_F(ResticEngineOutageTest, ALockOfAnEndedProgramOfThisComputerIsRemovedAndTheWorkGoesOnAtOnce)
{
    if (!test::ResticRepositoryTemplate::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(test::ResticRepositoryTemplate::unavailableReason().toStdString());
    const auto copy = test::ResticRepositoryTemplate::shared()->makeCopy();
    const test::ResticTestRepository cli(copy.repositoryPath(), copy.password(), copy.cacheDirectory());
    const EngineConnection connection = EngineConnection::local(copy.repositoryPath(), copy.password(), copy.cacheDirectory());
    EngineTimeBound bound(std::chrono::seconds(150));
    const auto namesEndedProcess = [](const QString &message, qint64 processID) {
        return message.contains(QStringLiteral("PID %1 on %2 by ").arg(processID).arg(QSysInfo::machineHostName()));
    };

    std::optional<qint64> killed = cli.leaveStaleExclusiveLock();
    ASSERT_TRUE(killed);
    BackupOptions options;
    options.retryLockDuration = QStringLiteral("1m");
    EventStream<BackupProgressEvent> stream = m_engine.backup(connection, {writeSource(copy.workFolder())}, options);
    const QList<BackupProgressEvent> events = readUntil(stream, bound.token(), [](const auto &) { return false; });
    ASSERT_FALSE(events.isEmpty());
    const auto *removed = events.first().as<BackupProgressEvent::StaleLockRemoved>();
    ASSERT_TRUE(removed);
    EXPECT_TRUE(namesEndedProcess(removed->message, *killed)) << removed->message.toStdString();
    EXPECT_EQ(removed->holder, test::HeldResticLock::onThisComputer(*killed));
    EXPECT_TRUE(std::none_of(events.cbegin(), events.cend(),
                             [](const BackupProgressEvent &event) { return event.is<BackupProgressEvent::LockWaiting>(); }));
    EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(),
                            [](const BackupProgressEvent &event) { return event.is<BackupProgressEvent::Summary>(); }));
    EXPECT_EQ(cli.lockCount(), 0);

    // A prune locks the repository exclusively, so any lock is in its way.
    killed = cli.leaveStaleExclusiveLock();
    ASSERT_TRUE(killed);
    QList<ResticLockNotice> notices;
    m_engine.forgetAndPrune(connection, RetentionPreset::compact3d2w1m, std::nullopt, bound.token(),
                            [&notices](const ResticLockNotice &notice) { notices.append(notice); });
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().kind, ResticLockNotice::Kind::staleLockRemoved);
    EXPECT_TRUE(namesEndedProcess(notices.first().resticMessage, *killed)) << notices.first().resticMessage.toStdString();
    EXPECT_EQ(notices.first().holder, test::HeldResticLock::onThisComputer(*killed));
    EXPECT_EQ(cli.lockCount(), 0);
    EXPECT_FALSE(bound.expired());
}

// A lock that a restic on another computer left (its process id says nothing here) is waited for
// as restic's rule has it, and stays.
TEST_F(ResticEngineOutageTest, ALockOfAnotherComputerIsWaitedForAndKept)
{
    if (!test::ResticRepositoryTemplate::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(test::ResticRepositoryTemplate::unavailableReason().toStdString());
    if (!test::ResticTestRepository::canRunUnderAnotherHostName())
        GTEST_SKIP() << "no unprivileged user and UTS namespaces here";
    const auto copy = test::ResticRepositoryTemplate::shared()->makeCopy();
    const test::ResticTestRepository cli(copy.repositoryPath(), copy.password(), copy.cacheDirectory());
    ASSERT_TRUE(cli.leaveStaleExclusiveLock(QStringLiteral("elsewhere")));

    EngineTimeBound bound(std::chrono::seconds(120));
    BackupOptions options;
    options.retryLockDuration = QStringLiteral("2s");
    EventStream<BackupProgressEvent> stream = m_engine.backup(
        EngineConnection::local(copy.repositoryPath(), copy.password(), copy.cacheDirectory()),
        {writeSource(copy.workFolder())}, options);
    QList<BackupProgressEvent> events;
    const ResticEngineError error = engineErrorOf([&] {
        while (std::optional<BackupProgressEvent> event = stream.next(bound.token()))
            events.append(*event);
    });
    EXPECT_EQ(error.kind(), ResticEngineError::Kind::repositoryLocked) << error.description().toStdString();
    ASSERT_EQ(events.size(), 1);
    const auto *waiting = events.first().as<BackupProgressEvent::LockWaiting>();
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->message.contains(QStringLiteral(" on elsewhere by "))) << waiting->message.toStdString();
    // The wait and the error it ended in name the same holder, of the other computer.
    ASSERT_TRUE(waiting->holder);
    EXPECT_EQ(waiting->holder->host, QStringLiteral("elsewhere"));
    EXPECT_FALSE(waiting->holder->isOnThisComputer());
    EXPECT_EQ(error.lockHolder(), waiting->holder);
    EXPECT_EQ(cli.lockCount(), 1);
    EXPECT_FALSE(bound.expired());
}

// restic's unlock removes a lock whose program is gone and keeps one a running program holds: the
// engine says which, naming the holder as restic records it.
TEST_F(ResticEngineOutageTest, UnlockNamesALockInUseAndClearsAStaleOne)
{
    if (!test::ResticRepositoryTemplate::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(test::ResticRepositoryTemplate::unavailableReason().toStdString());
    const auto copy = test::ResticRepositoryTemplate::shared()->makeCopy();
    const test::ResticTestRepository cli(copy.repositoryPath(), copy.password(), copy.cacheDirectory());
    const EngineConnection connection = EngineConnection::local(copy.repositoryPath(), copy.password(), copy.cacheDirectory());
    EngineTimeBound bound(std::chrono::seconds(120));
    {
        const std::unique_ptr<test::HeldResticLock> holder = cli.holdExclusiveLock();
        ASSERT_TRUE(holder->held());
        const ResticEngineError error = engineErrorOf([&] { m_engine.unlockStaleLocks(connection, bound.token()); });
        ASSERT_EQ(error.kind(), ResticEngineError::Kind::lockInUse) << error.description().toStdString();
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("PID %1 on ").arg(holder->processID())))
            << error.message().toStdString();
        EXPECT_EQ(error.lockHolder(), holder->holder());
        EXPECT_EQ(cli.lockCount(), 1);
    }
    ASSERT_TRUE(cli.leaveStaleExclusiveLock());
    m_engine.unlockStaleLocks(connection, bound.token());
    EXPECT_EQ(cli.lockCount(), 0);
    EXPECT_FALSE(bound.expired());
}

// A test of the connection ends at the server's first definite answer, which restic would retry
// for minutes, and names it: a port where nothing listens, a bucket the server does not have, a
// server that answers with a failure of its own (its first request differs with a region).
TEST_F(ResticEngineOutageTest, ATestEndsAtTheServersFirstDefiniteAnswer)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    EngineTimeBound bound(std::chrono::seconds(120));

    const int closedPort = test::freeLoopbackPort();
    const EngineConnection refused = s3Connection(*server, closedPort, m_work.path());
    EXPECT_EQ(engineErrorOf([&] { m_engine.verifyConnection(refused, bound.token()); }),
              ResticEngineError::serverUnreachable(refused.backend.resticURI(),
                                                   QStringLiteral("connection refused by 127.0.0.1:%1").arg(closedPort)));

    EngineConnection noBucket = s3Connection(*server, server->port(), m_work.path());
    S3BackendConfig config = *noBucket.backend.s3Config();
    config.bucket = QStringLiteral("no-such-bucket");
    noBucket.backend = RepositoryBackend::s3(config);
    EXPECT_EQ(engineErrorOf([&] { m_engine.verifyConnection(noBucket, bound.token()); }),
              ResticEngineError::bucketNotFound(noBucket.backend.resticURI(), QStringLiteral("no-such-bucket")));

    for (const auto &[status, words] : {std::pair{503, "Service Unavailable"}, std::pair{500, "Internal Server Error"}}) {
        const test::FailingHttpsServer failing(*server, status);
        for (const QString &region : {QString(), QStringLiteral("us-east-1")}) {
            SCOPED_TRACE(status);
            SCOPED_TRACE(region.toStdString());
            EngineConnection answered = s3Connection(*server, server->port(), m_work.path());
            S3BackendConfig failingConfig = *answered.backend.s3Config();
            failingConfig.endpointURL = failing.endpointURL();
            failingConfig.region = region;
            answered.backend = RepositoryBackend::s3(failingConfig);
            const ResticEngineError error = engineErrorOf([&] { m_engine.verifyConnection(answered, bound.token()); });
            EXPECT_EQ(error, ResticEngineError::serverAnswered(answered.backend.resticURI(),
                                                               QStringLiteral("HTTP %1 (%2)").arg(status).arg(QLatin1String(words))))
                << error.description().toStdString();
        }
    }
    EXPECT_EQ(ResticEngineError::serverAnswered(QStringLiteral("s3:https://h/b"), QStringLiteral("HTTP 503 (Service Unavailable)"))
                  .description(),
              QStringLiteral("The server answered HTTP 503 (Service Unavailable)."));
    EXPECT_FALSE(bound.expired());
}

// With Amazon's S3 a region's host names the region, and restic's client then never asks the
// server where a bucket is: a missing bucket would read as an empty one (a test finds "no
// repository", a stored run "No restic repository found"). Reached under Amazon's host names
// through an HTTPS proxy, the test server says the bucket does not exist, to a test and to a
// stored run alike; an existing bucket without a repository is still an empty place.
TEST_F(ResticEngineOutageTest, AnAmazonBucketThatDoesNotExistIsSaidToBeMissing)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::AmazonHostsRoute amazonHosts(*server);
    EngineTimeBound bound(std::chrono::seconds(120));

    const auto amazon = [&](const QString &bucket) {
        EngineConnection connection = s3Connection(*server, server->port(), m_work.path());
        connection.backend = RepositoryBackend::s3(S3BackendConfig::awsS3(QStringLiteral("us-west-2"), bucket, QStringLiteral("repo")));
        return connection;
    };
    const QString bucket = QStringLiteral("h8-awsmissing-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const EngineConnection missing = amazon(bucket);
    ASSERT_EQ(missing.backend.s3Config()->endpointURL, QStringLiteral("https://s3.us-west-2.amazonaws.com"));
    const ResticEngineError missingBucket = ResticEngineError::bucketNotFound(missing.backend.resticURI(), bucket);
    EXPECT_EQ(engineErrorOf([&] { m_engine.verifyConnection(missing, bound.token()); }), missingBucket);
    EXPECT_EQ(engineErrorOf([&] { m_engine.checkRepository(missing, std::nullopt, bound.token()); }), missingBucket);
    EXPECT_EQ(engineErrorOf([&] { m_engine.listSnapshots(missing, bound.token()); }), missingBucket);
    EventStream<BackupProgressEvent> backup = m_engine.backup(missing, {writeSource(m_work.path())}, BackupOptions());
    EXPECT_EQ(engineErrorOf([&] { readUntil(backup, bound.token(), [](const auto &) { return false; }); }), missingBucket);

    const EngineConnection empty = amazon(server->bucket());
    EXPECT_EQ(engineErrorOf([&] { m_engine.verifyConnection(empty, bound.token()); }).kind(),
              ResticEngineError::Kind::repositoryNotFound);
    EXPECT_FALSE(bound.expired());

    // The requests went to Amazon's names, the regional one first; nothing left the machine.
    const std::vector<std::string> hosts = amazonHosts.requestedHosts();
    ASSERT_FALSE(hosts.empty());
    EXPECT_EQ(hosts.front(), bucket.toStdString() + ".s3.dualstack.us-west-2.amazonaws.com:443");
    EXPECT_NE(std::find(hosts.begin(), hosts.end(), bucket.toStdString() + ".s3.amazonaws.com:443"), hosts.end());
}

// Work on a stored repository whose server is down ends at the server's first definite answer,
// before any work is done, as a test of the connection does: a check, an unlock, the listings, a
// prune, a backup. A bucket that does not exist ends every run at once, a backup's too.
TEST_F(ResticEngineOutageTest, WorkOnAServerThatIsDownEndsAtItsFirstDefiniteAnswer)
{
    EngineTimeBound bound(std::chrono::seconds(150));
    const std::unique_ptr<LinkedRepository> linked = linkedRepository(bound.token());
    if (!linked)
        return;
    test::TcpForwarder &link = linked->link;
    const EngineConnection &connection = linked->connection;

    link.stop();
    const ResticEngineError refused = ResticEngineError::serverUnreachable(
        connection.backend.resticURI(), QStringLiteral("connection refused by 127.0.0.1:%1").arg(link.port()));
    EXPECT_EQ(engineErrorOf([&] { m_engine.checkRepository(connection, std::nullopt, bound.token()); }), refused);
    EXPECT_EQ(engineErrorOf([&] { m_engine.unlockStaleLocks(connection, bound.token()); }), refused);
    EXPECT_EQ(engineErrorOf([&] { m_engine.listSnapshots(connection, bound.token()); }), refused);
    EXPECT_EQ(engineErrorOf([&] {
                  m_engine.listSnapshotDirectory(connection, QStringLiteral("latest"), std::nullopt, false, bound.token());
              }),
              refused);
    EXPECT_EQ(engineErrorOf([&] {
                  m_engine.forgetAndPrune(connection, RetentionPreset::compact3d2w1m, std::nullopt, bound.token());
              }),
              refused);
    // A backup too: the next destination of its plan need not wait.
    EventStream<BackupProgressEvent> refusedBackup = m_engine.backup(connection, {writeSource(m_work.path())}, BackupOptions());
    EXPECT_EQ(engineErrorOf([&] { readUntil(refusedBackup, bound.token(), [](const auto &) { return false; }); }), refused);
    link.start();

    EngineConnection noBucket = s3Connection(linked->server, linked->server.port(), m_work.path());
    S3BackendConfig config = *noBucket.backend.s3Config();
    config.bucket = QStringLiteral("gone-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    noBucket.backend = RepositoryBackend::s3(config);
    const ResticEngineError missing = ResticEngineError::bucketNotFound(noBucket.backend.resticURI(), config.bucket);
    EXPECT_EQ(engineErrorOf([&] { m_engine.checkRepository(noBucket, std::nullopt, bound.token()); }), missing);
    EventStream<BackupProgressEvent> stream = m_engine.backup(noBucket, {writeSource(m_work.path())}, BackupOptions());
    EXPECT_EQ(engineErrorOf([&] { readUntil(stream, bound.token(), [](const auto &) { return false; }); }), missing);
    EXPECT_FALSE(bound.expired());
}

// A server that hangs (it takes each connection and says nothing) while a check, an unlock, a
// listing and a prune's preview run: restic retries, which is no definite answer, and each command
// tells its connection so with restic's reason, as a backup tells its stream; once the server
// answers again, that the retried request went through, and the command ends as it would have.
TEST_F(ResticEngineOutageTest, WorkOtherThanABackupTellsItsConnectionWhileTheServerDoesNotAnswer)
{
    EngineTimeBound bound(std::chrono::seconds(200));
    const std::unique_ptr<LinkedRepository> linked = linkedRepository(bound.token());
    if (!linked)
        return;
    test::TcpForwarder &link = linked->link;
    const EngineConnection &connection = linked->connection;

    struct Command
    {
        const char *name;
        std::function<void(ResticEngine &, const EngineConnection &, std::stop_token)> run;
    };
    const Command commands[] = {
        {"check", [](ResticEngine &engine, const EngineConnection &on, std::stop_token stop) {
             EXPECT_TRUE(engine.checkRepository(on, std::nullopt, stop).passed);
         }},
        {"unlock", [](ResticEngine &engine, const EngineConnection &on, std::stop_token stop) {
             engine.unlockStaleLocks(on, stop);
         }},
        {"snapshots", [](ResticEngine &engine, const EngineConnection &on, std::stop_token stop) {
             EXPECT_TRUE(engine.listSnapshots(on, stop).isEmpty());
         }},
        {"prune preview", [](ResticEngine &engine, const EngineConnection &on, std::stop_token stop) {
             engine.previewForget(on, RetentionPreset::compact3d2w1m, stop);
         }},
    };
    link.stall();
    std::vector<std::unique_ptr<test::ToldNotices<Notice>>> told;
    std::vector<std::future<QString>> runs; // how each failed; empty when it did not
    for (const Command &command : commands) {
        told.push_back(std::make_unique<test::ToldNotices<Notice>>());
        EngineConnection watched = connection;
        watched.onBackendNotice = [notices = told.back().get()](const Notice &notice) { notices->add(notice); };
        runs.push_back(std::async(std::launch::async, [this, &command, watched, &bound]() -> QString {
            try {
                command.run(m_engine, watched, bound.token());
            } catch (const ResticEngineError &error) {
                return error.description();
            }
            return {};
        }));
    }
    for (std::size_t index = 0; index < told.size(); ++index) {
        SCOPED_TRACE(commands[index].name);
        EXPECT_TRUE(told[index]->waitFor([](const Notice &notice) { return notice.kind == Notice::Kind::retrying; },
                                         bound.token()));
        EXPECT_EQ(told[index]->all().value(0), (Notice{Notice::Kind::retrying, QStringLiteral("TLS handshake timeout"), {}, true}));
    }

    link.start();
    for (std::size_t index = 0; index < told.size(); ++index) {
        SCOPED_TRACE(commands[index].name);
        EXPECT_EQ(runs[index].get(), QString());
        EXPECT_EQ(told[index]->all().last().kind, Notice::Kind::resumed);
    }
    EXPECT_FALSE(bound.expired());
}

// The connection of an SFTP backup is cut in the middle of the upload: the failure is the lost
// connection with ssh's own reason, not only restic's "ssh command exited".
TEST_F(ResticEngineOutageTest, AConnectionCutDuringAnSftpBackupKeepsSshsReason)
{
    test::SftpTestServer *server = test::SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::SftpTestServer::unavailableReason().toStdString());
    test::TcpForwarder link(server->port());
    // ssh meets the server's key at the forwarder's port.
    const QString knownHosts = QDir(m_work.path()).filePath(QStringLiteral("known_hosts"));
    test::ResticTestRepository::writeFile(
        knownHosts, QStringLiteral("[127.0.0.1]:%1 %2\n").arg(link.port()).arg(server->hostPublicKeyLine()).toUtf8());
    EngineConnection connection;
    connection.backend = RepositoryBackend::sftp(SFTPBackendConfig(
        server->host(), link.port(), server->user(),
        server->repositoriesFolder() + QStringLiteral("/cut-") + QUuid::createUuid().toString(QUuid::Id128).left(12),
        SFTPAuthMethod::sshKey, server->clientKeyPath(), knownHosts));
    connection.secrets.repositoryPassword = QStringLiteral("cut-repository-password");
    // restic leaves out of a backup whatever lies in its cache folder.
    const QTemporaryDir cache;
    connection.cacheDirectory = cache.path();
    EngineTimeBound bound(std::chrono::seconds(150));
    m_engine.initRepository(connection, bound.token());

    // Data that does not compress nor deduplicate, more than the upload of a moment.
    const QString source = writeIncompressibleSource(m_work.path(), 128);

    BackupOptions options;
    options.progressFPS = 20;
    EventStream<BackupProgressEvent> stream = m_engine.backup(connection, {source}, options);
    readUntil(stream, bound.token(), [](const BackupProgressEvent &event) {
        const auto *status = event.as<BackupProgressEvent::Status>();
        return status && status->event.bytesDone.value_or(0) > 0;
    });
    link.stop();
    const ResticEngineError error = engineErrorOf([&] { readUntil(stream, bound.token(), [](const auto &) { return false; }); });
    const QString description = error.description();
    EXPECT_EQ(error.kind(), ResticEngineError::Kind::connectionFailed) << description.toStdString();
    // ssh's own line, without restic's "Fatal: …" after it: "ssh: client_loop: send disconnect: Broken pipe".
    // restic may end before it has passed ssh's last line on (once in a dozen runs under load);
    // then its own "ssh command exited" is the reason, still without its "Fatal: ".
    EXPECT_TRUE(description.contains(QRegularExpression(QStringLiteral("failed: (ssh: \\S|unable to save snapshot: ssh command exited)"))))
        << description.toStdString();
    EXPECT_FALSE(description.contains(QStringLiteral("Fatal: "))) << description.toStdString();
    EXPECT_FALSE(bound.expired());
}

} // namespace
} // namespace halvet
