#include "ResticEngine.h"

#include "ResticEngineError.h"
#include "ResticJSONStreamParser.h"
#include "Security/SecretRedactor.h"
#include "StrictUtf8.h"
#include "Storage/RemovableMedia.h"
#include "Storage/TildeExpansion.h"

#include <QDateTime>
#include <algorithm>
#include <filesystem>
#include <future>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace halvet {

namespace {

const QSet<qint32> onlySuccess{0};

QString noErrorsSummary()
{
    return QStringLiteral("no errors were found");
}

// What the executable report learns from the file itself.
struct ExecutableFacts
{
    QString sha256;
    QStringList architectures;
    qint64 fileSizeBytes = 0;
};

// Hashes and inspects the executable on a thread of its own at low priority; the caller waits.
ExecutableFacts inspectExecutable(const QString &path)
{
    auto job = std::async(std::launch::async, [path] {
        // Linux gives each thread its own nice value: only this job runs at utility priority.
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        ExecutableFacts facts;
        facts.sha256 = ResticBinaryLocator::sha256Hex(path);
        facts.architectures = ResticBinaryLocator::elfArchitectures(path);
        facts.fileSizeBytes = static_cast<qint64>(std::filesystem::file_size(path.toStdString()));
        return facts;
    });
    return job.get();
}

[[noreturn]] void throwNotAvailable(const char *operation)
{
    throw ResticEngineError::processLaunchFailed(
        QStringLiteral("the %1 operation is not available in this build").arg(QLatin1String(operation)));
}

} // namespace

ResticEngine::CallSecrets::CallSecrets(std::shared_ptr<EphemeralPasswordFile> passwordFile,
                                       std::unique_ptr<EphemeralSSHAskPassScript> askPass)
    : m_passwordFile(std::move(passwordFile))
    , m_askPass(std::move(askPass))
{
}

ResticEngine::CallSecrets::~CallSecrets()
{
    cleanup();
}

void ResticEngine::CallSecrets::cleanup()
{
    if (m_askPass)
        m_askPass->cleanup();
    if (m_passwordFile)
        m_passwordFile->cleanup();
}

ResticEngine::ResticEngine(std::optional<QString> binaryURL, ResticProcessRunner runner,
                           std::optional<QString> applicationDirPath)
    : m_locator(std::move(binaryURL))
    , m_runner(std::move(runner))
    , m_applicationDirPath(std::move(applicationDirPath))
{
}

QString ResticEngine::license()
{
    return QStringLiteral("BSD-2-Clause");
}

QString ResticEngine::cryptoSuite()
{
    return QStringLiteral("AES-256-CTR + Poly1305-AES + scrypt");
}

QString ResticEngine::transportSecurity()
{
    return QStringLiteral("TLS 1.3 Hybrid PQ (X25519MLKEM768)");
}

QUrl ResticEngine::sourceURL()
{
    return QUrl(QStringLiteral("https://github.com/restic/restic"));
}

QString ResticEngine::verifyStuckRequestTimeout()
{
    return QStringLiteral("12s");
}

double ResticEngine::verifyTimeoutSeconds()
{
    return 18.0;
}

QString ResticEngine::resolveExecutable() const
{
    return m_applicationDirPath ? m_locator.resolveExecutableURL(*m_applicationDirPath)
                                : m_locator.resolveExecutableURL();
}

QStringList ResticEngine::baseArguments(const EngineConnection &connection, const EphemeralPasswordFile &passwordFile,
                                        const QStringList &subcommand, bool readOnlyNoLock) const
{
    QStringList arguments{QStringLiteral("-r"), connection.backend.resticURI(), QStringLiteral("--password-file"),
                          passwordFile.fileURL()};
    if (readOnlyNoLock)
        arguments << QStringLiteral("--no-lock");
    if (connection.cacheDirectory)
        arguments << QStringLiteral("--cache-dir") << *connection.cacheDirectory;
    arguments << connection.backend.resticOptionArguments();
    arguments << subcommand;
    return arguments;
}

ResticProcessRunner::Environment ResticEngine::runtimeEnvironment(const EngineConnection &connection,
                                                                  const EphemeralSSHAskPassScript *askPass) const
{
    ResticProcessRunner::Environment environment = connection.backend.runtimeEnvironment(connection.secrets);
    if (askPass)
        environment.insert(askPass->environment());
    return environment;
}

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

ResticEngine::RepositoryRun ResticEngine::prepareRun(const EngineConnection &connection, const QString &executable,
                                                     const QStringList &subcommand, bool readOnlyNoLock) const
{
    auto passwordFile = std::make_shared<EphemeralPasswordFile>(connection.secrets.repositoryPassword);
    std::unique_ptr<EphemeralSSHAskPassScript> askPass;
    try {
        askPass = makeAskPassIfNeeded(connection);
    } catch (...) {
        passwordFile->cleanup();
        throw;
    }
    CallSecrets secrets(std::move(passwordFile), std::move(askPass));
    // Building the command can still fail (an SFTP configuration that does not validate); the
    // secrets object then cleans up as it goes.
    QStringList arguments = baseArguments(connection, secrets.passwordFile(), subcommand, readOnlyNoLock);
    ResticProcessRunner::Environment environment = runtimeEnvironment(connection, secrets.askPass());
    return RepositoryRun{executable,
                         std::move(arguments),
                         std::move(environment),
                         connection.backend.resticURI(),
                         connection.secrets.sensitiveValues(),
                         std::move(secrets)};
}

ResticProcessRunner::CommandOutput ResticEngine::runRepositoryCommand(const EngineConnection &connection,
                                                                      const QString &executable,
                                                                      const QStringList &subcommand,
                                                                      bool readOnlyNoLock,
                                                                      std::optional<double> timeoutSeconds,
                                                                      std::stop_token stopToken) const
{
    RepositoryRun run = prepareRun(connection, executable, subcommand, readOnlyNoLock);
    return m_runner.run(run.executable, run.arguments, run.environment, run.repositoryPath, onlySuccess,
                        run.secretsToRedact, timeoutSeconds, stopToken);
}

EngineBinaryInfo ResticEngine::binaryInfo(std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    const auto output = m_runner.run(executable, {QStringLiteral("version"), QStringLiteral("--json")}, {},
                                     std::nullopt, onlySuccess, {}, std::nullopt, stopToken);
    const ResticVersionInfo version = ResticJSONStreamParser::parseVersion(output.stdout);
    const ExecutableFacts facts = inspectExecutable(executable);
    return EngineBinaryInfo{executable,
                            version.version,
                            version.goVersion,
                            facts.sha256,
                            facts.architectures,
                            facts.fileSizeBytes,
                            license(),
                            cryptoSuite(),
                            transportSecurity(),
                            sourceURL()};
}

ResticInitResult ResticEngine::initRepository(const EngineConnection &connection, std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    if (const QString *path = connection.backend.localPath()) {
        const QString expanded = TildeExpansion::expand(*path);
        if (RemovableMedia::isRemovableMediaPath(expanded) && !RepositoryBackend::isMountedVolumePresent(expanded))
            throw ResticEngineError::repositoryNotFound(expanded);
        std::filesystem::create_directories(std::filesystem::path(expanded.toStdString()));
    }
    const auto output = runRepositoryCommand(connection, executable, {QStringLiteral("init"), QStringLiteral("--json")},
                                             false, std::nullopt, stopToken);
    return ResticJSONStreamParser::parseInitResult(output.stdout);
}

QList<ResticSnapshot> ResticEngine::runSnapshotsCommand(const EngineConnection &connection,
                                                        const std::optional<QString> &stuckTimeout,
                                                        std::optional<double> timeoutSeconds,
                                                        std::stop_token stopToken) const
{
    const QString executable = resolveExecutable();
    QStringList subcommand;
    if (stuckTimeout)
        subcommand << QStringLiteral("--stuck-request-timeout") << *stuckTimeout;
    subcommand << QStringLiteral("snapshots") << QStringLiteral("--json");
    const auto output = runRepositoryCommand(connection, executable, subcommand, true, timeoutSeconds, stopToken);
    QList<ResticSnapshot> snapshots = ResticJSONStreamParser::parseSnapshots(output.stdout);
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const ResticSnapshot &left, const ResticSnapshot &right) { return left.time > right.time; });
    return snapshots;
}

QList<ResticSnapshot> ResticEngine::verifyConnection(const EngineConnection &connection, std::stop_token stopToken)
{
    return runSnapshotsCommand(connection, verifyStuckRequestTimeout(), verifyTimeoutSeconds(), stopToken);
}

QList<ResticSnapshot> ResticEngine::listSnapshots(const EngineConnection &connection, std::stop_token stopToken)
{
    return runSnapshotsCommand(connection, std::nullopt, std::nullopt, stopToken);
}

IntegrityCheckResult ResticEngine::checkRepository(const EngineConnection &connection,
                                                   const std::optional<QString> &readDataSubset,
                                                   std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    QStringList subcommand{QStringLiteral("check")};
    if (readDataSubset && !readDataSubset->trimmed().isEmpty())
        subcommand << QStringLiteral("--read-data-subset=") + *readDataSubset;
    const auto output = runRepositoryCommand(connection, executable, subcommand, true, std::nullopt, stopToken);
    const QDateTime checkedAt = QDateTime::currentDateTimeUtc();

    const QString text = decodeStrictUtf8(output.stdout).value_or(noErrorsSummary()).trimmed();
    QString summary = SecretRedactor::redactPatterns(text, connection.secrets.sensitiveValues());
    if (summary.isEmpty())
        summary = noErrorsSummary();
    return IntegrityCheckResult{true, summary, checkedAt, readDataSubset};
}

void ResticEngine::unlockStaleLocks(const EngineConnection &connection, std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    runRepositoryCommand(connection, executable, {QStringLiteral("unlock")}, false, std::nullopt, stopToken);
}

void ResticEngine::cleanupCache(const std::optional<QString> &cacheDirectory, std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    QStringList arguments{QStringLiteral("cache"), QStringLiteral("--cleanup"), QStringLiteral("--max-age"),
                          QStringLiteral("30")};
    if (cacheDirectory)
        arguments << QStringLiteral("--cache-dir") << *cacheDirectory;
    m_runner.run(executable, arguments, {}, std::nullopt, onlySuccess, {}, std::nullopt, stopToken);
}

EventStream<BackupProgressEvent> ResticEngine::backup(const EngineConnection &, const QStringList &,
                                                      const BackupOptions &)
{
    return EventStream<BackupProgressEvent>::start(
        [](const EventStream<BackupProgressEvent>::Yield &, std::stop_token) { throwNotAvailable("backup"); });
}

QList<ResticNode> ResticEngine::listSnapshotDirectory(const EngineConnection &, const QString &,
                                                      const std::optional<QString> &, bool, std::stop_token)
{
    throwNotAvailable("directory listing");
}

QList<ResticNode> ResticEngine::findSnapshotNodes(const EngineConnection &, const QString &, const QString &,
                                                  std::stop_token)
{
    throwNotAvailable("search");
}

void ResticEngine::dumpFile(const EngineConnection &, const QString &, const QString &, const QString &,
                            std::stop_token)
{
    throwNotAvailable("file extraction");
}

EventStream<RestoreProgressEvent> ResticEngine::restore(const EngineConnection &, const QString &,
                                                        const QStringList &, const QString &,
                                                        RestoreOverwriteBehavior)
{
    return EventStream<RestoreProgressEvent>::start(
        [](const EventStream<RestoreProgressEvent>::Yield &, std::stop_token) { throwNotAvailable("restore"); });
}

ForgetPruneResult ResticEngine::forgetAndPrune(const EngineConnection &, RetentionPreset, std::stop_token)
{
    throwNotAvailable("forget and prune");
}

} // namespace halvet
