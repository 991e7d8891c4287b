#include "Engine/SSHFailureReason.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

const QString sessionFailure = QStringLiteral(
    "Fatal: unable to open repository at sftp://u@h:22/r: unable to start the sftp session, error: error receiving "
    "version packet from server: server unexpectedly closed connection: unexpected EOF");

// A failed session start and a connection that broke mid-run gain ssh's lines; other failures,
// and one ssh said nothing about, keep restic's message as it is.
TEST(SSHFailureReasonTest, OnlyAFailedSshConnectionGainsSshsReason)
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
        {"broken mid-run", QStringLiteral("Fatal: unable to save snapshot: ssh command exited: exit status 255"),
         QStringLiteral("subprocess ssh: client_loop: send disconnect: Broken pipe"),
         QStringLiteral("ssh: client_loop: send disconnect: Broken pipe (Fatal: unable to save snapshot: ssh command exited: "
                        "exit status 255)")},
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
