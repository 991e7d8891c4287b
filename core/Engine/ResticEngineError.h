#pragma once

#include "Localization/AppLanguage.h"

#include "ResticLockHolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <exception>
#include <optional>

namespace halvet {

// The one error type of every engine operation. Each kind names a failure the application
// treats differently; description() is the English text the screens, the activity log and
// notifications show. Payload texts are stored as given (the ones built from restic's output
// are already redacted by the failure classification).
class ResticEngineError : public std::exception
{
public:
    enum class Kind {
        binaryNotFound,
        binaryNotExecutable,
        repositoryNotFound,
        repositoryAlreadyInitialized,
        repositoryLocked,
        timedOut,
        decodingFailed,
        processLaunchFailed,
        commandFailed,
        wrongPassword,
        credentialsRefused,
        lockInUse,
        cancelled,
        serverUnreachable,
        bucketNotFound,
        connectionFailed,
        sshKeyNotInAgent,
        destinationNotWritable,
        stoppedBySignal,
        repositoryNotWritable,
        storageFull,
        serverAnswered,
    };

    static ResticEngineError binaryNotFound(const QStringList &searchedPaths);
    static ResticEngineError binaryNotExecutable(const QString &path);
    static ResticEngineError repositoryNotFound(const QString &repositoryAddress);
    static ResticEngineError repositoryAlreadyInitialized(const QString &repositoryAddress);
    static ResticEngineError repositoryLocked(const QString &repositoryAddress, const QString &message);
    static ResticEngineError timedOut(qint64 seconds);
    static ResticEngineError decodingFailed(const QString &context, const QString &detail);
    static ResticEngineError processLaunchFailed(const QString &message);
    static ResticEngineError commandFailed(qint32 exitStatus, const QString &message);
    static ResticEngineError wrongPassword();
    // The storage server refused the access key or the signature made with the secret key;
    // message: the server's reason as restic gave it.
    static ResticEngineError credentialsRefused(const QString &message);
    // A lock that restic's unlock left because a running program holds it; message: its holder
    // in restic's words ("PID 4242 on laptop by alice"), empty when it could not be read.
    static ResticEngineError lockInUse(const QString &repositoryAddress, const QString &message);
    static ResticEngineError cancelled();
    // restic could not reach the storage server; reason: what it met, for the user ("connection
    // refused by 127.0.0.1:9000", "i/o timeout connecting to 10.0.0.2:9000").
    static ResticEngineError serverUnreachable(const QString &repositoryAddress, const QString &reason);
    // The S3 server answered that the repository's bucket does not exist.
    static ResticEngineError bucketNotFound(const QString &repositoryAddress, const QString &bucket);
    // The SSH connection to the server could not be opened or was lost; message: restic's message
    // with ssh's own reason (SSHFailureReason). Never the repository's own failure.
    static ResticEngineError connectionFailed(const QString &message);
    // The SSH login key at path is protected by a passphrase, which Halvet never types, and no
    // ssh-agent holds the key.
    static ResticEngineError sshKeyNotInAgent(const QString &path);
    // Nothing can be written into the folder a restore writes to (errorNumber: the system's
    // reason, as errno: EROFS for a read-only place, EACCES or EPERM for one not permitted).
    static ResticEngineError destinationNotWritable(const QString &folder, int errorNumber);
    // The program (its file name, "restic") was ended by a signal from outside before it
    // finished: kill, the out-of-memory killer. Neither the repository's failure nor the
    // connection's.
    static ResticEngineError stoppedBySignal(const QString &program, int signal);
    // This user may not write into the repository (restic could not make its lock or save a file:
    // permission denied); message: restic's words.
    static ResticEngineError repositoryNotWritable(const QString &repositoryAddress, const QString &message);
    // The storage of the repository has no room left ("no space left on device"); message:
    // restic's words.
    static ResticEngineError storageFull(const QString &repositoryAddress, const QString &message);
    // The storage server answered a test of the connection with a failure of its own; answer: what
    // it answered ("HTTP 503 (Service Unavailable)", or its own message).
    static ResticEngineError serverAnswered(const QString &repositoryAddress, const QString &answer);
    // serverAnswered's text: "The server answered HTTP 503 (Service Unavailable)." for a status,
    // "The server answered with an error: …" for its message, "… an error page." for a web page.
    static QString serverAnswerText(const QString &answer, AppLanguage language);
    // The system's short name of a signal in lower case ("killed", "terminated").
    static QString signalName(int signal);

    Kind kind() const { return m_kind; }
    // Whether the failure is the engine's cancellation: the work was stopped, nothing failed.
    static bool isCancellation(const std::exception_ptr &error);

    // Payloads; a field that the kind does not carry is empty (or 0).
    const QStringList &searchedPaths() const { return m_searchedPaths; }  // binaryNotFound
    const QString &path() const { return m_path; } // binaryNotExecutable, sshKeyNotInAgent, destinationNotWritable; stoppedBySignal: the program
    const QString &repositoryAddress() const { return m_repositoryAddress; } // repositoryNotFound, repositoryAlreadyInitialized, repositoryLocked, lockInUse, serverUnreachable, bucketNotFound
    // repositoryLocked, processLaunchFailed, commandFailed, credentialsRefused, lockInUse,
    // connectionFailed; serverUnreachable: the reason; bucketNotFound: the bucket's name
    const QString &message() const { return m_message; }
    const QString &context() const { return m_context; }                  // decodingFailed
    const QString &detail() const { return m_detail; }                    // decodingFailed
    qint64 seconds() const { return m_seconds; }                          // timedOut
    qint32 exitStatus() const { return m_exitStatus; }                    // commandFailed; stoppedBySignal: the signal
    int errorNumber() const { return m_errorNumber; }                     // destinationNotWritable
    // repositoryLocked, lockInUse: the program that holds the lock, as the message names it; none
    // when it names none.
    const std::optional<ResticLockHolder> &lockHolder() const { return m_lockHolder; }

    // The user-facing English description.
    QString description() const;
    const char *what() const noexcept override;

    // Same kind and equal payloads.
    bool operator==(const ResticEngineError &other) const;

private:
    explicit ResticEngineError(Kind kind);
    void finish();

    Kind m_kind;
    QStringList m_searchedPaths;
    QString m_path;
    QString m_repositoryAddress;
    QString m_message;
    QString m_context;
    QString m_detail;
    qint64 m_seconds = 0;
    qint32 m_exitStatus = 0;
    int m_errorNumber = 0;
    std::optional<ResticLockHolder> m_lockHolder;
    QByteArray m_what;
};

} // namespace halvet
