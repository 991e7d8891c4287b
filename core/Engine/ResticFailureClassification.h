#pragma once

#include "Engine/ResticEngineError.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace halvet {

// Turns a disallowed exit status of restic, with its output, into one ResticEngineError.
// Prefers restic's own exit-error record (or, from a command without "--json", its "Fatal: "
// line), then the status and known phrases of the message: a wrong key, a lock, a repository
// that exists or is not there, an SSH connection that failed, what restic says kept it from
// reading the config file (a server that cannot be reached, a bucket that is not there), and a
// connection to the storage backend that broke during the run (ssh ended, requests unanswered,
// restic's circuit breaker open): a connection failure, never a failed command, whatever restic
// concluded about data it could not read. Only what remains is restic's own failure.
class ResticFailureClassification
{
public:
    // stderr and stdout are restic's whole outputs decoded as UTF-8 (empty when not valid, and
    // stdout empty when it was consumed line by line). The output is redacted with the given
    // secrets before it is searched or placed in the error. Never fails.
    static ResticEngineError classifyFailure(qint32 exitCode,
                                             const QString &stderr,
                                             const QString &stdout,
                                             const std::optional<QString> &repositoryPath,
                                             const QStringList &secretsToRedact);
};

} // namespace halvet
