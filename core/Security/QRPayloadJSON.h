#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace halvet {

// The content of a recovery kit's QR code when it is JSON: the master key and, when they fit,
// the connection data.
struct QRPayloadJSON
{
    QString key;
    std::optional<QString> uri;
    std::optional<QString> region;
    std::optional<QString> lookup; // S3BucketLookupStyle raw value
    std::optional<QString> name;

    // Compact JSON; absent values are left out.
    QByteArray toJson() const;
    // Requires "key" as a string; the others may be missing or null. Nothing when unreadable.
    static std::optional<QRPayloadJSON> fromJson(const QByteArray &json);

    bool operator==(const QRPayloadJSON &) const = default;
};

} // namespace halvet
