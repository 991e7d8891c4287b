#pragma once

// The helpers the engine's implementation files share, defined in ResticEngine_Frame.cpp. Only
// the ResticEngine*.cpp files include this header.

#include "ResticBackendNotice.h"
#include "ResticProcessRunner.h"

#include <QSet>
#include <QString>
#include <functional>

namespace halvet {

namespace engine {

// The exit statuses of a command that allows only success.
extern const QSet<qint32> onlySuccess;

// How a command meets a server that answers that it cannot be reached as configured: nothing
// listens at its address, its host name is not known, its certificate is not trusted.
enum class UnreachableServer {
    endsBeforeWork, // a command ends at such an answer to its first request, for the config file;
                    // later ones it waits out while restic retries, and says so (onNotice)
    ends,           // a collected command (a test, a check, a prune, a listing) ends at such an
                    // answer to any request
    endsAtAnyAnswer, // as ends, and a test of the connection ends too where an S3 server answers
                     // the first request with a failure of its own (HTTP 503): the test says what
                     // the server answers now, while work waits for it to change
};

// Ends a repository command at the server's definite answers, which restic would retry for many
// minutes and no retry can change: refused credentials and a bucket that does not exist (S3,
// `bucket` given) at any time, a server that cannot be reached as `unreachable` says. Hands
// every other notice of the backend to onNotice, when given.
ResticProcessRunner::ErrorLineWatch backendWatch(const QString &address, const QString &bucket,
                                                 UnreachableServer unreachable,
                                                 std::function<void(const ResticBackendNotice &)> onNotice = {});

// restic reads a blank snapshot ID as the latest snapshot (and a search as one of every snapshot).
void requireSnapshotID(const QString &snapshotID);

// A snapshot path as restic lists it: absolute and clean.
QString cleanSnapshotPath(const QString &path);

} // namespace engine

} // namespace halvet
