#pragma once

#include "Engine/EventStream.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <stop_token>

namespace halvet {

// Runs restic (or another tool such as ssh-keyscan) as a child process: output collected in
// memory, streamed line by line, or written by the child straight into a file.
//
// Every child gets the program's environment without any inherited RESTIC_* or AWS_* variable,
// LC_ALL=en_US.UTF-8, then the caller's variables (which win); standard input is /dev/null.
// It runs in its own process group and is killed when the thread that started it dies.
// Stopping (cancellation, time-out, a consumer that stops reading) sends SIGTERM to the child
// and SIGKILL to its process group 0.4 s later if it still runs. Descendants left in the group
// when the child ends are killed too. An exit status the caller did not allow becomes the
// ResticEngineError of the failure classification (secrets redacted).
//
// All waits happen on the calling thread; the runner keeps no state between calls and may be
// used from several threads at once.
class ResticProcessRunner
{
public:
    // The result of run().
    struct CommandOutput
    {
        QByteArray stdout; // whole standard output, unredacted
        QByteArray stderr; // whole standard error, unredacted
        qint32 exitCode = 0; // one of the allowed exit codes

        bool operator==(const CommandOutput &) const = default;
    };

    // One item of a streamed run.
    struct StreamItem
    {
        enum class Kind {
            line,                     // one complete, trimmed, non-empty line of standard output (unredacted)
            exitedWithAllowedNonZero, // the child ended with an allowed non-zero status; always the last item
            succeededWithErrorOutput, // the child ended with 0 and wrote to standard error; always the last item
        };

        Kind kind = Kind::line;
        QString text;    // line: the line
        qint32 status = 0; // exitedWithAllowedNonZero: the exit status
        QString stderr;  // the two endings: whole standard error, UTF-8 (empty when not valid), redacted

        static StreamItem line(const QString &text);
        static StreamItem exitedWithAllowedNonZero(qint32 status, const QString &redactedStderr);
        static StreamItem succeededWithErrorOutput(const QString &redactedStderr);

        bool operator==(const StreamItem &) const = default;
    };

    using Environment = QMap<QString, QString>;

    // The variable of a child's environment that names the file ssh writes its messages to
    // (SFTPBackendConfig::extendedOptions). When a run fails, the file's lines join standard
    // error as restic would have printed them ("subprocess ssh: …"), so that the failure keeps
    // ssh's reason: restic loses ssh's own standard error when ssh ends at once.
    static QString sshLogVariable() { return QStringLiteral("HALVET_SSH_LOG"); }

    // Gets each complete, trimmed, non-empty line of standard error as the child writes it,
    // redacted. An exception from it stops the child as a cancellation does and is thrown once the
    // child has ended, in place of any other outcome.
    using ErrorLineWatch = std::function<void(const QString &line)>;

    // Runs the child and returns its whole output when its exit status is in allowedExitCodes
    // (0 only when listed). A time-out applies when timeoutSeconds is present and > 0: the child
    // is stopped and ResticEngineError::timedOut(rounded seconds, at least 1) is thrown.
    // Throws ResticEngineError: cancelled (stop requested, before or during the run; the child is
    // never started when the stop came first), timedOut, processLaunchFailed, or the classified
    // failure for a disallowed status.
    CommandOutput run(const QString &executableURL,
                      const QStringList &arguments,
                      const Environment &environment,
                      const std::optional<QString> &repositoryPath,
                      const QSet<qint32> &allowedExitCodes,
                      const QStringList &secretsToRedact,
                      std::optional<double> timeoutSeconds = std::nullopt,
                      std::stop_token stopToken = {},
                      const ErrorLineWatch &watchErrorLines = {}) const;

    // Starts the child at once on a thread of its own and returns the stream of its items.
    // Status 0 ends the stream normally, after succeededWithErrorOutput when the child wrote
    // anything but white space to standard error; a non-zero allowed status adds
    // exitedWithAllowedNonZero first; any other status ends the stream with the classified error. Cancelling or dropping
    // the stream stops the child (the stream then ends with ResticEngineError::cancelled).
    // No time-out.
    EventStream<StreamItem> streamItems(const QString &executableURL,
                                        const QStringList &arguments,
                                        const Environment &environment,
                                        const std::optional<QString> &repositoryPath,
                                        const QSet<qint32> &allowedExitCodes,
                                        const QStringList &secretsToRedact) const;

    // The same run on the calling thread: each item goes to the consumer as it comes, in output
    // order. A consumer that returns false stops the child as a cancellation does; the call then
    // throws ResticEngineError::cancelled. Returns when the stream would end normally.
    void streamItems(const QString &executableURL,
                     const QStringList &arguments,
                     const Environment &environment,
                     const std::optional<QString> &repositoryPath,
                     const QSet<qint32> &allowedExitCodes,
                     const QStringList &secretsToRedact,
                     const std::function<bool(const StreamItem &item)> &consumer,
                     std::stop_token stopToken = {},
                     const ErrorLineWatch &watchErrorLines = {}) const;

    // Runs the child with its standard output written into a private temporary file beside the
    // destination (AtomicFile: ".<name>.halvet-tmp-<UUID>", mode 0600) that is flushed, closed and
    // renamed onto the destination when the child exits with 0. Any failure leaves the destination
    // untouched and no temporary file. Throws ResticEngineError (cancelled, processLaunchFailed,
    // classified failure) or std::filesystem::filesystem_error when the folder cannot be created
    // or the file cannot be flushed, closed or renamed. No time-out.
    void runToFile(const QString &executableURL,
                   const QStringList &arguments,
                   const Environment &environment,
                   const QString &destinationFileURL,
                   const std::optional<QString> &repositoryPath,
                   const QStringList &secretsToRedact,
                   std::stop_token stopToken = {}) const;

    // The complete environment a child gets from the program's own environment and the
    // caller's variables.
    static Environment childEnvironment(const Environment &ownEnvironment, const Environment &given);
};

} // namespace halvet
