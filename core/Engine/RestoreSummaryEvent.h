#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvet {

// The closing line of a restore (message type "summary").
struct RestoreSummaryEvent
{
    std::optional<qint64> secondsElapsed;
    std::optional<qint64> totalFiles;
    std::optional<qint64> filesRestored;
    std::optional<qint64> filesSkipped;
    std::optional<qint64> totalBytes;
    std::optional<qint64> bytesRestored;
    std::optional<qint64> bytesSkipped;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static RestoreSummaryEvent fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        visitor.field("seconds_elapsed", record.secondsElapsed);
        visitor.field("total_files", record.totalFiles);
        visitor.field("files_restored", record.filesRestored);
        visitor.field("files_skipped", record.filesSkipped);
        visitor.field("total_bytes", record.totalBytes);
        visitor.field("bytes_restored", record.bytesRestored);
        visitor.field("bytes_skipped", record.bytesSkipped);
    }

    bool operator==(const RestoreSummaryEvent &) const = default;
};

} // namespace halvet
