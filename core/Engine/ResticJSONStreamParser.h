#pragma once

#include "BackupProgressEvent.h"
#include "ResticFindSnapshotResult.h"
#include "ResticInitResult.h"
#include "ResticJSONObjectReader.h"
#include "ResticNode.h"
#include "ResticSnapshot.h"
#include "ResticVersionInfo.h"
#include "RestoreProgressEvent.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// Turns restic's JSON output (whole documents or single lines) into the engine's records and
// events. Every failure is a ResticEngineError::decodingFailed whose context names what was
// being read; payload excerpts in its detail are redacted, with the connection's secrets where
// the caller gives them. Keeps no state.
class ResticJSONStreamParser
{
public:
    // The part of every restic JSON line that tells its kind.
    struct MessageEnvelope
    {
        std::optional<QString> messageType;
        std::optional<QString> structType;

        // messageType, else structType, else the empty text.
        QString kind() const;

        static MessageEnvelope fromJson(const QJsonObject &object, const QString &path = {});

        template <typename Record, typename Visitor>
        static void visitFields(Record &record, Visitor &visitor)
        {
            visitor.field("message_type", record.messageType);
            visitor.field("struct_type", record.structType);
        }

        bool operator==(const MessageEnvelope &) const = default;
    };

    // The whole standard output of "version --json".
    static ResticVersionInfo parseVersion(const QByteArray &data);
    // The whole standard output of "init --json": the last line that begins with "{".
    static ResticInitResult parseInitResult(const QByteArray &data);
    // The whole standard output of "snapshots --json", in restic's order; empty or "null" gives none.
    static QList<ResticSnapshot> parseSnapshots(const QByteArray &data);
    // The whole standard output of "find --json": one result per snapshot with matches, in order.
    static QList<ResticFindSnapshotResult> parseFindResults(const QByteArray &data);
    // The whole standard output of "find --json": the matches of every result, in order.
    static QList<ResticNode> parseFindMatches(const QByteArray &data);
    // One line of "backup --json" output; a kind it does not know becomes an unknown event, whose
    // kind and line are redacted with `secrets` (and so is the excerpt of a decoding error).
    static BackupProgressEvent parseBackupEvent(const QString &line, const QStringList &secrets = {});
    // One line of "restore --json" output, as parseBackupEvent() reads a backup's.
    static RestoreProgressEvent parseRestoreEvent(const QString &line, const QStringList &secrets = {});
    // One line of "ls --json" output: the node of a "node" line, nothing for any other kind.
    static std::optional<ResticNode> parseListNode(const QString &line);

    // Reads the bytes as one JSON value of type T (a record or a list of records); a failure
    // becomes decodingFailed with the context and the description, " | payload: " and the
    // excerpt of the input redacted with `secrets`.
    template <typename T>
    static T decode(const QByteArray &data, const QString &context, const QStringList &secrets = {})
    {
        try {
            T result{};
            ResticJSONObjectReader::read(readDocument(data), result, QString());
            return result;
        } catch (const ResticJSONReadError &error) {
            throwDecodingFailed(context,
                                error.description() + QStringLiteral(" | payload: ") + payloadExcerpt(data, secrets));
        }
    }

    // The first 300 bytes as UTF-8 (or "<binary>" when they are not valid UTF-8), redacted with
    // `secrets` and the pattern rules.
    static QString payloadExcerpt(const QByteArray &data, const QStringList &secrets = {});
    // The text cut at every line break (LF, VT, FF, CR, CR LF, NEL, LS, PS), empty pieces skipped.
    static QStringList splitLines(const QString &text);

private:
    static QJsonValue readDocument(const QByteArray &data);
    static MessageEnvelope decodeLineEnvelope(const QString &line, const QString &context,
                                              const QStringList &secrets);
    [[noreturn]] static void throwDecodingFailed(const QString &context, const QString &detail);
};

} // namespace halvet
