#pragma once

#include <QString>

namespace halvet {

// What restic's text of a failed request to a storage server says happened. restic wraps the
// causes of a failure as "operation: cause: inner cause", with the URL of the request inside
// quotes ("Stat: Get "https://…/bkt/?location=": dial tcp 127.0.0.1:9000: connect: connection
// refused"); the innermost cause says what happened, and the parts around it where.
struct BackendFailureCause
{
    enum class Kind {
        other,              // the server answered with another error (a permission refused, a wrong region)
        serverError,        // the server answered the request with its own failure, an HTTP status of 500 and
                            // up ("503 Service Unavailable"), restic's text when the answer had no body
        credentialsRefused, // the server refused the access key or the request's signature
        bucketMissing,      // the S3 server answered that the bucket does not exist
        unreachable,        // an answer that the server cannot be reached as configured: nothing listens at its
                            // address, its host name is unknown, no route leads to it, its certificate is not trusted
        unanswered,         // the server did not answer or the connection broke: a time-out, a reset, a lost connection
    };

    Kind kind = Kind::other;
    // The innermost cause as restic gives it ("connection refused", "i/o timeout").
    QString innermost;
    // The cause for the user: "connection refused by 127.0.0.1:9000", "no such host: nas.example",
    // "tls: failed to verify certificate: x509: …", "i/o timeout connecting to 10.0.0.2:9000",
    // "HTTP 503 (Service Unavailable)"; otherwise the innermost cause.
    QString reason;

    // The cause of restic's error text (a request's error, or the cause of a command's failure).
    static BackendFailureCause read(const QString &error);

    bool operator==(const BackendFailureCause &) const = default;
};

} // namespace halvet
