#include "SSHFailureReason.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <utility>

namespace halvet {

namespace {

const QString kPrefix = QStringLiteral("subprocess ssh:");

// Lines of ssh's host-key warning that say what to do about a file of the user's, not what
// happened; the file here is Halvet's own.
bool isAdvice(const QString &line)
{
    static const QStringList starts{
        QStringLiteral("IT IS POSSIBLE THAT SOMEONE IS DOING SOMETHING NASTY"),
        QStringLiteral("Someone could be eavesdropping on you"),
        QStringLiteral("It is also possible that a host key has just been changed"),
        QStringLiteral("Please contact your system administrator"),
        QStringLiteral("Add correct host key in"),
        QStringLiteral("Offending "),
        QStringLiteral("remove with:"),
        QStringLiteral("ssh-keygen "),
    };
    return std::any_of(starts.cbegin(), starts.cend(), [&line](const QString &start) { return line.startsWith(start); });
}

const QString kUnknownKeyLead = QStringLiteral("the server's host key is not known: probe it first. ");
const QString kChangedKeyPhrase = QStringLiteral("the server's host key has changed and no longer matches ");

// The file and line of the old key in ssh's "Offending ED25519 key in /root/.ssh/known_hosts:3",
// when that file is one of ssh's own (the user's known_hosts, the system's), which a location
// without a pinned file of its own relies on.
std::optional<std::pair<QString, QString>> userFileOfOldKey(const QString &stderr)
{
    static const QRegularExpression offending(
        QStringLiteral("Offending \\S+ key in (\\S+):(\\d+)\\s*$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = offending.match(stderr);
    if (!match.hasMatch())
        return std::nullopt;
    const QString file = match.captured(1);
    const bool sshsOwn = file.endsWith(QStringLiteral("/.ssh/known_hosts")) || file.endsWith(QStringLiteral("/.ssh/known_hosts2"))
        || file.startsWith(QStringLiteral("/etc/ssh/"));
    if (!sshsOwn)
        return std::nullopt;
    return std::pair(file, match.captured(2));
}

// ssh's lines as one text, each without the "ssh: " that ssh puts before some of its own
// ("ssh: connect to host nas port 22: Connection refused"): the caller names ssh once.
QString saidOnce(const QStringList &lines)
{
    static const QLatin1String own("ssh: ");
    QStringList said;
    for (const QString &line : lines)
        said.append(line.startsWith(own) ? line.mid(own.size()) : line);
    return said.join(QLatin1Char(' '));
}

} // namespace

bool SSHFailureReason::isSSHFailure(const QString &resticMessage)
{
    // A session that did not start, and one whose ssh ended or whose connection broke mid-run
    // ("unable to save snapshot: ssh command exited: exit status 255").
    return resticMessage.contains(QLatin1String("unable to start the sftp session"))
        || resticMessage.contains(QLatin1String("server unexpectedly closed connection"))
        || resticMessage.contains(QLatin1String("ssh command exited"))
        || resticMessage.contains(QLatin1String("connection lost"));
}

QStringList SSHFailureReason::sshLines(const QString &stderr)
{
    QStringList lines;
    for (const QString &rawLine : stderr.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (!line.startsWith(kPrefix))
            continue;
        // The banner's frame: "@@@…" lines, and the "@" around its title.
        QString text = line.mid(kPrefix.size()).trimmed();
        while (text.startsWith(QLatin1Char('@')) || text.endsWith(QLatin1Char('@'))) {
            if (text.startsWith(QLatin1Char('@')))
                text.remove(0, 1);
            if (text.endsWith(QLatin1Char('@')))
                text.chop(1);
            text = text.trimmed();
        }
        if (!text.isEmpty() && !isAdvice(text))
            lines.append(text);
    }
    return lines;
}

QString SSHFailureReason::withReason(const QString &resticMessage, const QString &stderr)
{
    if (!isSSHFailure(resticMessage))
        return resticMessage;
    const QStringList lines = sshLines(stderr);
    if (lines.isEmpty()) {
        // ssh said nothing, or restic ended before it passed ssh's last line on: restic's own
        // words are the reason, without the "Fatal: " it puts before every message.
        static const QLatin1String fatal("Fatal: ");
        return resticMessage.startsWith(fatal) ? resticMessage.mid(fatal.size()) : resticMessage;
    }
    const QString said = saidOnce(lines);
    QString lead;
    if (said.contains(QLatin1String("REMOTE HOST IDENTIFICATION HAS CHANGED"))
        || said.contains(QLatin1String("has changed and you have requested strict checking"))) {
        const std::optional<std::pair<QString, QString>> userFile = userFileOfOldKey(stderr);
        const QString oldKey = userFile ? QStringLiteral("the key in ") + userFile->first + QStringLiteral(" (line ")
                + userFile->second + QLatin1Char(')')
                                        : QStringLiteral("the pinned key");
        lead = kChangedKeyPhrase + oldKey
            + QStringLiteral(", so the connection was refused; probe it again only if you know why the server's key "
                             "changed. ");
    } else if (said.contains(QLatin1String("host key is known for")) || said.contains(QLatin1String("Host key verification failed"))) {
        lead = kUnknownKeyLead;
    }
    // ssh's reason says what happened; restic's own message around it only that the session ended.
    return lead + QStringLiteral("ssh: ") + said;
}

QString SSHFailureReason::reason(const QString &stderr)
{
    const QStringList lines = sshLines(stderr);
    return lines.isEmpty() ? QString() : QStringLiteral("ssh: ") + saidOnce(lines);
}

bool SSHFailureReason::asksForHostKeyProbe(const QString &message)
{
    return message.contains(kUnknownKeyLead.trimmed()) || message.contains(kChangedKeyPhrase);
}

} // namespace halvet
