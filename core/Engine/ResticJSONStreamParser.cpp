/*
 * Decodes restic's output in two ways: whole documents for version, init, snapshots and find, and
 * single lines for backup, restore and ls. A line is first read as a MessageEnvelope to learn its
 * kind, then decoded again as the record of that kind. Both ways go through readDocument(), which
 * tags large integers before Qt parses them, and then through ResticJSONObjectReader. A
 * ResticJSONReadError from there is caught here and leaves as a decodingFailed error with a
 * redacted piece of the input.
 */
#include "ResticJSONStreamParser.h"

#include "ResticEngineError.h"
#include "ResticFindSnapshotResult.h"
#include "LargeJSONIntegers.h"
#include "StrictUtf8.h"
#include "Security/SecretRedactor.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <algorithm>

namespace halvet {

namespace {

constexpr qsizetype payloadExcerptBytes = 300;

QString redacted(const QString &text, const QStringList &secrets = {})
{
    return SecretRedactor::redactPatterns(text, secrets);
}

// The UTF-8 text of the bytes trimmed; input that is not valid UTF-8 counts as empty.
QString trimmedText(const QByteArray &data)
{
    return decodeUtf8OrEmpty(data).trimmed();
}

} // namespace

QString ResticJSONStreamParser::MessageEnvelope::kind() const
{
    // A message_type that is present but empty still wins; struct_type is then not looked at.
    if (messageType)
        return *messageType;
    if (structType)
        return *structType;
    return QString();
}

ResticJSONStreamParser::MessageEnvelope ResticJSONStreamParser::MessageEnvelope::fromJson(const QJsonObject &object,
                                                                                          const QString &path)
{
    return ResticJSONObjectReader::readRecord<MessageEnvelope>(object, path);
}

ResticVersionInfo ResticJSONStreamParser::parseVersion(const QByteArray &data)
{
    return decode<ResticVersionInfo>(data, QStringLiteral("version"));
}

ResticInitResult ResticJSONStreamParser::parseInitResult(const QByteArray &data)
{
    const QString text = decodeUtf8OrEmpty(data);
    QString lastObject;
    bool found = false;
    for (const QString &piece : splitLines(text)) {
        const QString trimmed = piece.trimmed();
        // The object has to stand on one line. A later such line replaces an earlier one, and
        // lines that begin otherwise are skipped.
        if (trimmed.startsWith(QLatin1Char('{'))) {
            lastObject = trimmed;
            found = true;
        }
    }
    // Output that is not valid UTF-8 also ends here, since it was decoded to empty text.
    if (!found)
        throwDecodingFailed(QStringLiteral("init"), QStringLiteral("No JSON object in output: ") + redacted(text));
    return decode<ResticInitResult>(lastObject.toUtf8(), QStringLiteral("init"));
}

QList<ResticSnapshot> ResticJSONStreamParser::parseSnapshots(const QByteArray &data)
{
    const QString text = trimmedText(data);
    // "null" has to be caught here, as the list reader would reject it with an error.
    if (text.isEmpty() || text == QLatin1String("null"))
        return {};
    return decode<QList<ResticSnapshot>>(text.toUtf8(), QStringLiteral("snapshots"));
}

QList<ResticFindSnapshotResult> ResticJSONStreamParser::parseFindResults(const QByteArray &data)
{
    const QString text = trimmedText(data);
    if (text.isEmpty() || text == QLatin1String("null") || text == QLatin1String("[]"))
        return {};
    return decode<QList<ResticFindSnapshotResult>>(text.toUtf8(), QStringLiteral("find"));
}

QList<ResticNode> ResticJSONStreamParser::parseFindMatches(const QByteArray &data)
{
    QList<ResticNode> matches;
    // Hits and snapshot are dropped, so a file matched in two snapshots appears twice with nothing
    // to tell the two apart.
    for (const ResticFindSnapshotResult &result : parseFindResults(data))
        matches.append(result.matches);
    return matches;
}

BackupProgressEvent ResticJSONStreamParser::parseBackupEvent(const QString &line, const QStringList &secrets)
{
    // Both envelope keys are optional, so any JSON object gets past this step; a line that is not
    // a JSON object throws instead of becoming an unknown event.
    const QString kind = decodeLineEnvelope(line, QStringLiteral("backup envelope"), secrets).kind();
    const QByteArray bytes = line.toUtf8();
    if (kind == QLatin1String("status"))
        return BackupProgressEvent::status(decode<BackupStatusEvent>(bytes, QStringLiteral("backup status"), secrets));
    if (kind == QLatin1String("summary"))
        return BackupProgressEvent::summary(decode<BackupSummaryEvent>(bytes, QStringLiteral("backup summary"), secrets));
    if (kind == QLatin1String("verbose_status"))
        return BackupProgressEvent::verboseStatus(
            decode<BackupVerboseStatusEvent>(bytes, QStringLiteral("backup verbose_status"), secrets));
    if (kind == QLatin1String("error"))
        return BackupProgressEvent::error(decode<ResticStreamErrorEvent>(bytes, QStringLiteral("backup error"), secrets));
    // An object with neither envelope key also ends here, with an empty kind.
    return BackupProgressEvent::unknown(redacted(kind, secrets), redacted(line, secrets));
}

RestoreProgressEvent ResticJSONStreamParser::parseRestoreEvent(const QString &line, const QStringList &secrets)
{
    const QString kind = decodeLineEnvelope(line, QStringLiteral("restore envelope"), secrets).kind();
    const QByteArray bytes = line.toUtf8();
    if (kind == QLatin1String("status"))
        return RestoreProgressEvent::status(decode<RestoreStatusEvent>(bytes, QStringLiteral("restore status"), secrets));
    if (kind == QLatin1String("summary"))
        return RestoreProgressEvent::summary(decode<RestoreSummaryEvent>(bytes, QStringLiteral("restore summary"), secrets));
    if (kind == QLatin1String("error"))
        return RestoreProgressEvent::error(decode<ResticStreamErrorEvent>(bytes, QStringLiteral("restore error"), secrets));
    // "verbose_status" has no case of its own for a restore and becomes an unknown event.
    return RestoreProgressEvent::unknown(redacted(kind, secrets), redacted(line, secrets));
}

std::optional<ResticNode> ResticJSONStreamParser::parseListNode(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    const auto envelope = decode<MessageEnvelope>(bytes, QStringLiteral("ls envelope"));
    // Other kinds return before the full decode, so their lines need not have a node's fields.
    if (envelope.kind() != QLatin1String("node"))
        return std::nullopt;
    return decode<ResticNode>(bytes, QStringLiteral("ls node"));
}

QString ResticJSONStreamParser::payloadExcerpt(const QByteArray &data, const QStringList &secrets)
{
    std::optional<QString> text = decodeStrictUtf8(data.left(payloadExcerptBytes));
    if (!text)
        return QStringLiteral("<binary>");
    // A secret that the cut splits would otherwise show its beginning: it is masked as a whole.
    if (data.size() > payloadExcerptBytes) {
        // The excerpt decoded as valid UTF-8, so it is the beginning of this text and a position
        // in one is the same position in the other.
        const QString whole = QString::fromUtf8(data);
        for (const QString &secret : secrets) {
            // Tries the longest cut-off beginning first. With secret "hunter2" and an ASCII
            // excerpt of 300 characters ending in "hun", kept runs from 6 down to 3, where at is
            // 297 and the tail matches. A secret that fits whole is left to redacted(), and an
            // empty one never enters the loop.
            for (qsizetype kept = std::min(secret.size() - 1, text->size()); kept > 0; --kept) {
                const qsizetype at = text->size() - kept;
                // The second test looks past the cut, so a tail that merely resembles the start of
                // a secret stays as it is.
                if (QStringView(*text).sliced(at) == QStringView(secret).first(kept)
                    && QStringView(whole).sliced(at).startsWith(secret)) {
                    // The excerpt now ends in the mask and its length may have changed, so the
                    // search for this secret has to stop.
                    text->replace(at, kept, SecretRedactor::mask());
                    break;
                }
            }
        }
    }
    return redacted(*text, secrets);
}

QStringList ResticJSONStreamParser::splitLines(const QString &text)
{
    // CR LF cuts twice, and SkipEmptyParts drops the empty piece between them along with blank
    // lines.
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\x{0B}\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(lineBreak, Qt::SkipEmptyParts);
}

QJsonValue ResticJSONStreamParser::readDocument(const QByteArray &data)
{
    QJsonParseError error{};
    // Tagging has to come before parsing: Qt would keep an integer above the qint64 range as a
    // double and lose its last digits. The error offset therefore counts in the tagged bytes.
    const QJsonDocument document = QJsonDocument::fromJson(LargeJSONIntegers::tag(data), &error);
    if (error.error != QJsonParseError::NoError)
        throw ResticJSONReadError(QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    // Anything else becomes a null value, which the reader then reports as not being the object or
    // list it expected.
    return QJsonValue();
}

ResticJSONStreamParser::MessageEnvelope ResticJSONStreamParser::decodeLineEnvelope(const QString &line,
                                                                                   const QString &context,
                                                                                   const QStringList &secrets)
{
    try {
        MessageEnvelope envelope;
        ResticJSONObjectReader::read(readDocument(line.toUtf8()), envelope, QString());
        return envelope;
    } catch (const ResticJSONReadError &error) {
        // Unlike decode(), this puts the whole redacted line in the detail, not an excerpt of it.
        throwDecodingFailed(context, error.description() + QStringLiteral(" | line: ") + redacted(line, secrets));
    }
}

void ResticJSONStreamParser::throwDecodingFailed(const QString &context, const QString &detail)
{
    throw ResticEngineError::decodingFailed(context, detail);
}

} // namespace halvet
