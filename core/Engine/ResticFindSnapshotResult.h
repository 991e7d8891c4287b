#pragma once

#include "ResticNode.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace halvet {

// The matches of a search in one snapshot (one element of "find --json").
struct ResticFindSnapshotResult
{
    qint64 hits = 0;
    QString snapshot;
    QList<ResticNode> matches;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static ResticFindSnapshotResult fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        visitor.field("hits", record.hits);
        visitor.field("snapshot", record.snapshot);
        visitor.field("matches", record.matches);
    }

    bool operator==(const ResticFindSnapshotResult &) const = default;
};

} // namespace halvet
