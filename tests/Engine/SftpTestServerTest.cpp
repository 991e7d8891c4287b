/*
 * Checks the SFTP test server that other tests lean on, by letting the real restic use it. One
 * server is started, used with a key login and a password login, then destroyed, after which its
 * port must be closed. The second test covers the shared instance, which has to be the same object
 * at each call.
 */
#include "Engine/ResticProcessRunner.h"
#include "Support/SftpTestServer.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

// ASSERT_TRUE returns from this helper only, so a failed open is reported but the calling test
// goes on.
void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    file.setPermissions(permissions);
}

TEST(SftpTestServerTest, ServesResticWithKeyAndPasswordLoginAndStopsCleanly)
{
    if (!SftpTestServer::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    QTemporaryDir folder;
    const QDir scratch(folder.path());
    // This password encrypts the repositories; it is not the login password, which comes from the
    // server.
    writeFile(scratch.filePath("password"), "sftp-test-password", QFile::ReadOwner | QFile::WriteOwner);
    // ssh runs this script and reads the password from its output. The script takes it from the
    // environment, so the password itself is never written into the file, and it needs the owner's
    // execute bit to run.
    writeFile(scratch.filePath("askpass.sh"), "#!/bin/sh\nprintf '%s\\n' \"$HALVET_TEST_SFTP_PASSWORD\"\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Declared outside the block because it is read again after the server is gone.
    int port = 0;
    {
        SftpTestServer server;
        port = server.port();
        ASSERT_TRUE(loopbackPortAcceptsConnections(port));
        const ResticProcessRunner::Environment common{
            {"RESTIC_PASSWORD_FILE", scratch.filePath("password")},
            {"RESTIC_CACHE_DIR", scratch.filePath("cache")},
        };
        ResticProcessRunner::Environment withPassword = common;
        withPassword.insert("SSH_ASKPASS", scratch.filePath("askpass.sh"));
        // Makes ssh ask the script even when a terminal is there or no display is set; otherwise
        // it could wait for input.
        withPassword.insert("SSH_ASKPASS_REQUIRE", "force");
        withPassword.insert("HALVET_TEST_SFTP_PASSWORD", server.password());
        const struct
        {
            const char *login;
            QString repository;
            QString sshArgs;
            ResticProcessRunner::Environment environment;
        } logins[] = {
            {"key", server.repositoryURL("by-key"), server.keyLoginArgs(), common},
            {"password", server.repositoryURL("by-password"), server.passwordLoginArgs(), withPassword},
        };
        const ResticProcessRunner runner;
        for (const auto &login : logins) {
            const QStringList prefix{"--repo", login.repository, "-o", "sftp.args=" + login.sshArgs};
            const auto init = runner.run(TestPaths::resticExecutable(), prefix + QStringList{"init", "--json"}, login.environment,
                                         login.repository, {0}, {server.password()}, 90.0);
            EXPECT_TRUE(init.stdout.contains("\"message_type\":\"initialized\"")) << login.login;
            // A second run has to log in again and open what init wrote; a new repository lists no
            // snapshots, hence "[]".
            const auto snapshots = runner.run(TestPaths::resticExecutable(), prefix + QStringList{"snapshots", "--json"},
                                              login.environment, login.repository, {0}, {server.password()}, 90.0);
            EXPECT_EQ(snapshots.stdout.trimmed(), QByteArray("[]")) << login.login;
        }
        // Seeing the file on disk shows that the repository landed in the server's own folder.
        EXPECT_TRUE(QFile::exists(QDir(server.repositoriesFolder()).filePath("by-password/config")));
    }
    // The block's end has destroyed the server, so a port that still answers means it was not
    // stopped.
    EXPECT_FALSE(loopbackPortAcceptsConnections(port));
}

TEST(SftpTestServerTest, SharedServerIsStartedOnceForTheTestProgram)
{
    if (!SftpTestServer::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    SftpTestServer *server = SftpTestServer::shared();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(SftpTestServer::shared(), server);
    EXPECT_TRUE(loopbackPortAcceptsConnections(server->port()));
}

} // namespace
} // namespace halvet::test
