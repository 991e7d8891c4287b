#include "ResticFailureClassification.h"

#include "ResticJSONStreamParser.h"

#include "BackendFailureCause.h"
#include "ResticBackendNotice.h"
#include "ResticExitErrorPayload.h"
#include "ResticJSONReadError.h"
#include "SSHFailureReason.h"
#include "Security/SecretRedactor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>
#include <csignal>

namespace halvet {

namespace {

// The exit-error record of one line of output, when the line is one with a non-empty message.
std::optional<ResticExitErrorPayload> exitErrorRecord(const QString &line)
{
    if (!line.startsWith(QLatin1Char('{')))
        return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    try {
        ResticExitErrorPayload record = ResticExitErrorPayload::fromJson(document.object());
        if (!record.message || record.message->isEmpty())
            return std::nullopt;
        return record;
    } catch (const ResticJSONReadError &) {
        return std::nullopt;
    }
}

// The bucket of restic's S3 address ("s3:https://host:9000/bucket/prefix"): restic takes the first
// part of the address's path as the bucket.
QString bucketOf(const QString &address)
{
    static const QRegularExpression s3(QStringLiteral("^s3:[a-z]+://[^/]+/([^/]+)"));
    const QRegularExpressionMatch match = s3.match(address);
    return match.hasMatch() ? QUrl::fromPercentEncoding(match.captured(1).toUtf8()) : QString();
}

// A repository that restic reaches through a server, not a folder of this computer.
bool isRemote(const QString &address)
{
    static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9]*:"));
    return scheme.match(address).hasMatch();
}

// The failure of restic's "unable to open config file: <cause>": the cause decides. A server that
// refused the credentials, a bucket that is not there, a server of a remote repository that could
// not be reached or did not answer; any other cause (a permission refused) is restic's own
// message, and a cancelled request none of them.
std::optional<ResticEngineError> configFileFailure(const QString &message, const QString &address)
{
    static const QLatin1String lead("unable to open config file: ");
    const qsizetype start = message.indexOf(lead);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + lead.size();
    const qsizetype end = message.indexOf(QLatin1Char('\n'), from);
    const QString text = message.sliced(from, (end < 0 ? message.size() : end) - from).trimmed();
    if (text.isEmpty() || text.contains(QLatin1String("context canceled")))
        return std::nullopt;
    const BackendFailureCause cause = BackendFailureCause::read(text);
    switch (cause.kind) {
    case BackendFailureCause::Kind::credentialsRefused:
        return ResticEngineError::credentialsRefused(cause.innermost);
    case BackendFailureCause::Kind::bucketMissing:
        if (const QString bucket = bucketOf(address); !bucket.isEmpty())
            return ResticEngineError::bucketNotFound(address, bucket);
        break;
    case BackendFailureCause::Kind::unreachable:
    case BackendFailureCause::Kind::unanswered:
        if (isRemote(address))
            return ResticEngineError::serverUnreachable(address, cause.reason);
        break;
    case BackendFailureCause::Kind::serverError:
    case BackendFailureCause::Kind::other:
        break;
    }
    return std::nullopt;
}

// Whether restic's output tells that its storage backend failed during the run: the connection
// was lost, ssh ended, requests went unanswered or timed out, or restic's circuit breaker gave up
// on a file after its retries. Then nothing restic concluded about the repository's contents
// (an index it could not load, "repository contains errors") can be trusted. The reason for the
// user: ssh's own when it gave one, else the cause of the last request restic retried, else
// restic's words. None when the output tells no such thing; a retried request that went through
// afterwards is no failure, nor is an error restic reports about one of the files it reads.
std::optional<QString> lostConnectionReason(const QString &output, const QStringList &lines)
{
    static const QLatin1String phrases[] = {
        QLatin1String("connection lost"),
        QLatin1String("circuit breaker open"),
        QLatin1String("ssh command exited"),
        QLatin1String("server unexpectedly closed connection"),
        QLatin1String("use of closed network connection"),
        QLatin1String("context deadline exceeded"),
        QLatin1String("stuck request"),
        QLatin1String("i/o timeout"),
    };
    std::optional<QString> said;
    std::optional<QString> retried;
    for (const QString &piece : lines) {
        QString line = piece.trimmed();
        if (line.startsWith(QLatin1Char('{'))) {
            // Of restic's records only its final message speaks of the run; the others name files.
            const std::optional<ResticExitErrorPayload> record = exitErrorRecord(line);
            if (!record)
                continue;
            line = *record->message;
        }
        if (const std::optional<ResticBackendNotice> notice = ResticBackendNotice::fromErrorLine(line)) {
            if (notice->kind == ResticBackendNotice::Kind::resumed) {
                retried.reset();
                continue;
            }
            const BackendFailureCause cause = BackendFailureCause::read(line);
            if (cause.kind == BackendFailureCause::Kind::unreachable || cause.kind == BackendFailureCause::Kind::unanswered)
                retried = cause.reason;
            continue;
        }
        const QString lower = line.toLower();
        for (const QLatin1String &phrase : phrases) {
            if (!said && lower.contains(phrase))
                said = phrase;
        }
    }
    if (!said && !retried)
        return std::nullopt;
    if (const QString ssh = SSHFailureReason::reason(output); !ssh.isEmpty())
        return ssh;
    return retried ? *retried : *said;
}

} // namespace

ResticEngineError ResticFailureClassification::classifyFailure(qint32 exitCode,
                                                               const QString &stderr,
                                                               const QString &stdout,
                                                               const std::optional<QString> &repositoryPath,
                                                               const QStringList &secretsToRedact)
{
    QStringList parts;
    for (const QString &part : {stderr.trimmed(), stdout.trimmed()}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    const QString outputText = SecretRedactor::redactPatterns(parts.join(QLatin1Char('\n')), secretsToRedact);

    QString message = outputText;
    // restic's own message: its exit-error record, or without one (a command without "--json")
    // its "Fatal: " line.
    std::optional<QString> resticMessage;
    qint64 code = exitCode;

    const QStringList pieces = ResticJSONStreamParser::splitLines(outputText);
    for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece) {
        if (const auto record = exitErrorRecord(piece->trimmed())) {
            resticMessage = SecretRedactor::redactPatterns(*record->message, secretsToRedact);
            // ssh's reason for a failed SFTP connection stands only in the text lines before it.
            message = SSHFailureReason::withReason(*resticMessage, outputText);
            code = record->code.value_or(exitCode);
            break;
        }
    }
    if (!resticMessage) {
        for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece) {
            if (piece->trimmed().startsWith(QLatin1String("Fatal: "))) {
                resticMessage = piece->trimmed();
                break;
            }
        }
    }

    const QString lower = message.toLower();
    const auto mentions = [&lower](const char *phrase) { return lower.contains(QLatin1String(phrase)); };
    const QString address = repositoryPath.value_or(QString());

    // restic told to stop by a signal from outside cancels what it was doing: whatever it says
    // then ("no key found", "unable to create lock in backend: context canceled") is no answer
    // of the repository's.
    if (outputText.contains(QLatin1String("signal terminated received")))
        return ResticEngineError::stoppedBySignal(QStringLiteral("restic"), SIGTERM);
    if (outputText.contains(QLatin1String("signal interrupt received")))
        return ResticEngineError::stoppedBySignal(QStringLiteral("restic"), SIGINT);
    if (code == 12 || mentions("wrong password") || mentions("no key found"))
        return ResticEngineError::wrongPassword();
    // A lock restic could not make for want of permission is no lock of another program: this
    // user may not write there, and no wait or unlock changes that.
    if (mentions("unable to create lock") && mentions("permission denied"))
        return ResticEngineError::repositoryNotWritable(address, message);
    if (resticMessage && resticMessage->contains(QLatin1String("no space left on device"), Qt::CaseInsensitive))
        return ResticEngineError::storageFull(address, *resticMessage);
    if (code == 11 || mentions("repository is already locked") || mentions("unable to create lock"))
        return ResticEngineError::repositoryLocked(address, message);
    if (mentions("already initialized") || mentions("config file already exists"))
        return ResticEngineError::repositoryAlreadyInitialized(address);
    // restic asks "Is there a repository at the following location?" whenever it could not read
    // the repository's config file; only its own not-found answer says that none is there.
    if (code == 10 || mentions("repository does not exist"))
        return ResticEngineError::repositoryNotFound(address);
    if (resticMessage && SSHFailureReason::isSSHFailure(*resticMessage))
        return ResticEngineError::connectionFailed(SSHFailureReason::withReason(*resticMessage, outputText));
    if (const std::optional<ResticEngineError> unreadable = configFileFailure(message, address))
        return *unreadable;
    // A command whose connection broke says so, whatever restic made of what it could not read.
    if (const std::optional<QString> lost = lostConnectionReason(outputText, pieces))
        return ResticEngineError::connectionFailed(*lost);
    return ResticEngineError::commandFailed(exitCode, message.isEmpty() ? QStringLiteral("Unknown error") : message);
}

} // namespace halvet
