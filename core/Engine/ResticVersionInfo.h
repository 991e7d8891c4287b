#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvet {

// What restic reports about itself ("version --json").
struct ResticVersionInfo
{
    std::optional<QString> messageType;
    QString version;
    std::optional<QString> goVersion;
    std::optional<QString> goOS;
    std::optional<QString> goArch;

    // Reads the record from one JSON object; throws ResticJSONReadError naming the key path.
    static ResticVersionInfo fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        visitor.field("message_type", record.messageType);
        visitor.field("version", record.version);
        visitor.field("go_version", record.goVersion);
        visitor.field("go_os", record.goOS);
        visitor.field("go_arch", record.goArch);
    }

    bool operator==(const ResticVersionInfo &) const = default;
};

} // namespace halvet
