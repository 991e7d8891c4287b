#include "Engine/ResticEngine.h"
#include "Engine/ResticEngineError.h"
#include "Engine/ResticProcessRunner.h"
#include "Support/EngineErrorCapture.h"
#include "Support/EngineTimeBound.h"
#include "Support/LogCapture.h"
#include "Support/MissingTestTool.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/S3TestServer.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TestPaths.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::engineErrorOf;
using test::EngineTimeBound;
using test::LogCapture;
using test::TestPaths;

const QString engineRules = QStringLiteral("halvet.engine.debug=true");

// The first captured line holding every one of the words, or an empty text.
QString lineWith(const QStringList &lines, const QStringList &words)
{
    for (const QString &line : lines) {
        if (std::all_of(words.cbegin(), words.cend(), [&line](const QString &word) { return line.contains(word); }))
            return line;
    }
    return QString();
}

// Every captured line, checked for each secret.
void expectNoSecretIn(const QStringList &lines, const QStringList &secrets)
{
    for (const QString &line : lines) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

// The engine's log of real restic commands: each start and end with the command and its exit
// code, the secrets of its environment and arguments nowhere.
class EngineLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(TestPaths::resticExecutable()).isExecutable())
            HALVET_SKIP_WITHOUT_TOOL("no restic at " + TestPaths::resticExecutable().toStdString());
        ASSERT_TRUE(m_folder.isValid());
    }

    QTemporaryDir m_folder;
    EngineTimeBound m_bound{std::chrono::seconds(120)};
};

TEST_F(EngineLogTest, CommandsAreToldWithoutTheSecretsOfTheirEnvironmentAndArguments)
{
    const QString password = QStringLiteral("correct-horse-9bV2");
    const QString wrongPassword = QStringLiteral("not-the-password-7Yx");
    const QString secretKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYzz");
    const QString secretTag = QStringLiteral("tag-secret-Qm4Z");
    // Not among the known secrets: the redactor's patterns catch an access key id.
    const QString accessKeyID = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    const QStringList secrets{password, wrongPassword, secretKey, secretTag};
    const QString repository = m_folder.filePath(QStringLiteral("repository"));
    const ResticProcessRunner runner;
    const ResticProcessRunner::Environment environment{{QStringLiteral("RESTIC_PASSWORD"), password},
                                                       {QStringLiteral("AWS_SECRET_ACCESS_KEY"), secretKey}};
    const auto restic = [&](const QStringList &arguments, const ResticProcessRunner::Environment &variables) {
        return runner.run(TestPaths::resticExecutable(), QStringList{QStringLiteral("-r"), repository} + arguments,
                          variables, repository, {0}, secrets, std::nullopt, m_bound.token());
    };

    {
        // Nothing is told unless the user turns the log on.
        LogCapture quiet(QStringLiteral("halvet."));
        restic({QStringLiteral("init")}, environment);
        if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
            EXPECT_TRUE(quiet.lines().isEmpty()) << quiet.lines().join(QLatin1Char('\n')).toStdString();
        }
    }

    LogCapture log(QStringLiteral("halvet."), engineRules);
    const QStringList listing{QStringLiteral("snapshots"), QStringLiteral("--json"), QStringLiteral("--tag"), secretTag,
                              QStringLiteral("--tag"), password, QStringLiteral("--tag"), accessKeyID};
    EXPECT_EQ(restic(listing, environment).stdout.trimmed(), QByteArray("[]"));
    ResticProcessRunner::Environment wrong = environment;
    wrong.insert(QStringLiteral("RESTIC_PASSWORD"), wrongPassword);
    EXPECT_EQ(engineErrorOf([&] { restic({QStringLiteral("snapshots"), QStringLiteral("--json")}, wrong); }).kind(),
              ResticEngineError::Kind::wrongPassword);

    const QStringList lines = log.lines();
    const QString started = lineWith(lines, {QStringLiteral("halvet.engine: started pid"),
                                             QStringLiteral("restic -r ") + repository + QStringLiteral(" snapshots --json --tag")});
    EXPECT_FALSE(started.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    // The variables by name, the secrets masked, the access key id by its pattern.
    EXPECT_TRUE(started.contains(QStringLiteral("[environment: AWS_SECRET_ACCESS_KEY, RESTIC_PASSWORD]")))
        << started.toStdString();
    EXPECT_EQ(started.count(QStringLiteral("--tag ••••••••")), 2) << started.toStdString();
    EXPECT_TRUE(started.contains(QStringLiteral("AKIA••••••••REDACTED"))) << started.toStdString();
    EXPECT_FALSE(lineWith(lines, {QStringLiteral("ended pid"), QStringLiteral("exit code 0"),
                                  QStringLiteral("snapshots --json --tag")})
                     .isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(lineWith(lines, {QStringLiteral("ended pid"), QStringLiteral("exit code 12")}).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    expectNoSecretIn(lines, secrets + QStringList{accessKeyID});
}

// The engine as the application drives it, against the S3 test server: the repository password
// in a password file, the S3 keys in the environment.
TEST_F(EngineLogTest, S3CommandsOfTheEngineKeepTheirSecretsOut)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment certificates("SSL_CERT_FILE", server->caCertificatePath());
    const test::PrivateRuntimeFolder runtime;

    EngineConnection connection;
    connection.backend = RepositoryBackend::s3(
        S3BackendConfig(StorageProviderPreset::customS3, server->endpointURL(), QString(), server->bucket(),
                        QStringLiteral("log-") + QUuid::createUuid().toString(QUuid::Id128).left(12),
                        S3BucketLookupStyle::path, 5));
    connection.secrets.repositoryPassword = QStringLiteral("s3-log-password-5Kq");
    connection.secrets.s3AccessKeyID = server->accessKeyID();
    connection.secrets.s3SecretAccessKey = server->secretAccessKey();
    connection.cacheDirectory = m_folder.filePath(QStringLiteral("cache"));
    EngineConnection wrongKey = connection;
    wrongKey.secrets.repositoryPassword = QStringLiteral("not-the-s3-password-3Hd");

    LogCapture log(QStringLiteral("halvet."), engineRules);
    ResticEngine engine(TestPaths::resticExecutable());
    engine.initRepository(connection, m_bound.token());
    EXPECT_TRUE(engine.listSnapshots(connection, m_bound.token()).isEmpty());
    EXPECT_EQ(engineErrorOf([&] { engine.listSnapshots(wrongKey, m_bound.token()); }).kind(),
              ResticEngineError::Kind::wrongPassword);

    const QStringList lines = log.lines();
    const QString started = lineWith(lines, {QStringLiteral("started pid"), QStringLiteral(" init")});
    EXPECT_FALSE(started.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(started.contains(QStringLiteral("AWS_SECRET_ACCESS_KEY"))) << started.toStdString();
    EXPECT_TRUE(started.contains(QStringLiteral("/halvet-pw-REDACTED --cache-dir"))) << started.toStdString();
    EXPECT_FALSE(lineWith(lines, {QStringLiteral("ended pid"), QStringLiteral("exit code 0"), QStringLiteral(" init")})
                     .isEmpty());
    EXPECT_FALSE(lineWith(lines, {QStringLiteral("ended pid"), QStringLiteral("exit code 12")}).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    expectNoSecretIn(lines, {connection.secrets.repositoryPassword, wrongKey.secrets.repositoryPassword,
                             server->secretAccessKey(), QStringLiteral("pw.key")});
}

} // namespace
} // namespace halvet
