// A recovery kit for a location whose folder holds characters that restic's URL parser and an
// interactive shell treat specially: the kit's commands, pasted into an interactive bash as a
// user would, reach the repository and restore from it, and the kit reader rebuilds a backend
// with the same folder. Real restic against the SFTP and S3 test servers.
#include "Security/RecoveryKitPDFGenerator.h"
#include "Security/RecoveryKitPDFParser.h"
#include "Storage/RepositoryBackend.h"
#include "Support/ResticTestRepository.h"
#include "Support/S3TestServer.h"
#include "Support/SftpTestServer.h"
#include "Support/TestPaths.h"
#include "Support/TestServerProcess.h"
#include "Support/MissingTestTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::ResticTestRepository;

// Serves as the password of the test repository and as the master key in the kit, so the key that
// a kit carries really opens the repository.
const QString kPassword = QStringLiteral("kit-password-1");
// Each part trips a different step: "%2e%2e" must not turn into "..", "#" and "?" would cut a URL
// short, the lone "%" is no valid escape, "ü" needs more than one byte in UTF-8, the blanks split
// shell words and "!" sets off history expansion in an interactive bash.
const QString kAwkwardFolder = QStringLiteral("%2e%2e/Fotos #1?v 100% ü!");

// Given to checkKit for S3 only. The ID goes into the kit as its hint, while the secret is put
// into the commands afterwards, as a user would do by hand.
struct S3Login
{
    QString accessKeyID;
    QString secretAccessKey;
};

// Gives each test a fresh folder with its own bin, home and source. The order matters:
// makeRepository has to fill the repository before checkKit, whose pasted commands restore from
// it, and extra programs for the shell must be in bin before that.
class RecoveryKitRestoreCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid());
        QDir(m_work.path()).mkpath(QStringLiteral("bin"));
        QDir(m_work.path()).mkpath(QStringLiteral("home"));
        // The link is named plain "restic" because the kit's commands find the program by name on
        // PATH. It also makes them run the same executable that creates the repository.
        ASSERT_TRUE(QFile::link(test::TestPaths::resticExecutable(), m_work.filePath(QStringLiteral("bin/restic"))));
        m_source = m_work.filePath(QStringLiteral("source"));
        ResticTestRepository::writeFile(m_source + QStringLiteral("/note.txt"), "restored through the kit");
    }

    QStringList resticCommand(const RepositoryBackend &backend, const QStringList &command) const
    {
        return QStringList{QStringLiteral("-r"), backend.resticURI(), QStringLiteral("--no-cache")}
               + backend.resticOptionArguments() + command;
    }

    // A repository at the backend with one snapshot of the source folder, made by restic itself.
    void makeRepository(const RepositoryBackend &backend, QMap<QString, QString> environment) const
    {
        // The environment is taken by value, so the password is added to a copy and the caller's
        // map stays unchanged.
        environment.insert(QStringLiteral("RESTIC_PASSWORD"), kPassword);
        const QString restic = test::TestPaths::resticExecutable();
        test::runSetupTool(restic, resticCommand(backend, {QStringLiteral("init")}), environment);
        test::runSetupTool(restic, resticCommand(backend, {QStringLiteral("backup"), QStringLiteral("-q"), m_source}),
                           environment);
    }

    // The kit's command block, pasted line by line into an interactive bash (history expansion
    // on, no start-up files) whose home is a fresh folder. Returns bash's exit status.
    int pasteIntoInteractiveShell(const QString &commands, const QMap<QString, QString> &environment) const
    {
        QProcess shell;
        // Starts out empty, so variables of the test run, such as restic or AWS settings, cannot
        // reach the shell and make an incomplete kit pass.
        QProcessEnvironment shellEnvironment;
        shellEnvironment.insert(QStringLiteral("HOME"), m_work.filePath(QStringLiteral("home")));
        // The test's own bin comes first, so its restic, and the ssh script of the SFTP test, win
        // over installed programs of the same name.
        shellEnvironment.insert(QStringLiteral("PATH"), m_work.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
        shellEnvironment.insert(QStringLiteral("RESTIC_PASSWORD"), kPassword); // restic would ask for the key
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            shellEnvironment.insert(it.key(), it.value());
        shell.setProcessEnvironment(shellEnvironment);
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-i")});
        if (!shell.waitForStarted(10000))
            return -1;
        // The added line passes on the status of the last command before it. An earlier command
        // may fail unnoticed here, which is why checkKit also looks at the restored file.
        shell.write(commands.toUtf8() + "\nexit $?\n");
        shell.closeWriteChannel();
        // After two minutes the shell is killed and reaped, so no running process is left when the
        // QProcess goes away. The -1 returned lies outside bash's exit range of 0 to 255 and
        // cannot pass for a real status; the output is not collected in this case.
        if (!shell.waitForFinished(120000)) {
            shell.kill();
            shell.waitForFinished(5000);
            return -1;
        }
        m_shellOutput = QString::fromUtf8(shell.readAll());
        return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    }

    // The kit of the backend: read back by the kit reader, and its commands pasted into a shell,
    // which must restore the source's file.
    void checkKit(const RepositoryBackend &backend, const QMap<QString, QString> &shellEnvironment,
                  const std::optional<S3Login> &s3Login = std::nullopt) const
    {
        RecoveryKitPayload payload;
        payload.repositoryName = QStringLiteral("Fotos");
        payload.providerName = displayName(backend.preset());
        payload.resticRepositoryURI = backend.resticURI();
        payload.masterKey = kPassword;
        payload.resticVersion = QStringLiteral("0.18.0");
        payload.generatedAt = QDateTime::currentDateTimeUtc();
        if (const S3BackendConfig *s3 = backend.s3Config()) {
            payload.s3Region = s3->region;
            payload.s3BucketLookup = s3->bucketLookup;
            // Without a login the hint is left empty.
            payload.s3AccessKeyIDHint = s3Login ? s3Login->accessKeyID : QString();
        }

        const ParsedRecoveryKit kit = RecoveryKitPDFParser::parse(RecoveryKitPDFGenerator::generatePDFData(payload));
        ASSERT_TRUE(kit.backend.has_value());
        EXPECT_EQ(kit.backend->resticURI(), backend.resticURI());
        // Compares folder, bucket and prefix, not whole backends, because the SFTP backend of the
        // test also holds key and known-hosts paths that a kit does not carry. A backend that is
        // not SFTP is taken to be S3, so a local one must not be passed in.
        if (const SFTPBackendConfig *sftp = backend.sftpConfig()) {
            ASSERT_NE(kit.backend->sftpConfig(), nullptr);
            EXPECT_EQ(kit.backend->sftpConfig()->remotePath, sftp->remotePath);
        } else {
            ASSERT_NE(kit.backend->s3Config(), nullptr);
            EXPECT_EQ(kit.backend->s3Config()->bucket, backend.s3Config()->bucket);
            EXPECT_EQ(kit.backend->s3Config()->prefix, backend.s3Config()->prefix);
        }

        QString commands = RecoveryKitPDFGenerator::commandLines(payload).join(QLatin1Char('\n'));
        if (s3Login) // the one value the user fills in
            commands.replace(QStringLiteral("<YOUR_S3_SECRET_ACCESS_KEY>"), s3Login->secretAccessKey);
        EXPECT_EQ(pasteIntoInteractiveShell(commands, shellEnvironment), 0) << m_shellOutput.toStdString();
        // The backup was made from an absolute path, and restic recreates that whole path below
        // the target. With a work folder /tmp/w the file is expected at
        // /tmp/w/home/Halvet-Restored/tmp/w/source/note.txt.
        EXPECT_EQ(ResticTestRepository::readFile(m_work.filePath(QStringLiteral("home/Halvet-Restored")) + m_source
                                                 + QStringLiteral("/note.txt")),
                  QByteArray("restored through the kit"))
            << commands.toStdString() << "\n"
            << m_shellOutput.toStdString();
    }

    QTemporaryDir m_work;
    QString m_source;
    // Mutable because the const helper that runs the shell stores its output here for the failure
    // messages.
    mutable QString m_shellOutput;
};

TEST_F(RecoveryKitRestoreCommandsTest, SFTPKitReachesTheRepository)
{
    test::SftpTestServer *server = test::SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::SftpTestServer::unavailableReason().toStdString());
    // The process ID and eight random hex digits keep this repository apart from others on the
    // shared server.
    const QString folder = server->repositoriesFolder() + QStringLiteral("/kit-%1-%2/")
                                                             .arg(QCoreApplication::applicationPid())
                                                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8))
                           + kAwkwardFolder;
    // The key and known-hosts paths serve the restic call that sets up the repository. The kit's
    // commands have to manage without them.
    const RepositoryBackend backend = RepositoryBackend::sftp(
        SFTPBackendConfig(server->host(), server->port(), server->user(), folder, SFTPAuthMethod::sshKey,
                          server->clientKeyPath(), server->knownHostsPath()));
    ASSERT_NO_THROW(makeRepository(backend, {}));

    // The kit names no key file: the user's ssh set-up provides it, here through an ssh on PATH.
    ResticTestRepository::writeFile(
        m_work.filePath(QStringLiteral("bin/ssh")),
        QStringLiteral("#!/bin/sh\nexec /usr/bin/ssh -i '%1' -o IdentitiesOnly=yes -o BatchMode=yes "
                       "-o UserKnownHostsFile='%2' -o StrictHostKeyChecking=yes \"$@\"\n")
            .arg(server->clientKeyPath(), server->knownHostsPath())
            .toUtf8());
    // Without the execute bit the search of PATH would pass over this script and find the system's
    // ssh, which knows neither key nor host. The script calls /usr/bin/ssh by its full path so as
    // not to find itself again, and batch mode makes a login problem fail at once where a prompt
    // would wait.
    QFile::setPermissions(m_work.filePath(QStringLiteral("bin/ssh")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    checkKit(backend, {});
}

TEST_F(RecoveryKitRestoreCommandsTest, S3KitReachesTheRepository)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const QString prefix = QStringLiteral("kit-") + QUuid::createUuid().toString(QUuid::Id128).left(8)
                           + QLatin1Char('/') + kAwkwardFolder;
    const RepositoryBackend backend = RepositoryBackend::s3(
        S3BackendConfig(StorageProviderPreset::rustFS, server->endpointURL(), QStringLiteral("us-east-1"),
                        server->bucket(), prefix, S3BucketLookupStyle::path, 5));
    // Here the credentials go in through the environment, since this restic call only prepares the
    // repository.
    ASSERT_NO_THROW(makeRepository(backend, {{QStringLiteral("AWS_ACCESS_KEY_ID"), server->accessKeyID()},
                                             {QStringLiteral("AWS_SECRET_ACCESS_KEY"), server->secretAccessKey()},
                                             {QStringLiteral("RESTIC_CACERT"), server->caCertificatePath()}}));
    // The shell receives just the certificate path. The access key and secret are absent from its
    // environment, so the restore works only if the kit's own commands set them.
    checkKit(backend, {{QStringLiteral("RESTIC_CACERT"), server->caCertificatePath()}},
             S3Login{server->accessKeyID(), server->secretAccessKey()});
}

} // namespace
} // namespace halvet
