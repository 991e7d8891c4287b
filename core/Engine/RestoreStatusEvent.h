#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvet {

// A progress line of a restore (message type "status").
struct RestoreStatusEvent
{
    std::optional<qint64> secondsElapsed;
    std::optional<double> percentDone;
    std::optional<qint64> totalFiles;
    std::optional<qint64> filesRestored;
    std::optional<qint64> filesSkipped;
    std::optional<qint64> totalBytes;
    std::optional<qint64> bytesRestored;
    std::optional<qint64> bytesSkipped;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static RestoreStatusEvent fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        visitor.field("seconds_elapsed", record.secondsElapsed);
        visitor.field("percent_done", record.percentDone);
        visitor.field("total_files", record.totalFiles);
        visitor.field("files_restored", record.filesRestored);
        visitor.field("files_skipped", record.filesSkipped);
        visitor.field("total_bytes", record.totalBytes);
        visitor.field("bytes_restored", record.bytesRestored);
        visitor.field("bytes_skipped", record.bytesSkipped);
    }

    bool operator==(const RestoreStatusEvent &) const = default;
};

} // namespace halvet
