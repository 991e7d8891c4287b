#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvet {

// A line reporting an item restic failed to handle during a backup or a restore (message type
// "error"); the run goes on. Every field may be missing.
struct ResticStreamErrorEvent
{
    struct ErrorDetail
    {
        std::optional<QString> message;

        static ErrorDetail fromJson(const QJsonObject &object, const QString &path = {});
        QJsonObject toJson() const;

        template <typename Record, typename Visitor>
        static void visitFields(Record &record, Visitor &visitor)
        {
            visitor.field("message", record.message);
        }

        bool operator==(const ErrorDetail &) const = default;
    };

    std::optional<QString> item;
    std::optional<QString> during;
    std::optional<ErrorDetail> error;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static ResticStreamErrorEvent fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        visitor.field("item", record.item);
        visitor.field("during", record.during);
        visitor.field("error", record.error);
    }

    bool operator==(const ResticStreamErrorEvent &) const = default;
};

} // namespace halvet
