#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace halvet {

// restic's exit-error record ({"message_type":"exit_error","code":…,"message":…}), read from
// one line of JSON. Every field may be missing or null; other keys are ignored; a value of
// another JSON type fails the record.
struct ResticExitErrorPayload
{
    std::optional<QString> messageType;
    std::optional<qint64> code;
    std::optional<QString> message;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static ResticExitErrorPayload fromJson(const QJsonObject &object, const QString &path = {});
    // Absent fields are left out.
    QJsonObject toJson() const;

    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        visitor.field("message_type", record.messageType);
        visitor.field("code", record.code);
        visitor.field("message", record.message);
    }

    bool operator==(const ResticExitErrorPayload &) const = default;
};

} // namespace halvet
