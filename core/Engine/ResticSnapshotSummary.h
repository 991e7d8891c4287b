/*
 * Holds a snapshot's counts, sizes and start and end times as optionals, so that an absent figure
 * stays distinct from a zero. One list pairs each member with its JSON key. It is a template over
 * record and visitor, so the same list accepts a mutable record to fill and a const one to read,
 * as in toJson.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvet {

// The figures restic stores with a snapshot; every one may be missing.
struct ResticSnapshotSummary
{
    std::optional<QDateTime> backupStart;
    std::optional<QDateTime> backupEnd;
    std::optional<qint64> filesNew;
    std::optional<qint64> filesChanged;
    std::optional<qint64> filesUnmodified;
    std::optional<qint64> dirsNew;
    std::optional<qint64> dirsChanged;
    std::optional<qint64> dirsUnmodified;
    std::optional<qint64> dataBlobs;
    std::optional<qint64> treeBlobs;
    std::optional<qint64> dataAdded;
    std::optional<qint64> dataAddedPacked;
    std::optional<qint64> totalFilesProcessed;
    std::optional<qint64> totalBytesProcessed;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static ResticSnapshotSummary fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        // Key and member must match on each line: twelve of the fields share one type, so a
        // swapped pair would still compile and put one figure under another's key.
        visitor.field("backup_start", record.backupStart);
        visitor.field("backup_end", record.backupEnd);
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
    }

    // An absent filesNew differs from a filesNew of 0, while two absent ones are equal. Times
    // compare as instants: 12:00 UTC equals 14:00 at UTC+2.
    bool operator==(const ResticSnapshotSummary &) const = default;
};

} // namespace halvet
