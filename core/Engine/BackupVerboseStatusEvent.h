#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvet {

// A per-item line of a backup (message type "verbose_status").
struct BackupVerboseStatusEvent
{
    QString action;
    QString item;
    std::optional<double> duration;
    std::optional<qint64> dataSize;
    std::optional<qint64> dataSizeInRepo;
    std::optional<qint64> metadataSize;
    std::optional<qint64> metadataSizeInRepo;
    std::optional<qint64> totalFiles;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static BackupVerboseStatusEvent fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        visitor.field("action", record.action);
        visitor.field("item", record.item);
        visitor.field("duration", record.duration);
        visitor.field("data_size", record.dataSize);
        visitor.field("data_size_in_repo", record.dataSizeInRepo);
        visitor.field("metadata_size", record.metadataSize);
        visitor.field("metadata_size_in_repo", record.metadataSizeInRepo);
        visitor.field("total_files", record.totalFiles);
    }

    bool operator==(const BackupVerboseStatusEvent &) const = default;
};

} // namespace halvet
