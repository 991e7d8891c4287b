#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace halvet {

// restic's exit-error record ({"message_type":"exit_error","code":…,"message":…}), read from
// one line of JSON. Every field may be missing or null; other keys are ignored.
struct ResticExitErrorPayload
{
    std::optional<QString> messageType; // "message_type"
    std::optional<qint64> code;         // "code"
    std::optional<QString> message;     // "message"

    // nullopt when the line is not a JSON object or a field has another JSON type.
    static std::optional<ResticExitErrorPayload> fromJson(const QByteArray &json);
    // A compact JSON object; absent fields are left out.
    QByteArray toJson() const;

    bool operator==(const ResticExitErrorPayload &) const = default;
};

} // namespace halvet
