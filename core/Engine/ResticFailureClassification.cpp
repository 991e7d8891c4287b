#include "ResticFailureClassification.h"

#include "ResticJSONStreamParser.h"

#include "ResticExitErrorPayload.h"
#include "ResticJSONReadError.h"
#include "SSHFailureReason.h"
#include "Security/SecretRedactor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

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
    qint64 code = exitCode;

    const QStringList pieces = ResticJSONStreamParser::splitLines(outputText);
    for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece) {
        if (const auto record = exitErrorRecord(piece->trimmed())) {
            // ssh's reason for a failed SFTP session stands only in the text lines before it.
            message = SSHFailureReason::withReason(SecretRedactor::redactPatterns(*record->message, secretsToRedact),
                                                   outputText);
            code = record->code.value_or(exitCode);
            break;
        }
    }

    const QString lower = message.toLower();
    const auto mentions = [&lower](const char *phrase) { return lower.contains(QLatin1String(phrase)); };
    const QString address = repositoryPath.value_or(QString());

    if (code == 12 || mentions("wrong password") || mentions("no key found"))
        return ResticEngineError::wrongPassword();
    if (code == 11 || mentions("repository is already locked") || mentions("unable to create lock"))
        return ResticEngineError::repositoryLocked(address, message);
    if (mentions("already initialized") || mentions("config file already exists"))
        return ResticEngineError::repositoryAlreadyInitialized(address);
    if (code == 10 || mentions("is there a repository at the following location") || mentions("repository does not exist"))
        return ResticEngineError::repositoryNotFound(address);
    return ResticEngineError::commandFailed(exitCode, message.isEmpty() ? QStringLiteral("Unknown error") : message);
}

} // namespace halvet
