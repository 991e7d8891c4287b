/*
 * Drives a real restic through ResticEngine against test servers and checks both the work done and
 * the errors reported. The success tests build an EngineConnection and pass it to two fixture
 * helpers in a fixed order: the first creates the repository and expects it empty, the second
 * expects its backup to be the only snapshot. The failure tests change one thing about a
 * connection and compare the error's kind and text. Commands take their stop token from an
 * EngineTimeBound, so a hanging command shows up as an expired bound. Tests skip when their server
 * cannot run.
 */
#include "Engine/ResticEngine.h"
#include "Engine/ResticEngineError.h"
#include "Support/EngineTimeBound.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/EngineErrorCapture.h"
#include "Support/S3TestServer.h"
#include "Support/ScopedEnvironment.h"
#include "Support/SftpTestServer.h"
#include "Support/SmallDrive.h"
#include "Support/SshAgent.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace halvet {
namespace {

using test::EngineTimeBound;
using test::PrivateRuntimeFolder;
using test::engineErrorOf;
using test::S3TestServer;
using test::SftpTestServer;
using test::SmallDrive;
using test::TestPaths;

// restic through the engine against the S3 and SFTP test servers: version, init, listing,
// verification, backup, browsing, restore and check, with the secrets handed over as the
// application does.
class ResticEngineBackendsTest : public ::testing::Test
{
protected:
    // The secretFolders checks depend on this folder, so no test goes on without it.
    void SetUp() override { ASSERT_TRUE(m_runtime.isValid()); }
    // Runs after each test, so commands that failed are held to this as well as those that
    // succeeded: no folder with secrets may stay behind.
    void TearDown() override { EXPECT_TRUE(m_runtime.secretFolders().isEmpty()); }

    // Twelve hexadecimal digits of a random UUID. Tests share one server, and a repository name
    // used before would make initRepository fail.
    static QString uniqueName() { return QUuid::createUuid().toString(QUuid::Id128).left(12); }

    // version, init, an empty listing and verification, then a second init that restic refuses.
    void initListAndVerify(const EngineConnection &connection, EngineTimeBound &bound)
    {
        const EngineBinaryInfo info = m_engine.binaryInfo(bound.token());
        // Only the start is compared, so a different patch release passes.
        EXPECT_TRUE(info.version.startsWith(QStringLiteral("0.18")));

        const ResticInitResult init = m_engine.initRepository(connection, bound.token());
        EXPECT_EQ(init.messageType, QStringLiteral("initialized"));
        // restic's repository IDs are SHA-256 values written as 64 hexadecimal digits.
        EXPECT_EQ(init.id.size(), 64);
        // Checked right after a command that needed the repository password, and not only in
        // TearDown, so that a leftover is noticed close to its cause.
        EXPECT_TRUE(m_runtime.secretFolders().isEmpty());

        EXPECT_TRUE(m_engine.listSnapshots(connection, bound.token()).isEmpty());
        EXPECT_TRUE(m_engine.verifyConnection(connection, bound.token()).isEmpty());
        // Repeats the init on the same connection; the repository made above is what restic must
        // refuse to overwrite.
        const auto again = engineErrorOf([&] { m_engine.initRepository(connection, bound.token()); });
        EXPECT_EQ(again.kind(), ResticEngineError::Kind::repositoryAlreadyInitialized) << again.description().toStdString();
        EXPECT_FALSE(bound.expired());
    }

    // A backup of a small folder, then the listing, a browse of the folder, a restore of it and a
    // check of the repository.
    void backupBrowseRestoreAndCheck(const EngineConnection &connection, EngineTimeBound &bound)
    {
        QTemporaryDir work;
        const QString source = work.filePath(QStringLiteral("source"));
        QDir().mkpath(source + QStringLiteral("/sub"));
        // Names start with "/" because they are appended to the source path here and to the
        // restored path below.
        const QList<std::pair<QString, QByteArray>> files{{QStringLiteral("/a.txt"), "first file"},
                                                          {QStringLiteral("/sub/b.bin"), QByteArray(200000, 'b')}};
        // Each QFile closes at the end of its turn, so the content is on disk before the backup
        // reads it.
        for (const auto &[name, content] : files) {
            QFile file(source + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }

        auto stream = m_engine.backup(connection, {source}, BackupOptions());
        std::optional<QString> snapshotID;
        // The stream is read to its end and not just to the summary, since an error may still come
        // after the events seen so far.
        while (auto event = stream.next(bound.token())) {
            if (const auto *summary = event->as<BackupProgressEvent::Summary>())
                snapshotID = summary->event.snapshotID;
        }
        // Guards the dereferences of snapshotID below: a backup without a summary event would
        // leave it empty.
        ASSERT_TRUE(snapshotID.has_value());
        const QList<ResticSnapshot> snapshots = m_engine.listSnapshots(connection, bound.token());
        // Relies on a repository without earlier snapshots, so this helper can run only once for
        // each repository.
        ASSERT_EQ(snapshots.size(), 1);
        EXPECT_EQ(snapshots.first().id, *snapshotID);

        const QList<ResticNode> nodes = m_engine.listSnapshotDirectory(connection, *snapshotID, source, false, bound.token());
        ASSERT_EQ(nodes.size(), 2);
        // The folder comes first although "a.txt" sorts before "sub": folders are listed ahead of
        // files.
        EXPECT_EQ(nodes.at(0).name, QStringLiteral("sub"));
        EXPECT_EQ(nodes.at(1).name, QStringLiteral("a.txt"));

        const QString target = work.filePath(QStringLiteral("restored"));
        auto restore = m_engine.restore(connection, *snapshotID, {source}, target, RestoreOverwriteBehavior::overwriteAlways);
        // The events themselves do not matter here, but the restore has to be followed to its end
        // before its files are read.
        while (restore.next(bound.token())) {
        }
        for (const auto &[name, content] : files) {
            // The restore rebuilds the full source path below the target: for a source
            // /tmp/w/source and the target /tmp/w/restored the file is
            // /tmp/w/restored/tmp/w/source/a.txt.
            QFile file(target + source + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(file.readAll(), content);
        }

        const IntegrityCheckResult check = m_engine.checkRepository(connection, QStringLiteral("100%"), bound.token());
        EXPECT_TRUE(check.passed);
        EXPECT_TRUE(check.outputSummary.contains(QStringLiteral("no errors were found")));
        EXPECT_TRUE(m_runtime.secretFolders().isEmpty());
        EXPECT_FALSE(bound.expired());
    }

    ResticEngine m_engine{TestPaths::resticExecutable()};
    PrivateRuntimeFolder m_runtime;
    // A fresh restic cache for each test, so nothing cached by another run or by the user's own
    // restic can affect a result.
    QTemporaryDir m_cache;
};

TEST_F(ResticEngineBackendsTest, S3Server)
{
    S3TestServer *server = S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(S3TestServer::unavailableReason().toStdString());
    // The server's certificate is self-signed: restic trusts it through the system's CA file.
    const QByteArray savedCertificates = qgetenv("SSL_CERT_FILE");
    // The variable is set for the whole process so that the restic processes started from here on
    // inherit it; it has to come before the first command and is put back at the end.
    qputenv("SSL_CERT_FILE", QFile::encodeName(server->caCertificatePath()));

    EngineConnection connection;
    // The unique name is a prefix inside the shared bucket, which keeps this repository apart from
    // others there.
    connection.backend = RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3, server->endpointURL(), QString(),
                                                               server->bucket(), QStringLiteral("engine-") + uniqueName(),
                                                               S3BucketLookupStyle::path, 5));
    connection.secrets.repositoryPassword = QStringLiteral("s3-repository-password");
    connection.secrets.s3AccessKeyID = server->accessKeyID();
    connection.secrets.s3SecretAccessKey = server->secretAccessKey();
    connection.cacheDirectory = m_cache.path();

    EngineTimeBound bound(std::chrono::seconds(180));
    initListAndVerify(connection, bound);
    backupBrowseRestoreAndCheck(connection, bound);

    // Only the repository password differs; the S3 keys stay right, so the failure must be
    // reported as a wrong password and not as a refused connection.
    EngineConnection wrongKey = connection;
    wrongKey.secrets.repositoryPassword = QStringLiteral("not-the-password");
    EXPECT_EQ(engineErrorOf([&] { m_engine.listSnapshots(wrongKey, bound.token()); }), ResticEngineError::wrongPassword());

    // An empty saved value is treated like an unset variable.
    if (savedCertificates.isEmpty())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", savedCertificates);
}

TEST_F(ResticEngineBackendsTest, SftpServerWithKeyLogin)
{
    SftpTestServer *server = SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    EngineConnection connection;
    // Logs in with the client key alone; no sftpPassword is set, so a login that fell back to a
    // password could not succeed.
    connection.backend = RepositoryBackend::sftp(SFTPBackendConfig(
        server->host(), server->port(), server->user(), server->repositoriesFolder() + QStringLiteral("/key-") + uniqueName(),
        SFTPAuthMethod::sshKey, server->clientKeyPath(), server->knownHostsPath()));
    connection.secrets.repositoryPassword = QStringLiteral("sftp-repository-password");
    connection.cacheDirectory = m_cache.path();

    EngineTimeBound bound(std::chrono::seconds(180));
    initListAndVerify(connection, bound);
    backupBrowseRestoreAndCheck(connection, bound);
}

// Two definite answers of an SFTP server during a backup: its disk is full ("sftp: no space left
// on device"), or the repository folder may not be written by the server's user. Each ends the
// backup at once with its own failure, not a retry for minutes, nor a lock to wait for.
TEST_F(ResticEngineBackendsTest, AFullOrReadOnlySftpRepositoryEndsTheBackupAtOnce)
{
    SftpTestServer *server = SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    const QString name = uniqueName();
    // The drive holds 8 MiB and lies inside the server's repositories folder, so the server
    // reaches it like any other path while the space runs out early.
    SmallDrive drive(8 << 20, server->repositoriesFolder() + QStringLiteral("/full-") + name);
    if (!drive.isValid())
        HALVET_SKIP_WITHOUT_TOOL("a small drive needs the right to mount (root)");
    // Both parts of the test use the same login and password; only the repository path differs, so
    // the different errors come from the storage.
    const auto connectionAt = [&](const QString &path) {
        EngineConnection connection;
        connection.backend = RepositoryBackend::sftp(SFTPBackendConfig(server->host(), server->port(), server->user(), path,
                                                                       SFTPAuthMethod::sshKey, server->clientKeyPath(),
                                                                       server->knownHostsPath()));
        connection.secrets.repositoryPassword = QStringLiteral("sftp-repository-password");
        connection.cacheDirectory = m_cache.path();
        return connection;
    };
    QTemporaryDir sources;
    ASSERT_TRUE(sources.isValid());
    QFile big(sources.filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Twelve blocks of 1 MiB, more than the 8 MiB drive can take. The bytes are random because
    // restic compresses and deduplicates, and repeated content might fit after all.
    for (int block = 0; block < 12; ++block) {
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = static_cast<char>(std::rand());
        big.write(bytes);
    }
    // Writes out what QFile still buffers, so the backup sees the whole file.
    big.close();
    BackupOptions options;
    // As long as the time bound below: a failure mistaken for a held lock would wait until the
    // bound runs out, and the checks on the stop token would notice.
    options.retryLockDuration = QStringLiteral("2m");
    EngineTimeBound bound(std::chrono::seconds(120));
    // Reads the backup stream until it throws and returns that error. The inner lambda returns
    // nothing, which ASSERT_FALSE needs; a stop request during the loop counts as a failure, so an
    // error caused by the time bound is not taken for the server's answer.
    const auto backUp = [&](const EngineConnection &connection) {
        return engineErrorOf([&] {
            auto stream = m_engine.backup(connection, {sources.path()}, options);
            while (stream.next(bound.token())) {
                ASSERT_FALSE(bound.token().stop_requested());
            }
        });
    };

    const EngineConnection full = connectionAt(drive.path() + QStringLiteral("/repo"));
    // The init has to succeed while there is still room; only the backup's data fills the drive.
    m_engine.initRepository(full, bound.token());
    const ResticEngineError fullError = backUp(full);
    EXPECT_EQ(fullError.kind(), ResticEngineError::Kind::storageFull) << fullError.description().toStdString();
    EXPECT_TRUE(fullError.message().contains(QStringLiteral("no space left on device"), Qt::CaseInsensitive))
        << fullError.message().toStdString();

    const QString readOnlyPath = server->repositoriesFolder() + QStringLiteral("/read-only-") + name;
    const EngineConnection readOnly = connectionAt(readOnlyPath);
    // Created while the folder is still writable, so that the backup is the first command to meet
    // the missing permission.
    m_engine.initRepository(readOnly, bound.token());
    // The locks folder is included because a backup writes its lock there before it stores any
    // data.
    const QStringList folders{readOnlyPath, readOnlyPath + QStringLiteral("/locks")};
    // 0555 takes away writing but leaves reading and entering, so the repository can still be
    // opened and only new files are refused.
    for (const QString &folder : folders)
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const ResticEngineError readOnlyError = backUp(readOnly);
    // Write permission comes back before the result is judged, whatever the backup did; without it
    // the owner could not delete what the folders hold.
    for (const QString &folder : folders)
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(readOnlyError.kind(), ResticEngineError::Kind::repositoryNotWritable) << readOnlyError.description().toStdString();
    EXPECT_FALSE(bound.token().stop_requested());
}

TEST_F(ResticEngineBackendsTest, SftpServerWithPasswordLogin)
{
    SftpTestServer *server = SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    EngineConnection connection;
    // No key path is given, so the login depends on sftpPassword below.
    connection.backend = RepositoryBackend::sftp(SFTPBackendConfig(
        server->host(), server->port(), server->user(), server->repositoriesFolder() + QStringLiteral("/pw-") + uniqueName(),
        SFTPAuthMethod::password, std::nullopt, server->knownHostsPath()));
    connection.secrets.repositoryPassword = QStringLiteral("sftp-repository-password");
    connection.secrets.sftpPassword = server->password();
    connection.cacheDirectory = m_cache.path();

    EngineTimeBound bound(std::chrono::seconds(180));
    initListAndVerify(connection, bound);
    backupBrowseRestoreAndCheck(connection, bound);

    // A wrong login password fails at once (one prompt), and the error shows no password.
    EngineConnection wrongLogin = connection;
    // The repository password stays right, so the failure can come only from the login.
    wrongLogin.secrets.sftpPassword = QStringLiteral("wrong-login-password");
    const auto error = engineErrorOf([&] { m_engine.listSnapshots(wrongLogin, bound.token()); });
    EXPECT_EQ(error.kind(), ResticEngineError::Kind::connectionFailed) << error.description().toStdString();
    // Neither the password that was tried nor the right one may appear in a text that is shown to
    // the user.
    EXPECT_FALSE(error.description().contains(QStringLiteral("wrong-login-password")));
    EXPECT_FALSE(error.description().contains(server->password()));
    EXPECT_FALSE(bound.expired());
}

// restic ends every failed SFTP session start with one text; the error is a failed connection,
// not a failure of the repository, and keeps ssh's own reason.
TEST_F(ResticEngineBackendsTest, SftpFailuresKeepSshsReason)
{
    if (!SftpTestServer::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    SftpTestServer server; // its own: it is stopped and given a new host key below
    QTemporaryDir scratch;
    const QString pinnedBefore = scratch.filePath(QStringLiteral("known_hosts_before"));
    // Keeps the known_hosts entry for the server's first host key. After the restart with a new
    // key this copy is what makes the key count as changed and not as unknown.
    ASSERT_TRUE(QFile::copy(server.knownHostsPath(), pinnedBefore));
    const QString repository = server.repositoriesFolder() + QStringLiteral("/failures");
    // Builds a connection that differs only in port, login method and known_hosts file. The key
    // path is given for key login alone, but the wrong password is set for every case, so each
    // description can be checked for it.
    const auto connectionTo = [&](int port, SFTPAuthMethod login, const QString &knownHosts) {
        EngineConnection connection;
        connection.backend = RepositoryBackend::sftp(SFTPBackendConfig(
            server.host(), port, server.user(), repository, login,
            login == SFTPAuthMethod::sshKey ? std::optional<QString>(server.clientKeyPath()) : std::nullopt, knownHosts));
        connection.secrets.repositoryPassword = QStringLiteral("sftp-repository-password");
        connection.secrets.sftpPassword = QStringLiteral("not-the-login-password");
        connection.cacheDirectory = m_cache.path();
        return connection;
    };
    struct Case
    {
        const char *name;
        // Run just before the case's command; empty where the server is used as it stands.
        std::function<void()> before;
        EngineConnection connection;
        // Texts that the error's description must contain, each looked for on its own.
        QStringList said;
    };
    // ssh writes a host with a port other than 22 as [host]:port, both in known_hosts and in its
    // messages.
    const QString hostPort = QStringLiteral("[127.0.0.1]:") + QString::number(server.port());
    const int closedPort = test::freeLoopbackPort();
    // The order counts: the first cases need the original host key, the fourth replaces it and the
    // last stops the server. All connections are built here, before any of these steps runs, so
    // the port is read once and the restarted server has to listen on the same one.
    const Case cases[] = {
        {"unknown host key", {}, connectionTo(server.port(), SFTPAuthMethod::sshKey, scratch.filePath(QStringLiteral("none"))),
         {QStringLiteral("the server's host key is not known: probe it first"),
          QStringLiteral("ssh: No ED25519 host key is known for ") + hostPort}},
        {"wrong password", {}, connectionTo(server.port(), SFTPAuthMethod::password, server.knownHostsPath()),
         {QStringLiteral("ssh: halvettest@127.0.0.1: Permission denied")}},
        {"wrong port", {}, connectionTo(closedPort, SFTPAuthMethod::sshKey, server.knownHostsPath()),
         {QStringLiteral("failed: ssh: connect to host 127.0.0.1 port ") + QString::number(closedPort)
          + QStringLiteral(": Connection refused")}},
        {"changed host key", [&] { server.restartWithNewHostKey(); },
         connectionTo(server.port(), SFTPAuthMethod::sshKey, pinnedBefore),
         {QStringLiteral("the server's host key has changed and no longer matches the pinned key"),
          QStringLiteral("REMOTE HOST IDENTIFICATION HAS CHANGED!"),
          QStringLiteral("Host key for ") + hostPort + QStringLiteral(" has changed")}},
        {"stopped server", [&] { server.stop(); }, connectionTo(server.port(), SFTPAuthMethod::sshKey, server.knownHostsPath()),
         {QStringLiteral(": Connection refused")}},
    };
    EngineTimeBound bound(std::chrono::seconds(120));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Calling an empty std::function would throw std::bad_function_call.
        if (c.before)
            c.before();
        // No repository was ever created at this path. That does not matter, as each case has to
        // fail before restic can look for one.
        const auto error = engineErrorOf([&] { m_engine.listSnapshots(c.connection, bound.token()); });
        const QString description = error.description();
        EXPECT_EQ(error.kind(), ResticEngineError::Kind::connectionFailed) << description.toStdString();
        for (const QString &text : c.said)
            EXPECT_TRUE(description.contains(text)) << description.toStdString();
        // ssh's reason is said once, without restic's repeat that the session did not start, and
        // nothing of the banner's advice on files comes along.
        EXPECT_FALSE(description.contains(QStringLiteral("ssh: ssh:"))) << description.toStdString();
        EXPECT_FALSE(description.contains(QStringLiteral("unable to start the sftp session"))) << description.toStdString();
        EXPECT_FALSE(description.contains(QStringLiteral("@@@"))) << description.toStdString();
        EXPECT_FALSE(description.contains(QStringLiteral("not-the-login-password")));
    }
    EXPECT_FALSE(bound.expired());
}

// ssh in batch mode cannot ask for a key's passphrase: a protected key logs in only through an
// agent that holds it. Without one the failure says so, naming the key; with it the login works;
// a key the server refuses is still the server's refusal.
TEST_F(ResticEngineBackendsTest, AProtectedKeyThatNoAgentHoldsIsNamed)
{
    SftpTestServer *server = SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    QTemporaryDir keys;
    const QString locked = keys.filePath(QStringLiteral("locked_ed25519"));
    // The same key pair as the server's client key, now behind a passphrase. The server would
    // accept it, so a failed login is due to the passphrase alone.
    test::SshAgent::protectedCopy(server->clientKeyPath(), locked, QStringLiteral("key passphrase"));
    const QString repository = server->repositoriesFolder() + QStringLiteral("/agent-") + uniqueName();
    // Only the key differs between connections; they all name the same repository.
    const auto connectionWith = [&](const QString &key) {
        EngineConnection connection;
        connection.backend = RepositoryBackend::sftp(SFTPBackendConfig(server->host(), server->port(), server->user(), repository,
                                                                       SFTPAuthMethod::sshKey, key, server->knownHostsPath()));
        connection.secrets.repositoryPassword = QStringLiteral("agent-repository-password");
        connection.cacheDirectory = m_cache.path();
        return connection;
    };
    EngineTimeBound bound(std::chrono::seconds(120));
    // Uses the unprotected key, so the repository exists before the protected one is tried and the
    // final listing can succeed.
    m_engine.initRepository(connectionWith(server->clientKeyPath()), bound.token());

    test::SshAgent agent;
    // Points ssh at this test's own agent, so that an agent of the user running the tests cannot
    // supply a key. The agent holds nothing yet.
    const test::ScopedEnvironment socket("SSH_AUTH_SOCK", agent.socketPath());
    const ResticEngineError needsAgent = ResticEngineError::sshKeyNotInAgent(locked);
    EXPECT_EQ(engineErrorOf([&] { m_engine.listSnapshots(connectionWith(locked), bound.token()); }), needsAgent);
    {
        // Covers the case without an agent socket. The inner scope ends before keys are added, so
        // the commands after it use the test's agent again.
        const test::ScopedEnvironment noAgent("SSH_AUTH_SOCK", QString());
        EXPECT_EQ(engineErrorOf([&] { m_engine.listSnapshots(connectionWith(locked), bound.token()); }), needsAgent);
    }
    // Another key in the agent is not this one.
    const QString other = keys.filePath(QStringLiteral("other_ed25519"));
    // Creates a key the server has never seen, with a passphrase of its own.
    test::runSetupTool(QStringLiteral("/usr/bin/ssh-keygen"),
                       {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                        QStringLiteral("other passphrase"), QStringLiteral("-f"), other});
    agent.add(other, QStringLiteral("other passphrase"));
    // An agent that answers and holds some key is not enough; the error must still name the locked
    // key.
    EXPECT_EQ(engineErrorOf([&] { m_engine.listSnapshots(connectionWith(locked), bound.token()); }), needsAgent);
    EXPECT_EQ(needsAgent.description(),
              QStringLiteral("The SSH key ") + locked
                  + QStringLiteral(" is protected by a passphrase and no ssh-agent holds it. Add it to ssh-agent (ssh-add ")
                  + locked + QStringLiteral(") and try again."));

    // The server does not know the other key: its refusal stays what it is.
    const ResticEngineError refused = engineErrorOf([&] { m_engine.listSnapshots(connectionWith(other), bound.token()); });
    EXPECT_EQ(refused.kind(), ResticEngineError::Kind::connectionFailed) << refused.description().toStdString();
    EXPECT_TRUE(refused.description().contains(QStringLiteral("Permission denied"))) << refused.description().toStdString();

    // Comes last, because from here on the locked key logs in and the failures above could no
    // longer be seen.
    agent.add(locked, QStringLiteral("key passphrase"));
    // The empty listing proves the login: the repository was created above and never backed up to.
    EXPECT_TRUE(m_engine.listSnapshots(connectionWith(locked), bound.token()).isEmpty());
    EXPECT_FALSE(bound.expired());
}

// An unlock that cannot reach the repository fails as the other commands do: ssh's reason and its
// lead in one line, not restic's text with ssh's lines after it.
TEST_F(ResticEngineBackendsTest, AFailedUnlockSaysWhyAsTheOtherCommandsDo)
{
    SftpTestServer *server = SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    QTemporaryDir scratch;
    EngineConnection connection;
    // The known_hosts path names a file that is never created, so the host key is unknown and ssh
    // gives up before any repository is looked for; none is created here.
    connection.backend = RepositoryBackend::sftp(SFTPBackendConfig(
        server->host(), server->port(), server->user(), server->repositoriesFolder() + QStringLiteral("/unlock-") + uniqueName(),
        SFTPAuthMethod::sshKey, server->clientKeyPath(), scratch.filePath(QStringLiteral("no_known_hosts"))));
    connection.secrets.repositoryPassword = QStringLiteral("sftp-repository-password");
    connection.cacheDirectory = m_cache.path();

    EngineTimeBound bound(std::chrono::seconds(120));
    // unlockStaleLocks is the first command on this connection, so its error does not depend on an
    // earlier one.
    const auto unlockError = engineErrorOf([&] { m_engine.unlockStaleLocks(connection, bound.token()); });
    const QString description = unlockError.description();
    // The lead and ssh's reason are matched as one piece, which fixes their order and the ". ssh:
    // " between them.
    EXPECT_TRUE(description.contains(QStringLiteral(": the server's host key is not known: probe it first. ssh: ")))
        << description.toStdString();
    EXPECT_FALSE(description.contains(QLatin1Char('\n'))) << description.toStdString();
    // ssh's part as the listing says it (restic's own words after it vary from run to run).
    const auto sshPart = [](const QString &text) { return text.left(text.indexOf(QStringLiteral(" (Fatal:"))).toStdString(); };
    // Both commands run on the same connection, so the parts can differ only by how each command
    // words its failure.
    EXPECT_EQ(sshPart(description),
              sshPart(engineErrorOf([&] { m_engine.listSnapshots(connection, bound.token()); }).description()));
    EXPECT_FALSE(bound.expired());
}

} // namespace
} // namespace halvet
