#pragma once

#include <QString>
#include <optional>

namespace halvet {

// What one plain-text line of restic's error output says about its storage backend while a
// command runs. restic retries a failed request with growing pauses, for many minutes, and says
// so on its error output only: "Save(<data/42663500a4>) returned error, retrying after 1.08s:
// client.PutObject: Put "https://…": dial tcp 127.0.0.1:9000: connect: connection refused", and
// "Save(<data/42663500a4>) operation successful after 4 retries" once a retried request went
// through.
struct ResticBackendNotice
{
    enum class Kind {
        retrying, // a request failed and restic tries it again
        resumed, // a retried request went through
        credentialsRefused, // the server refused the access key or the request's signature
    };

    Kind kind = Kind::retrying;
    // retrying and credentialsRefused: restic's reason, the innermost part of its error
    // ("connection refused"); empty for resumed.
    QString reason;

    // The notice of a line, when it is one of the lines above. A request the server answered with
    // a refused key or signature (S3's InvalidAccessKeyId, SignatureDoesNotMatch, AccessDenied) is
    // credentialsRefused, not retrying: retrying cannot change the answer.
    static std::optional<ResticBackendNotice> fromErrorLine(const QString &line);

    bool operator==(const ResticBackendNotice &) const = default;
};

} // namespace halvet
