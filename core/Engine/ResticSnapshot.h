#pragma once

#include "ResticSnapshotSummary.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// One snapshot of a repository; its identity is `id`.
struct ResticSnapshot
{
    QString id;
    QString shortID;
    QDateTime time;
    QString tree;
    QStringList paths;
    std::optional<QString> hostname;
    std::optional<QString> username;
    std::optional<QStringList> tags;
    std::optional<QString> programVersion;
    std::optional<ResticSnapshotSummary> summary;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static ResticSnapshot fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        visitor.field("id", record.id);
        visitor.field("short_id", record.shortID);
        visitor.field("time", record.time);
        visitor.field("tree", record.tree);
        visitor.field("paths", record.paths);
        visitor.field("hostname", record.hostname);
        visitor.field("username", record.username);
        visitor.field("tags", record.tags);
        visitor.field("program_version", record.programVersion);
        visitor.field("summary", record.summary);
    }

    bool operator==(const ResticSnapshot &) const = default;
};

} // namespace halvet
