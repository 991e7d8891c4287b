#pragma once

#include <QString>
#include <QStringList>

namespace halvet {

// Why ssh could not open restic's SFTP session, or why it ended during a run. restic ends such a
// run with one text for every cause ("unable to start the sftp session … unexpected EOF", "ssh
// command exited: exit status 255"); ssh's own reason stands on the lines before it on standard
// error, each prefixed "subprocess ssh: ". This puts that reason into the message the user sees.
class SSHFailureReason
{
public:
    SSHFailureReason() = delete;

    // ssh's lines on restic's standard error, without their prefix, without the frame of its
    // warning banner and without its advice on editing known-hosts files; empty when ssh said
    // nothing.
    static QStringList sshLines(const QString &stderr);
    // Whether restic's message tells of an SSH connection that did not open or that broke.
    static bool isSSHFailure(const QString &resticMessage);
    // The message of a failed SSH connection with ssh's reason in front of it: for a host
    // key that is not known "the server's host key is not known: probe it first", for one that
    // no longer matches the known one a warning of its own (naming the file and line of the old
    // key when it is one of the user's own ssh files, not a file the location pinned), then
    // "ssh: " and ssh's lines (restic's message only repeats that the session ended). Any other
    // message, and one ssh gave no reason for, comes back unchanged.
    static QString withReason(const QString &resticMessage, const QString &stderr);
    // "ssh: " and ssh's lines, each named once; empty when ssh said nothing.
    static QString reason(const QString &stderr);
    // Whether the message is one of a host key that is not known or has changed: a probe of the
    // server's key, in the location's sheet, is the way on.
    static bool asksForHostKeyProbe(const QString &message);
};

} // namespace halvet
