/*
 * Runs restic against a live S3 test server and checks the server's lifetime. The first test
 * creates its own server, initializes and lists a repository through the process runner, then
 * checks that the port closes once the server is destroyed. The second uses the shared instance,
 * which must still be listening after repeated calls. Both skip when the server reports a reason
 * it is unavailable.
 */
#include "Engine/ResticProcessRunner.h"
#include "Support/S3TestServer.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

TEST(S3TestServerTest, ServesAResticRepositoryAndStopsCleanly)
{
    if (!S3TestServer::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(S3TestServer::unavailableReason().toStdString());
    // Holds the password file and restic's cache; declared before the server, so it outlives it
    // and is removed when the test ends.
    QTemporaryDir folder;
    const QString passwordFile = QDir(folder.path()).filePath("password");
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("s3-test-password");
    // Closing flushes the buffered password to disk before restic, a separate process, reads it.
    file.close();

    // Kept outside the inner block so the port number is still known after the server is gone.
    int port = 0;
    {
        S3TestServer server;
        port = server.port();
        ASSERT_TRUE(loopbackPortAcceptsConnections(port));
        const QString repository = server.repositoryURL("server-test");
        // Credentials and trust are passed explicitly: the runner drops inherited AWS_*/RESTIC_*.
        const ResticProcessRunner::Environment environment{
            {"AWS_ACCESS_KEY_ID", server.accessKeyID()},
            {"AWS_SECRET_ACCESS_KEY", server.secretAccessKey()},
            {"RESTIC_CACERT", server.caCertificatePath()},
            {"RESTIC_PASSWORD_FILE", passwordFile},
            {"RESTIC_CACHE_DIR", QDir(folder.path()).filePath("cache")},
        };
        const ResticProcessRunner runner;
        const auto init = runner.run(TestPaths::resticExecutable(), {"--repo", repository, "init", "--json"}, environment,
                                     repository, {0}, {}, 90.0);
        EXPECT_TRUE(init.stdout.contains("\"message_type\":\"initialized\"")) << init.stdout.toStdString();
        const auto snapshots = runner.run(TestPaths::resticExecutable(), {"--repo", repository, "snapshots", "--json"},
                                          environment, repository, {0}, {}, 90.0);
        // A newly initialized repository has no snapshots, so restic prints an empty JSON array;
        // trimming drops the trailing newline.
        EXPECT_EQ(snapshots.stdout.trimmed(), QByteArray("[]"));
    }
    // The server was destroyed at the closing brace above, so a refused connection shows its
    // destructor released the port.
    EXPECT_FALSE(loopbackPortAcceptsConnections(port));
}

TEST(S3TestServerTest, SharedServerIsStartedOnceForTheTestProgram)
{
    if (!S3TestServer::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(S3TestServer::unavailableReason().toStdString());
    S3TestServer *server = S3TestServer::shared();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(S3TestServer::shared(), server);
    EXPECT_TRUE(loopbackPortAcceptsConnections(server->port()));
}

} // namespace
} // namespace halvet::test
