#include "BackendFailureCause.h"

#include <QRegularExpression>

namespace halvet {

namespace {

// The S3 server's messages of a refused access key or signature, as restic prints them (it gives
// the message of the server's error, not its code).
bool refusesCredentials(const QString &error)
{
    static const QLatin1String phrases[] = {
        QLatin1String("The AWS Access Key Id you provided does not exist in our records"), // InvalidAccessKeyId
        QLatin1String("The request signature we calculated does not match the signature you provided"), // SignatureDoesNotMatch
        QLatin1String("Access Denied"), // AccessDenied
        QLatin1String("InvalidAccessKeyId"),
        QLatin1String("SignatureDoesNotMatch"),
    };
    for (const QLatin1String &phrase : phrases) {
        if (error.contains(phrase))
            return true;
    }
    return false;
}

bool saysBucketMissing(const QString &error)
{
    return error.contains(QLatin1String("The specified bucket does not exist")) || error.contains(QLatin1String("NoSuchBucket"));
}

// Causes of a request that met no answer, or whose connection broke, as Go and restic's backends
// word them.
bool saysUnanswered(const QString &innermost)
{
    static const QLatin1String phrases[] = {
        QLatin1String("timeout"),
        QLatin1String("deadline exceeded"),
        QLatin1String("connection reset"),
        QLatin1String("broken pipe"),
        QLatin1String("eof"),
        QLatin1String("connection lost"),
        QLatin1String("ssh command exited"),
        QLatin1String("connection closed"),
        QLatin1String("server misbehaving"),
        QLatin1String("temporary failure in name resolution"),
    };
    const QString lower = innermost.toLower();
    for (const QLatin1String &phrase : phrases) {
        if (lower.contains(phrase))
            return true;
    }
    return false;
}

bool closedByServer(const QString &error)
{
    return error.contains(QLatin1String("Connection closed by foreign host"), Qt::CaseInsensitive);
}

} // namespace

BackendFailureCause BackendFailureCause::read(const QString &error)
{
    // Go's network errors: "dial tcp 127.0.0.1:9000: connect: connection refused", "dial tcp:
    // lookup nas.example on 127.0.0.53:53: no such host", "dial tcp 10.0.0.2:9000: i/o timeout".
    static const QRegularExpression dial(QStringLiteral("dial tcp (\\S+): (?:connect: )?([^:]+)$"));
    static const QRegularExpression lookup(QStringLiteral("dial tcp: lookup (\\S+?)(?: on \\S+)?: no such host$"));
    static const QRegularExpression certificate(QStringLiteral("(?:tls: [^:]*: )?x509: .+$"));
    // An S3 answer without a body, as restic's S3 client words it: the status line.
    static const QRegularExpression serverStatus(QStringLiteral("^(5\\d\\d) ([A-Za-z][A-Za-z -]*)$"));

    const QString text = error.trimmed();
    BackendFailureCause cause;
    // The URL inside the chain ("https://host:port/…") has no colon followed by a space.
    const qsizetype last = text.lastIndexOf(QLatin1String(": "));
    cause.innermost = last < 0 ? text : text.sliced(last + 2).trimmed();
    if (cause.innermost.isEmpty())
        cause.innermost = text;
    cause.reason = cause.innermost;

    if (refusesCredentials(text)) {
        cause.kind = Kind::credentialsRefused;
    } else if (saysBucketMissing(text)) {
        cause.kind = Kind::bucketMissing;
    } else if (const QRegularExpressionMatch match = lookup.match(text); match.hasMatch()) {
        cause.kind = Kind::unreachable;
        cause.reason = QStringLiteral("no such host: ") + match.captured(1);
    } else if (const QRegularExpressionMatch match = certificate.match(text); match.hasMatch()) {
        cause.kind = Kind::unreachable;
        cause.reason = match.captured(0);
    } else if (const QRegularExpressionMatch match = dial.match(text); match.hasMatch()) {
        const QString address = match.captured(1);
        const QString what = match.captured(2).trimmed();
        if (what == QLatin1String("connection refused")) {
            cause.kind = Kind::unreachable;
            cause.reason = QStringLiteral("connection refused by ") + address;
        } else {
            const bool noWay = what == QLatin1String("no route to host") || what == QLatin1String("network is unreachable");
            cause.kind = noWay ? Kind::unreachable : Kind::unanswered;
            cause.reason = what + QStringLiteral(" connecting to ") + address;
        }
    } else if (const QRegularExpressionMatch match = serverStatus.match(cause.innermost); match.hasMatch()) {
        cause.kind = Kind::serverError;
        cause.reason = QStringLiteral("HTTP %1 (%2)").arg(match.captured(1), match.captured(2));
    } else if (closedByServer(text)) {
        // The server's own retry advice ("Connection closed by foreign host https://…/data/dd/dd17….
        // Retry again.") names one object of the repository; what it says is the closed connection.
        cause.kind = Kind::unanswered;
        cause.reason = QStringLiteral("the server closed the connection");
    } else if (saysUnanswered(cause.innermost)) {
        cause.kind = Kind::unanswered;
    }
    return cause;
}

} // namespace halvet
