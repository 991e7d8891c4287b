#pragma once

#include <QJsonObject>
#include <QString>

namespace halvet {

// restic's answer to creating a repository ("init --json").
struct ResticInitResult
{
    QString messageType;
    QString id;
    QString repository;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static ResticInitResult fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        visitor.field("message_type", record.messageType);
        visitor.field("id", record.id);
        visitor.field("repository", record.repository);
    }

    bool operator==(const ResticInitResult &) const = default;
};

} // namespace halvet
