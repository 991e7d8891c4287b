/*
 * Checks how SSHFailureReason turns a restic failure and the stderr that came with it into the one
 * message the user reads. The first test runs short messages through withReason and shows when
 * ssh's own words replace restic's, when only the "Fatal: " is cut, and when nothing changes. The
 * second feeds it ssh's host key warnings and hands the resulting message to asksForHostKeyProbe.
 * That second call gets only the text, so the wording that withReason produces is what it has to
 * recognize.
 */
#include "Engine/SSHFailureReason.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

// Shared by both tests as restic's message for a session that never started. It names no cause
// itself, so a cause in a result must come from the stderr given with it.
const QString sessionFailure = QStringLiteral(
    "Fatal: unable to open repository at sftp://u@h:22/r: unable to start the sftp session, error: error receiving "
    "version packet from server: server unexpectedly closed connection: unexpected EOF");

// A failed session start and a connection that broke mid-run say ssh's reason, ssh named once;
// one ssh said nothing about keeps restic's message without its "Fatal: "; other failures keep
// restic's message as it is.
TEST(SSHFailureReasonTest, OnlyAFailedSshConnectionGainsSshsReason)
{
    // restic puts "subprocess ssh: " before each line it passes on from ssh. This line goes on
    // with ssh's own "ssh: ", so the expected text keeps one of the two and also loses the line
    // break.
    const QString refused = QStringLiteral("subprocess ssh: ssh: connect to host h port 22: Connection refused\n");
    // What decides is the pair of message and stderr. "some other line" lacks the "subprocess ssh:
    // " prefix, so it counts as ssh saying nothing, and mid(7) drops exactly the seven characters
    // of "Fatal: ". The client_loop line has no "ssh: " of its own, yet the result starts with
    // one. The last case carries the refused line too, but a wrong password is no connection
    // failure, so its message stays whole, "Fatal: " included.
    const struct
    {
        const char *name;
        QString message;
        QString stderr;
        QString expected;
    } cases[] = {
        {"refused", sessionFailure, refused,
         QStringLiteral("ssh: connect to host h port 22: Connection refused")},
        {"ssh said nothing", sessionFailure, QStringLiteral("some other line\n"), sessionFailure.mid(7)},
        {"broken mid-run, ssh's line not passed on",
         QStringLiteral("Fatal: unable to save snapshot: ssh command exited: exit status 255"), QString(),
         QStringLiteral("unable to save snapshot: ssh command exited: exit status 255")},
        {"broken mid-run", QStringLiteral("Fatal: unable to save snapshot: ssh command exited: exit status 255"),
         QStringLiteral("subprocess ssh: client_loop: send disconnect: Broken pipe"),
         QStringLiteral("ssh: client_loop: send disconnect: Broken pipe")},
        {"another failure", QStringLiteral("Fatal: wrong password or no key found"), refused,
         QStringLiteral("Fatal: wrong password or no key found")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SSHFailureReason::withReason(c.message, c.stderr), c.expected);
    }
}

// A changed host key: the lead names the user's own file and line that holds the old key when
// the location relies on it, the pinned key when the location has a file of its own; both
// leads, and the one of a key not known, ask for a probe.
TEST(SSHFailureReasonTest, AChangedHostKeyNamesTheFileThatHoldsTheOldKey)
{
    const auto banner = [](const QString &file) {
        QString text;
        for (const QString &line : {
                 QStringLiteral("@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@"),
                 QStringLiteral("@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @"),
                 QStringLiteral("@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@"),
                 QStringLiteral("IT IS POSSIBLE THAT SOMEONE IS DOING SOMETHING NASTY!"),
                 QStringLiteral("The fingerprint for the ED25519 key sent by the remote host is"),
                 QStringLiteral("SHA256:tQ9IxvGmP9RkMf68Zpink9CjPj2SWz+18EMV9sZA6Zw."),
                 QStringLiteral("Add correct host key in ") + file + QStringLiteral(" to get rid of this message."),
                 QStringLiteral("Offending ED25519 key in ") + file + QStringLiteral(":3"),
                 QStringLiteral("  remove with:"),
                 QStringLiteral("  ssh-keygen -f \"") + file + QStringLiteral("\" -R \"[nas]:2222\""),
                 QStringLiteral("Host key for [nas]:2222 has changed and you have requested strict checking."),
                 QStringLiteral("Host key verification failed."),
             })
            text += QStringLiteral("subprocess ssh: ") + line + QLatin1Char('\n');
        return text;
    };
    // The part that is the same for every file. Of the banner it keeps the warning without its @
    // frame, the fingerprint and the closing lines, joined by single spaces. The rows of @, the
    // "SOMEONE IS DOING SOMETHING NASTY" line, the advice on adding a key and the ssh-keygen
    // command must not show up in it.
    const QString rest = QStringLiteral(", so the connection was refused; probe it again only if you know why the "
                                        "server's key changed. ssh: WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! The "
                                        "fingerprint for the ED25519 key sent by the remote host is "
                                        "SHA256:tQ9IxvGmP9RkMf68Zpink9CjPj2SWz+18EMV9sZA6Zw. Host key for [nas]:2222 has "
                                        "changed and you have requested strict checking. Host key verification failed.");
    // The path alone chooses the wording: the user's and the system's files are named with their
    // line, while a file in Halvet's own known_hosts folder becomes "the pinned key", with neither
    // path nor line.
    const struct
    {
        const char *name;
        QString file;
        QString oldKey;
    } cases[] = {
        {"the user's known_hosts", QStringLiteral("/home/ann/.ssh/known_hosts"),
         QStringLiteral("the key in /home/ann/.ssh/known_hosts (line 3)")},
        {"the system's", QStringLiteral("/etc/ssh/ssh_known_hosts"), QStringLiteral("the key in /etc/ssh/ssh_known_hosts (line 3)")},
        {"the location's own file", QStringLiteral("/home/ann/.config/Halvet/known_hosts/5b0e6c1a-9d2f-4c8e-a1b3-0f6d2e7c9a41"),
         QStringLiteral("the pinned key")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // restic's message is the same in each round, so a difference between the results can only
        // come from the file named in the banner.
        const QString message = SSHFailureReason::withReason(sessionFailure, banner(c.file));
        EXPECT_EQ(message, QStringLiteral("the server's host key has changed and no longer matches ") + c.oldKey + rest);
        EXPECT_TRUE(SSHFailureReason::asksForHostKeyProbe(message));
    }
    // No key is on record here, so there is no old key to name and the lead asks for a first probe
    // instead.
    const QString unknown = SSHFailureReason::withReason(
        sessionFailure, QStringLiteral("subprocess ssh: No ED25519 host key is known for [nas]:2222 and you have requested "
                                       "strict checking.\nsubprocess ssh: Host key verification failed.\n"));
    // Only the lead is fixed here; the ssh text that follows it may change without failing this
    // line.
    EXPECT_TRUE(unknown.startsWith(QStringLiteral("the server's host key is not known: probe it first. "))) << unknown.toStdString();
    EXPECT_TRUE(SSHFailureReason::asksForHostKeyProbe(unknown));
    // A failed session start alone is no reason to probe: this text holds neither of the host key
    // leads.
    EXPECT_FALSE(SSHFailureReason::asksForHostKeyProbe(sessionFailure));
}

} // namespace
} // namespace halvet
