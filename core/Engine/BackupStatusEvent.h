#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// A progress line of a backup (message type "status").
struct BackupStatusEvent
{
    std::optional<qint64> secondsElapsed;
    std::optional<qint64> secondsRemaining;
    double percentDone = 0;
    std::optional<qint64> totalFiles;
    std::optional<qint64> filesDone;
    std::optional<qint64> totalBytes;
    std::optional<qint64> bytesDone;
    std::optional<qint64> errorCount;
    std::optional<QStringList> currentFiles;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static BackupStatusEvent fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        visitor.field("seconds_elapsed", record.secondsElapsed);
        visitor.field("seconds_remaining", record.secondsRemaining);
        visitor.field("percent_done", record.percentDone);
        visitor.field("total_files", record.totalFiles);
        visitor.field("files_done", record.filesDone);
        visitor.field("total_bytes", record.totalBytes);
        visitor.field("bytes_done", record.bytesDone);
        visitor.field("error_count", record.errorCount);
        visitor.field("current_files", record.currentFiles);
    }

    bool operator==(const BackupStatusEvent &) const = default;
};

} // namespace halvet
