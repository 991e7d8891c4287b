/*
 * Checks SSHHostKeyScanner::scanHostKeys from both sides: the first two tests need no server and
 * pass a program path that does not exist, the fixture's tests scan real ports. A blank host gives
 * an empty string, a failed launch or scan throws ResticEngineError, and a good scan returns key
 * lines.
 */
#include "Engine/ResticEngineError.h"
#include "Engine/SSHHostKeyScanner.h"
#include "Support/MissingTestTool.h"
#include "Support/SftpTestServer.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(SSHHostKeyScannerTest, EmptyHostStartsNothing)
{
    // A program that cannot start: reaching the runner would throw.
    const QString missing = QStringLiteral("/nonexistent/ssh-keyscan");
    // "[]" is not blank until its brackets are taken off, so the emptiness check has to come after
    // that step.
    for (const char *host : {"", "   ", " \n", "[]"})
        EXPECT_EQ(SSHHostKeyScanner::scanHostKeys(QString::fromUtf8(host), 22, ResticProcessRunner(), missing), QString()) << host;
}

// Also backs the test above: with a real host, this same missing path does throw.
TEST(SSHHostKeyScannerTest, MissingProgramFailsToLaunch)
{
    try {
        SSHHostKeyScanner::scanHostKeys(QStringLiteral("127.0.0.1"), 22, ResticProcessRunner(),
                                        QStringLiteral("/nonexistent/ssh-keyscan"));
        ADD_FAILURE() << "no error";
    } catch (const ResticEngineError &error) {
        EXPECT_EQ(error.kind(), ResticEngineError::Kind::processLaunchFailed);
    }
}

class SSHHostKeyScannerServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test bodies use the pointer unchecked, so a null server must end the test here.
        m_server = test::SftpTestServer::shared();
        if (!m_server)
            HALVET_SKIP_WITHOUT_TOOL(test::SftpTestServer::unavailableReason().toStdString());
    }

    test::SftpTestServer *m_server = nullptr;
};

TEST_F(SSHHostKeyScannerServerTest, ReturnsTheServersKeys)
{
    // The second form adds spaces and brackets around the same host, which must be stripped before
    // the scan.
    for (const QString &host : {m_server->host(), QStringLiteral(" [") + m_server->host() + QStringLiteral("] ")}) {
        const QString keys = SSHHostKeyScanner::scanHostKeys(host, m_server->port());
        EXPECT_TRUE(keys.contains(m_server->hostPublicKeyLine())) << keys.toStdString();
        EXPECT_FALSE(keys.endsWith(QLatin1Char('\n')));
    }
}

TEST_F(SSHHostKeyScannerServerTest, NoServerOnThePortFails)
{
    // ssh-keyscan ends with status 1 when it reaches no server.
    EXPECT_THROW(SSHHostKeyScanner::scanHostKeys(QStringLiteral("127.0.0.1"), 1), ResticEngineError);
}

} // namespace
} // namespace halvet
