#include "ResticBackendNotice.h"

#include <QRegularExpression>

namespace halvet {

namespace {

// The S3 server's messages of a refused access key or signature, as restic prints them (it gives
// the message of the server's error, not its code).
bool refusesCredentials(const QString &reason)
{
    static const QLatin1String phrases[] = {
        QLatin1String("The AWS Access Key Id you provided does not exist in our records"), // InvalidAccessKeyId
        QLatin1String("The request signature we calculated does not match the signature you provided"), // SignatureDoesNotMatch
        QLatin1String("Access Denied"), // AccessDenied
        QLatin1String("InvalidAccessKeyId"),
        QLatin1String("SignatureDoesNotMatch"),
    };
    for (const QLatin1String &phrase : phrases) {
        if (reason.contains(phrase))
            return true;
    }
    return false;
}

} // namespace

std::optional<ResticBackendNotice> ResticBackendNotice::fromErrorLine(const QString &line)
{
    static const QRegularExpression retrying(QStringLiteral("^\\S.* returned error, retrying after [^:\\s]+: (.+)$"));
    static const QRegularExpression resumed(QStringLiteral("^\\S.* operation successful after \\d+ retries$"));
    const QString text = line.trimmed();
    if (const QRegularExpressionMatch match = retrying.match(text); match.hasMatch()) {
        // The error wraps its causes as "operation: cause: inner cause"; the innermost says what
        // happened. A URL inside it ("https://host:port/…") has no colon followed by a space.
        const QString error = match.captured(1).trimmed();
        const qsizetype last = error.lastIndexOf(QLatin1String(": "));
        QString reason = last < 0 ? error : error.sliced(last + 2).trimmed();
        if (reason.isEmpty())
            reason = error;
        if (refusesCredentials(error))
            return ResticBackendNotice{Kind::credentialsRefused, reason};
        return ResticBackendNotice{Kind::retrying, reason};
    }
    if (resumed.match(text).hasMatch())
        return ResticBackendNotice{Kind::resumed, {}};
    return std::nullopt;
}

} // namespace halvet
