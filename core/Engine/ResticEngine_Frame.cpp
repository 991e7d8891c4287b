/*
 * Turns a connection and a restic subcommand into a process run, and a failed run into the most
 * exact error it can find. prepareRun gathers arguments, environment and secret files in one
 * RepositoryRun. runRepositoryCommand prepares, runs and collects in one call, while
 * streamRepositoryCommand works on a run its caller has prepared and must keep alive until the
 * call returns. Both give the runner a watch that ends the command by throwing; explainedFailure
 * may then start a further command to learn the cause.
 */
#include "ResticEngine_Frame.h"

#include "ResticBackendNotice.h"
#include "ResticEngine.h"
#include "ResticEngineError.h"
#include "SSHLoginKey.h"
#include "Storage/TildeExpansion.h"

#include <QDir>
#include <exception>
#include <utility>

// The frame every repository command runs in: the executable, restic's arguments and environment,
// the secrets of a run on disk, a run collected or streamed, and its failure explained.

namespace halvet {

const QSet<qint32> engine::onlySuccess{0};

// The watch keeps its own copies of address and bucket, so it can outlive this call. The order of
// the tests decides which error wins, and a notice that throws never reaches onNotice.
ResticProcessRunner::ErrorLineWatch engine::backendWatch(const QString &address, const QString &bucket,
                                                         UnreachableServer unreachable,
                                                         std::function<void(const ResticBackendNotice &)> onNotice)
{
    return [address, bucket, unreachable, onNotice = std::move(onNotice)](const QString &line) {
        // A lock this user may not write is no lock to wait for: no retry can change it.
        if (line.contains(QLatin1String("<lock/")) && line.contains(QLatin1String("permission denied"), Qt::CaseInsensitive))
            throw ResticEngineError::repositoryNotWritable(address, line.trimmed());
        const std::optional<ResticBackendNotice> notice = ResticBackendNotice::fromErrorLine(line);
        if (!notice)
            return;
        if (notice->kind == ResticBackendNotice::Kind::credentialsRefused)
            throw ResticEngineError::credentialsRefused(notice->reason);
        if (notice->kind == ResticBackendNotice::Kind::bucketMissing && !bucket.isEmpty())
            throw ResticEngineError::bucketNotFound(address, bucket);
        // Before any work is done restic asks for the config file; an answer to that request ends
        // a command that would otherwise sit for many minutes saying nothing.
        const bool ends = unreachable != UnreachableServer::endsBeforeWork || notice->beforeWork;
        // Stands before the definiteAnswer test, so a notice carrying both answers is reported as
        // serverAnswered. The same notice under either of the other two values goes on to the
        // tests below.
        if (unreachable == UnreachableServer::endsAtAnyAnswer && notice->beforeWork && !bucket.isEmpty()
            && !notice->serverAnswer.isEmpty())
            throw ResticEngineError::serverAnswered(address, notice->serverAnswer);
        // With endsBeforeWork, a server lost halfway has beforeWork false, so ends is false and
        // the notice goes to onNotice while restic retries.
        if (ends && !notice->definiteAnswer.isEmpty())
            throw ResticEngineError::serverUnreachable(address, notice->definiteAnswer);
        if (onNotice)
            onNotice(*notice);
    };
}

void engine::requireSnapshotID(const QString &snapshotID)
{
    if (snapshotID.trimmed().isEmpty())
        throw ResticEngineError::commandFailed(1, QStringLiteral("No snapshot ID was given."));
}

QString engine::cleanSnapshotPath(const QString &path)
{
    // The slash goes on before cleaning, so a relative path comes out absolute: "docs//a/../b/"
    // becomes "/docs/b", and an empty path becomes "/".
    return QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

ResticEngine::CallSecrets::CallSecrets(std::unique_ptr<EphemeralPasswordFile> passwordFile,
                                       std::unique_ptr<EphemeralSSHAskPassScript> askPass)
    : m_passwordFile(std::move(passwordFile))
    , m_askPass(std::move(askPass))
{
}

ResticEngine::CallSecrets::~CallSecrets()
{
    cleanup();
}

// The pointers stay set, so after an early call the destructor calls both cleanups again, and they
// have to bear that. askPass is null for a run that needs no script.
void ResticEngine::CallSecrets::cleanup()
{
    if (m_askPass)
        m_askPass->cleanup();
    if (m_passwordFile)
        m_passwordFile->cleanup();
}

QString ResticEngine::resolveExecutable() const
{
    return m_applicationDirPath ? m_locator.resolveExecutableURL(*m_applicationDirPath)
                                : m_locator.resolveExecutableURL();
}

// Options come first and the subcommand last, as in -r, URI, --password-file, path, --no-lock,
// snapshots, --json. The command line carries the password file's path, not the password.
// --no-lock keeps restic from taking a lock, so a command that changes the repository must pass
// false.
QStringList ResticEngine::baseArguments(const EngineConnection &connection, const EphemeralPasswordFile &passwordFile,
                                        const QStringList &subcommand, bool readOnlyNoLock) const
{
    QStringList arguments{QStringLiteral("-r"), connection.backend.resticURI(), QStringLiteral("--password-file"),
                          passwordFile.fileURL()};
    if (readOnlyNoLock)
        arguments << QStringLiteral("--no-lock");
    if (connection.cacheDirectory)
        arguments << QStringLiteral("--cache-dir") << *connection.cacheDirectory;
    arguments << connection.backend.resticOptionArguments(sshLogFile(connection, passwordFile));
    arguments << subcommand;
    return arguments;
}

// Works out a path and creates nothing. baseArguments and prepareRun each call it with the same
// password file, which is why the path in the backend's options and the one in the environment
// agree.
std::optional<QString> ResticEngine::sshLogFile(const EngineConnection &connection, const EphemeralPasswordFile &passwordFile)
{
    if (!connection.backend.sftpConfig())
        return std::nullopt;
    // Private to the run and removed with its password file.
    return passwordFile.directoryURL() + QStringLiteral("/ssh.log");
}

ResticProcessRunner::Environment ResticEngine::runtimeEnvironment(const EngineConnection &connection,
                                                                  const EphemeralSSHAskPassScript *askPass) const
{
    ResticProcessRunner::Environment environment = connection.backend.runtimeEnvironment(connection.secrets);
    if (askPass)
        environment.insert(askPass->environment());
    return environment;
}

// Returns null for any backend or login other than SFTP with a password. A missing or empty
// password also gives null rather than an error, so the run goes ahead without a script.
std::unique_ptr<EphemeralSSHAskPassScript> ResticEngine::makeAskPassIfNeeded(const EngineConnection &connection) const
{
    const SFTPBackendConfig *sftp = connection.backend.sftpConfig();
    if (!sftp || sftp->authMethod != SFTPAuthMethod::password)
        return nullptr;
    const std::optional<QString> &password = connection.secrets.sftpPassword;
    if (!password || password->isEmpty())
        return nullptr;
    return std::make_unique<EphemeralSSHAskPassScript>(*password);
}

// The arguments and environment name files that the returned run owns, so the run has to live
// until restic has ended.
ResticEngine::RepositoryRun ResticEngine::prepareRun(const EngineConnection &connection, const QString &executable,
                                                     const QStringList &subcommand, bool readOnlyNoLock) const
{
    // Each secret on disk cleans up after itself when a later step fails (an askpass script that
    // cannot be written, an SFTP configuration that does not validate).
    auto passwordFile = std::make_unique<EphemeralPasswordFile>(connection.secrets.repositoryPassword);
    std::unique_ptr<EphemeralSSHAskPassScript> askPass = makeAskPassIfNeeded(connection);
    CallSecrets secrets(std::move(passwordFile), std::move(askPass));
    QStringList arguments = baseArguments(connection, secrets.passwordFile(), subcommand, readOnlyNoLock);
    ResticProcessRunner::Environment environment = runtimeEnvironment(connection, secrets.askPass());
    if (const std::optional<QString> sshLog = sshLogFile(connection, secrets.passwordFile()))
        environment.insert(ResticProcessRunner::sshLogVariable(), *sshLog);
    std::optional<QString> loginKeyPath;
    // Set only for a key login with a named key file, which is what lets explainedFailure look
    // into the key. Otherwise a "Permission denied" is reported as it came.
    if (const SFTPBackendConfig *sftp = connection.backend.sftpConfig();
        sftp && sftp->authMethod == SFTPAuthMethod::sshKey && sftp->identityFilePath && !sftp->identityFilePath->isEmpty())
        loginKeyPath = TildeExpansion::expand(*sftp->identityFilePath);
    const S3BackendConfig *s3 = connection.backend.s3Config();
    std::optional<EngineConnection> bucketQuestion;
    // Prepared here but asked only by bucketMissingOr, once restic has found no repository. The
    // copy's notice callback is emptied so that the extra command does not report to the caller.
    if (const std::optional<S3BackendConfig> asking = s3 ? s3->askingWhetherBucketExists() : std::nullopt) {
        bucketQuestion = connection;
        bucketQuestion->backend = RepositoryBackend::s3(*asking);
        bucketQuestion->onBackendNotice = {};
    }
    // The empty bucket for other backends switches off the bucketNotFound and serverAnswered cases
    // in backendWatch. Moving secrets moves pointers, not files, so the paths already in the
    // arguments stay right.
    return RepositoryRun{executable,
                         std::move(arguments),
                         std::move(environment),
                         connection.backend.resticURI(),
                         s3 ? s3->bucket : QString(),
                         connection.secrets.sensitiveValues(),
                         std::move(secrets),
                         std::move(loginKeyPath),
                         connection.onBackendNotice,
                         std::move(bucketQuestion)};
}

ResticProcessRunner::CommandOutput ResticEngine::runRepositoryCommand(const EngineConnection &connection,
                                                                      const QString &executable,
                                                                      const QStringList &subcommand,
                                                                      bool readOnlyNoLock,
                                                                      std::optional<double> timeoutSeconds,
                                                                      std::stop_token stopToken) const
{
    // Declared outside the try so that the secret files still exist while the catch block explains
    // the failure; they go when the function is left.
    RepositoryRun run = prepareRun(connection, executable, subcommand, readOnlyNoLock);
    try {
        // Having a time limit, not its size, picks the stricter watch: on S3, verifyConnection
        // ends at a 503 to its first request, while listSnapshots has no limit and waits for
        // restic's retries.
        return m_runner.run(run.executable, run.arguments, run.environment, run.repositoryPath, engine::onlySuccess,
                            run.secretsToRedact, timeoutSeconds, stopToken,
                            engine::backendWatch(run.repositoryPath, run.bucket,
                                                 timeoutSeconds ? engine::UnreachableServer::endsAtAnyAnswer
                                                                : engine::UnreachableServer::ends,
                                                 run.onBackendNotice));
    } catch (const ResticEngineError &error) {
        throw explainedFailure(run, error, stopToken);
    }
}

ResticEngineError ResticEngine::explainedFailure(const RepositoryRun &run, const ResticEngineError &error,
                                                 std::stop_token stopToken) const
{
    if (error.kind() == ResticEngineError::Kind::repositoryNotFound && run.bucketQuestion)
        return bucketMissingOr(run, error, stopToken);
    // ssh says only "Permission denied (publickey)" when it cannot use a key whose passphrase it
    // may not ask for.
    if (!run.loginKeyPath || error.kind() != ResticEngineError::Kind::connectionFailed
        || !error.message().contains(QLatin1String("Permission denied")))
        return error;
    const std::optional<SSHLoginKey> key = SSHLoginKey::read(*run.loginKeyPath);
    // The agent is asked last, since that goes through the runner. If it holds the key, the
    // passphrase was not the obstacle and the original error stands.
    if (!key || !key->isPassphraseProtected() || key->isHeldByAgent(m_runner, stopToken))
        return error;
    return ResticEngineError::sshKeyNotInAgent(*run.loginKeyPath);
}

ResticEngineError ResticEngine::bucketMissingOr(const RepositoryRun &run, const ResticEngineError &error,
                                               std::stop_token stopToken) const
{
    try {
        // Asked this way the server answers a missing bucket at the first request, which ends
        // the run; an existing bucket leaves restic's own answer.
        runRepositoryCommand(*run.bucketQuestion, run.executable, {QStringLiteral("cat"), QStringLiteral("config")}, true,
                             verifyTimeoutSeconds(), stopToken);
    } catch (const ResticEngineError &answer) {
        // Built anew with the first run's address and bucket, since the answer carries those of
        // the question.
        if (answer.kind() == ResticEngineError::Kind::bucketNotFound)
            return ResticEngineError::bucketNotFound(run.repositoryPath, run.bucket);
        if (answer.kind() == ResticEngineError::Kind::cancelled)
            return answer;
    }
    // Also reached when the config could be read: only a bucketNotFound answer proves that the
    // bucket is missing.
    return error;
}

// A watchErrorLines from the caller replaces the default watch altogether, and with it the call to
// run.onBackendNotice. Left empty, the default ends the command at an unreachable server only
// before work has begun.
void ResticEngine::streamRepositoryCommand(const RepositoryRun &run, const QSet<qint32> &allowedExitCodes,
                                           const std::function<void(const QString &line)> &onLine,
                                           const std::function<void(qint32 status, const QString &redactedStderr)> &onExit,
                                           std::stop_token stopToken,
                                           const ResticProcessRunner::ErrorLineWatch &watchErrorLines) const
{
    // An exception from onLine must not unwind through the runner, which would kill restic from
    // under its lock: it stops restic the gentle way and is thrown once restic has ended.
    std::exception_ptr lineFailure;
    bool told = false;
    try {
        m_runner.streamItems(
            run.executable, run.arguments, run.environment, run.repositoryPath, allowedExitCodes, run.secretsToRedact,
            [&](const ResticProcessRunner::StreamItem &item) {
                if (stopToken.stop_requested())
                    return false;
                try {
                    if (item.kind == ResticProcessRunner::StreamItem::Kind::line) {
                        onLine(item.text);
                    } else if (onExit) { // the ending's status is 0 for succeededWithErrorOutput
                        // Set before the call, so an onExit that throws is not called a second
                        // time below.
                        told = true;
                        onExit(item.status, item.stderr);
                    }
                } catch (...) {
                    // Catches what onExit throws too. The exception_ptr keeps the exception's type
                    // for the rethrow.
                    lineFailure = std::current_exception();
                    return false;
                }
                return true;
            },
            stopToken,
            watchErrorLines ? watchErrorLines
                            : engine::backendWatch(run.repositoryPath, run.bucket, engine::UnreachableServer::endsBeforeWork,
                                                   run.onBackendNotice));
    } catch (const ResticEngineError &error) {
        // The runner's error here follows from the false returned above, so the callback's own
        // exception is the one to report.
        if (lineFailure)
            std::rethrow_exception(lineFailure);
        throw explainedFailure(run, error, stopToken);
    }
    // restic ended with 0 and wrote nothing to its error output: the ending is told all the same,
    // so that what the run knows beside restic's output (a source it left out) is not lost.
    if (onExit && !told)
        onExit(0, QString());
}

} // namespace halvet
