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
        bucketMissing, // the server answered that the bucket does not exist; restic retries it all the same
    };

    Kind kind = Kind::retrying;
    // retrying, credentialsRefused and bucketMissing: restic's reason, the innermost part of its
    // error ("connection refused"; for a request that went unanswered the cause for the user,
    // "i/o timeout connecting to 10.0.0.2:9000"); empty for resumed.
    QString reason;
    // retrying: when the request met an answer rather than silence (nothing listens at the
    // server's address, its host name is unknown, its certificate is not trusted), that answer
    // for the user ("connection refused by 127.0.0.1:9000"); empty otherwise.
    QString definiteAnswer;
    // retrying and bucketMissing: the request was for the repository's config file, the first
    // thing every command reads ("Stat(<config/>)"): no work was done yet.
    bool beforeWork = false;
    // retrying: when the server itself answered the request with a failure (an HTTP status of 500
    // and up, or an error of its own), what it answered ("HTTP 503 (Service Unavailable)", "Please
    // reduce your request rate."); empty for a failure met on the way to it. restic retries such an
    // answer, which may change with time.
    QString serverAnswer = QString();

    // The notice of a line, when it is one of the lines above. A request the server answered with
    // a refused key or signature (S3's InvalidAccessKeyId, SignatureDoesNotMatch, AccessDenied) is
    // credentialsRefused, not retrying: retrying cannot change the answer.
    static std::optional<ResticBackendNotice> fromErrorLine(const QString &line);

    bool operator==(const ResticBackendNotice &) const = default;
};

} // namespace halvet
