#include "Engine/SSHFailureReason.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

const QString sessionFailure = QStringLiteral(
    "Fatal: unable to open repository at sftp://u@h:22/r: unable to start the sftp session, error: error receiving "
    "version packet from server: server unexpectedly closed connection: unexpected EOF");

// Only a failed session start gains ssh's lines; other failures, and one ssh said nothing about,
// keep restic's message as it is.
TEST(SSHFailureReasonTest, OnlyAFailedSessionStartGainsSshsReason)
{
    const QString refused = QStringLiteral("subprocess ssh: ssh: connect to host h port 22: Connection refused\n");
    const struct
    {
        const char *name;
        QString message;
        QString stderr;
        QString expected;
    } cases[] = {
        {"refused", sessionFailure, refused,
         QStringLiteral("ssh: ssh: connect to host h port 22: Connection refused (") + sessionFailure + QLatin1Char(')')},
        {"ssh said nothing", sessionFailure, QStringLiteral("some other line\n"), sessionFailure},
        {"another failure", QStringLiteral("Fatal: wrong password or no key found"), refused,
         QStringLiteral("Fatal: wrong password or no key found")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SSHFailureReason::withReason(c.message, c.stderr), c.expected);
    }
}

} // namespace
} // namespace halvet
