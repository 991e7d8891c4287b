/*
 * Holds the closing figures of a backup and pairs each field with its JSON key in a single visitor
 * list. Counts start at 0, while the optional fields start empty, so a missing value stays
 * distinct from a real zero.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvet {

// The closing line of a backup (message type "summary").
struct BackupSummaryEvent
{
    qint64 filesNew = 0;
    qint64 filesChanged = 0;
    qint64 filesUnmodified = 0;
    qint64 dirsNew = 0;
    qint64 dirsChanged = 0;
    qint64 dirsUnmodified = 0;
    qint64 dataBlobs = 0;
    qint64 treeBlobs = 0;
    qint64 dataAdded = 0;
    // Empty means no figure is present, which differs from a reported 0.
    std::optional<qint64> dataAddedPacked;
    qint64 totalFilesProcessed = 0;
    qint64 totalBytesProcessed = 0;
    double totalDuration = 0;
    std::optional<QDateTime> backupStart;
    std::optional<QDateTime> backupEnd;
    // Check for a value before use: a default record has none.
    std::optional<QString> snapshotID;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static BackupSummaryEvent fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        // Record is deduced, so this list accepts a const record as well as one being filled. A
        // new field needs a line here too, or visitors never see it.
        visitor.field("files_new", record.filesNew);
        visitor.field("files_changed", record.filesChanged);
        visitor.field("files_unmodified", record.filesUnmodified);
        visitor.field("dirs_new", record.dirsNew);
        visitor.field("dirs_changed", record.dirsChanged);
        visitor.field("dirs_unmodified", record.dirsUnmodified);
        visitor.field("data_blobs", record.dataBlobs);
        visitor.field("tree_blobs", record.treeBlobs);
        visitor.field("data_added", record.dataAdded);
        visitor.field("data_added_packed", record.dataAddedPacked);
        visitor.field("total_files_processed", record.totalFilesProcessed);
        visitor.field("total_bytes_processed", record.totalBytesProcessed);
        visitor.field("total_duration", record.totalDuration);
        visitor.field("backup_start", record.backupStart);
        visitor.field("backup_end", record.backupEnd);
        visitor.field("snapshot_id", record.snapshotID);
    }

    // Compares every field, totalDuration exactly and without tolerance; an empty optional differs
    // from one holding 0.
    bool operator==(const BackupSummaryEvent &) const = default;
};

} // namespace halvet
