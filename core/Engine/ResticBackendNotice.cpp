/*
 * Reads one line of restic's error output against two patterns, a retry and a recovery. For a
 * retry, BackendFailureCause sorts the error text, and its kind decides the notice's kind and
 * which text fields are filled. Other lines give no notice.
 */
#include "ResticBackendNotice.h"

#include "BackendFailureCause.h"

#include <QRegularExpression>

namespace halvet {

std::optional<ResticBackendNotice> ResticBackendNotice::fromErrorLine(const QString &line)
{
    // The pause ends at the first colon after it, so in "retrying after 1.08s: client.PutObject:
    // Put ..." the capture starts at "client.PutObject" and keeps the later colons.
    static const QRegularExpression retrying(QStringLiteral("^\\S.* returned error, retrying after [^:\\s]+: (.+)$"));
    static const QRegularExpression resumed(QStringLiteral("^\\S.* operation successful after \\d+ retries$"));
    const QString text = line.trimmed();
    if (const QRegularExpressionMatch match = retrying.match(text); match.hasMatch()) {
        const BackendFailureCause cause = BackendFailureCause::read(match.captured(1));
        const bool beforeWork = text.contains(QLatin1String("(<config/>"));
        switch (cause.kind) {
        case BackendFailureCause::Kind::credentialsRefused:
            // These initialisers go by field order: kind, reason, definiteAnswer, beforeWork,
            // serverAnswer. A field added or moved in the struct shifts them.
            return ResticBackendNotice{Kind::credentialsRefused, cause.innermost, {}, beforeWork};
        case BackendFailureCause::Kind::bucketMissing:
            return ResticBackendNotice{Kind::bucketMissing, cause.innermost, {}, beforeWork};
        case BackendFailureCause::Kind::unreachable:
            return ResticBackendNotice{Kind::retrying, cause.innermost, cause.reason, beforeWork};
        case BackendFailureCause::Kind::unanswered:
            // With no answer from the server, the reason is the user-facing cause and
            // definiteAnswer stays empty, unlike the unreachable case above.
            return ResticBackendNotice{Kind::retrying, cause.reason, {}, beforeWork};
        case BackendFailureCause::Kind::serverError:
            return ResticBackendNotice{Kind::retrying, cause.reason, {}, beforeWork, cause.reason};
        case BackendFailureCause::Kind::other:
            break;
        }
        // A cause that fits no known kind is passed on as the server's own answer, so its
        // innermost text fills both reason and serverAnswer.
        return ResticBackendNotice{Kind::retrying, cause.innermost, {}, beforeWork, cause.innermost};
    }
    if (resumed.match(text).hasMatch())
        return ResticBackendNotice{Kind::resumed, {}, {}, false, {}};
    return std::nullopt;
}

} // namespace halvet
