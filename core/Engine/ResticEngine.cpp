#include "ResticEngine.h"

#include "BackupSourcePaths.h"
#include "ItemErrorDigest.h"
#include "PlanSnapshotTag.h"
#include "ResticBackendNotice.h"
#include "ResticEngineError.h"
#include "ResticFailureClassification.h"
#include "ResticJSONStreamParser.h"
#include "ResticLockHolder.h"
#include "ResticNodeLineReader.h"
#include "SSHLoginKey.h"
#include "Platform/MadeFolders.h"
#include "Platform/RealPath.h"
#include "SnapshotNodeOrder.h"
#include "Engine/ResticExcludeMatcher.h"
#include "Security/SecretRedactor.h"
#include "StrictUtf8.h"
#include "Storage/RemovableMedia.h"
#include "Storage/TildeExpansion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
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

// Stops a repository command whose storage server refused its credentials: restic would retry
// the refused request for many minutes, and no retry can change the answer. Hands every other
// notice of the backend to onNotice, when given.
ResticProcessRunner::ErrorLineWatch backendWatch(std::function<void(const ResticBackendNotice &)> onNotice = {})
{
    return [onNotice = std::move(onNotice)](const QString &line) {
        const std::optional<ResticBackendNotice> notice = ResticBackendNotice::fromErrorLine(line);
        if (!notice)
            return;
        if (notice->kind == ResticBackendNotice::Kind::credentialsRefused)
            throw ResticEngineError::credentialsRefused(notice->reason);
        if (onNotice)
            onNotice(*notice);
    };
}

// A test of a connection ends at the first definite answer, which restic would retry for many
// minutes like any other failure: a bucket that does not exist, nothing listening at the server's
// address, a host name that is not known, a certificate that is not trusted.
ResticProcessRunner::ErrorLineWatch connectionTestWatch(const EngineConnection &connection, const QString &address)
{
    const S3BackendConfig *s3 = connection.backend.s3Config();
    return backendWatch([address, bucket = s3 ? s3->bucket : QString()](const ResticBackendNotice &notice) {
        if (notice.kind == ResticBackendNotice::Kind::bucketMissing && !bucket.isEmpty())
            throw ResticEngineError::bucketNotFound(address, bucket);
        if (!notice.definiteAnswer.isEmpty())
            throw ResticEngineError::serverUnreachable(address, notice.definiteAnswer);
    });
}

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
    std::optional<QString> recordedSHA256;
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
        facts.recordedSHA256 = ResticBinaryLocator::recordedSHA256(path);
        return facts;
    });
    return job.get();
}

} // namespace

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
    arguments << connection.backend.resticOptionArguments(sshLogFile(connection, passwordFile));
    arguments << subcommand;
    return arguments;
}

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
    if (const SFTPBackendConfig *sftp = connection.backend.sftpConfig();
        sftp && sftp->authMethod == SFTPAuthMethod::sshKey && sftp->identityFilePath && !sftp->identityFilePath->isEmpty())
        loginKeyPath = TildeExpansion::expand(*sftp->identityFilePath);
    return RepositoryRun{executable,
                         std::move(arguments),
                         std::move(environment),
                         connection.backend.resticURI(),
                         connection.secrets.sensitiveValues(),
                         std::move(secrets),
                         std::move(loginKeyPath)};
}

ResticProcessRunner::CommandOutput ResticEngine::runRepositoryCommand(const EngineConnection &connection,
                                                                      const QString &executable,
                                                                      const QStringList &subcommand,
                                                                      bool readOnlyNoLock,
                                                                      std::optional<double> timeoutSeconds,
                                                                      std::stop_token stopToken) const
{
    RepositoryRun run = prepareRun(connection, executable, subcommand, readOnlyNoLock);
    try {
        return m_runner.run(run.executable, run.arguments, run.environment, run.repositoryPath, onlySuccess,
                            run.secretsToRedact, timeoutSeconds, stopToken,
                            timeoutSeconds ? connectionTestWatch(connection, run.repositoryPath) : backendWatch());
    } catch (const ResticEngineError &error) {
        throw explainedFailure(run, error, stopToken);
    }
}

ResticEngineError ResticEngine::explainedFailure(const RepositoryRun &run, const ResticEngineError &error,
                                                 std::stop_token stopToken) const
{
    // ssh says only "Permission denied (publickey)" when it cannot use a key whose passphrase it
    // may not ask for.
    if (!run.loginKeyPath || error.kind() != ResticEngineError::Kind::connectionFailed
        || !error.message().contains(QLatin1String("Permission denied")))
        return error;
    const std::optional<SSHLoginKey> key = SSHLoginKey::read(*run.loginKeyPath);
    if (!key || !key->isPassphraseProtected() || key->isHeldByAgent(m_runner, stopToken))
        return error;
    return ResticEngineError::sshKeyNotInAgent(*run.loginKeyPath);
}

EngineBinaryInfo ResticEngine::binaryInfo(std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    // The file is hashed before it is run: a run that changes the file cannot make it pass for
    // the one installed.
    const ExecutableFacts facts = inspectExecutable(executable);
    const auto output = m_runner.run(executable, {QStringLiteral("version"), QStringLiteral("--json")}, {},
                                     std::nullopt, onlySuccess, {}, std::nullopt, stopToken);
    const ResticVersionInfo version = ResticJSONStreamParser::parseVersion(output.stdout);
    return EngineBinaryInfo{executable,
                            version.version,
                            version.goVersion,
                            facts.sha256,
                            facts.architectures,
                            facts.fileSizeBytes,
                            license(),
                            cryptoSuite(),
                            transportSecurity(),
                            sourceURL(),
                            facts.recordedSHA256};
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
                                                        std::stop_token stopToken,
                                                        const QStringList &filterArguments) const
{
    const QString executable = resolveExecutable();
    QStringList subcommand;
    if (stuckTimeout)
        subcommand << QStringLiteral("--stuck-request-timeout") << *stuckTimeout;
    subcommand << QStringLiteral("snapshots") << QStringLiteral("--json") << filterArguments;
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

QString ResticEngine::repositoryID(const EngineConnection &connection, std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    const auto output = runRepositoryCommand(
        connection, executable, {QStringLiteral("cat"), QStringLiteral("config"), QStringLiteral("--json")}, true,
        verifyTimeoutSeconds(), stopToken);
    const QJsonValue id = QJsonDocument::fromJson(output.stdout).object().value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty())
        throw ResticEngineError::decodingFailed(QStringLiteral("cat config"), QStringLiteral("No repository id in the configuration"));
    return id.toString();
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
    runRepositoryCommand(connection, executable, {QStringLiteral("unlock"), QStringLiteral("--json")}, false,
                         std::nullopt, stopToken);
    // restic's unlock removes only the locks of programs that are gone (or very old ones) and
    // says nothing of the rest: a lock still there is held by a running program.
    const auto listed = runRepositoryCommand(connection, executable,
                                             {QStringLiteral("list"), QStringLiteral("locks"), QStringLiteral("--json")},
                                             true, std::nullopt, stopToken);
    const QStringList lockIDs = ResticJSONStreamParser::splitLines(decodeStrictUtf8(listed.stdout).value_or(QString()))
                                    .filter(QRegularExpression(QStringLiteral("^\\s*[0-9a-f]{64}\\s*$")));
    if (lockIDs.isEmpty())
        return;
    QString holder;
    try {
        const auto lock = runRepositoryCommand(connection, executable,
                                               {QStringLiteral("cat"), QStringLiteral("lock"), QStringLiteral("--json"),
                                                lockIDs.first().trimmed()},
                                               true, std::nullopt, stopToken);
        const QJsonObject record = QJsonDocument::fromJson(lock.stdout).object();
        if (record.contains(QLatin1String("pid"))) {
            holder = QStringLiteral("PID %1 on %2 by %3")
                         .arg(QString::number(record.value(QLatin1String("pid")).toInteger()),
                              record.value(QLatin1String("hostname")).toString(),
                              record.value(QLatin1String("username")).toString());
        }
    } catch (const ResticEngineError &error) {
        // The holder may have ended in the meantime; the lock was still there when listed.
        if (error.kind() == ResticEngineError::Kind::cancelled)
            throw;
    }
    throw ResticEngineError::lockInUse(connection.backend.resticURI(),
                                       SecretRedactor::redactPatterns(holder, connection.secrets.sensitiveValues()));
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

namespace {

const QSet<qint32> backupExitCodes{0, 3};

QString keepAllSummary()
{
    return QStringLiteral("Keep all snapshots (no-op)");
}

// restic's own arguments of a backup, up to and including the sources.
QStringList backupArguments(const BackupOptions &options, const QStringList &sources)
{
    QStringList arguments{QStringLiteral("backup"), QStringLiteral("--json")};
    if (options.retryLockDuration && !options.retryLockDuration->isEmpty())
        arguments << QStringLiteral("--retry-lock") << *options.retryLockDuration;
    // restic knows "--exclude-cloud-files" only on Windows and macOS; on Linux the switch would
    // fail every backup as an unknown flag, and there are no cloud placeholder files to skip.
    if (options.excludeCaches)
        arguments << QStringLiteral("--exclude-caches");
    if (options.oneFileSystem)
        arguments << QStringLiteral("--one-file-system");
    if (options.excludeLargerThanGB && *options.excludeLargerThanGB > 0)
        arguments << QStringLiteral("--exclude-larger-than") << QString::number(*options.excludeLargerThanGB) + QLatin1Char('G');
    for (const QString &tag : options.tags) {
        if (!tag.isEmpty())
            arguments << QStringLiteral("--tag") << tag;
    }
    for (const QString &pattern : options.excludes) {
        if (!pattern.isEmpty())
            arguments << QStringLiteral("--exclude") << pattern;
    }
    // A source whose path begins with "-" must not be read as an option.
    arguments << QStringLiteral("--") << sources;
    return arguments;
}

// What a backup leaves on restic's error output (JSON and plain-text lines mixed): the error
// events in order, of restic's "error" records and of the sources it skipped because they do not
// exist, and those two kinds apart.
struct BackupWarnings
{
    QList<BackupProgressEvent> events;
    // The items of restic's "error" records: the files it could not read.
    ItemErrorDigest unreadable;
    QStringList missingSources;
};

// The warning of a source left out because its links lead round in a loop: it is reported as a
// source that does not exist, the way restic reports one it skips.
BackupProgressEvent loopedSourceEvent(const QString &source)
{
    ResticStreamErrorEvent looped;
    looped.item = source;
    looped.during = QStringLiteral("scan");
    looped.error =
        ResticStreamErrorEvent::ErrorDetail{source + QStringLiteral(" leads round in a loop of symbolic links, skipping")};
    return BackupProgressEvent::error(std::move(looped));
}

// `loopedSources` are those the run left out before restic started (loopedSourceEvent()).
BackupWarnings backupWarningsOf(const QString &stderrText, const QStringList &loopedSources)
{
    // restic names a missing source only in a line of plain text, even with "--json", and still
    // ends with exit status 0 when another source exists.
    static const QLatin1String missingSuffix(" does not exist, skipping");
    BackupWarnings warnings;
    for (const QString &source : loopedSources) {
        warnings.missingSources.append(source);
        warnings.events.append(loopedSourceEvent(source));
    }
    for (const QString &piece : ResticJSONStreamParser::splitLines(stderrText)) {
        const QString line = piece.trimmed();
        if (line.endsWith(missingSuffix) && line.size() > missingSuffix.size()) {
            ResticStreamErrorEvent missing;
            missing.item = line.chopped(missingSuffix.size());
            missing.during = QStringLiteral("scan");
            missing.error = ResticStreamErrorEvent::ErrorDetail{line};
            warnings.missingSources.append(*missing.item);
            warnings.events.append(BackupProgressEvent::error(std::move(missing)));
            continue;
        }
        if (!line.startsWith(QLatin1Char('{')))
            continue;
        try {
            BackupProgressEvent event = ResticJSONStreamParser::parseBackupEvent(line);
            if (const auto *error = event.as<BackupProgressEvent::Error>()) {
                warnings.unreadable.add(error->event);
                warnings.events.append(std::move(event));
            }
        } catch (const ResticEngineError &) {
            // A line that is not one of restic's records is only text.
        }
    }
    return warnings;
}

// The warning that ends a backup that skipped unreadable items (exit status 3) or sources that do
// not exist, each kind named as what it is: how many unreadable items and the first few, however
// many restic reported (one error record per item, without bound), and every missing source.
BackupProgressEvent backupWarning(qint32 status, const BackupWarnings &warnings)
{
    const QString missing = warnings.missingSources.join(QStringLiteral(", "));
    if (status != 3)
        return BackupProgressEvent::completedWithWarnings(
            QStringLiteral("Snapshot created, but these sources do not exist and were not backed up: ") + missing, 0, {},
            warnings.missingSources);
    const ItemErrorDigest &digest = warnings.unreadable;
    QString message = digest.count() == 0
        ? QStringLiteral("Snapshot created, but some unreadable source files were skipped (exit code 3).")
        : QStringLiteral("Snapshot created with skipped unreadable files: ")
            + ItemErrorDigest::englishSummary(digest.count(), digest.firstItems()) + QLatin1Char('.');
    if (!warnings.missingSources.isEmpty())
        message += QStringLiteral(" These sources do not exist and were not backed up: ") + missing;
    return BackupProgressEvent::completedWithWarnings(message, digest.count(), digest.firstItems(),
                                                      warnings.missingSources);
}

// A restore ends with status 1 both when restic could not restore some items and when it failed
// as a whole; status 1 is read here, every other failure by the runner.
const QSet<qint32> restoreExitCodes{0, 1};

// The error records a restore leaves on restic's error output, in order.
QList<RestoreProgressEvent> restoreErrorsOf(const QString &stderrText)
{
    QList<RestoreProgressEvent> errors;
    for (const QString &piece : ResticJSONStreamParser::splitLines(stderrText)) {
        const QString line = piece.trimmed();
        if (!line.startsWith(QLatin1Char('{')))
            continue;
        try {
            RestoreProgressEvent event = ResticJSONStreamParser::parseRestoreEvent(line);
            if (event.is<RestoreProgressEvent::Error>())
                errors.append(std::move(event));
        } catch (const ResticEngineError &) {
            // A line that is not one of restic's records is only text.
        }
    }
    return errors;
}

// restic's failure of a restore, naming the first items it could not restore when it reported any.
ResticEngineError restoreFailure(qint32 status, const QString &redactedStderr, const ItemErrorDigest &digest,
                                 const QString &repositoryPath, const QStringList &secretsToRedact)
{
    const ResticEngineError failure = ResticFailureClassification::classifyFailure(
        status, redactedStderr, QString(), repositoryPath, secretsToRedact);
    if (digest.count() == 0 || failure.kind() != ResticEngineError::Kind::commandFailed)
        return failure;
    QString message = failure.message().trimmed();
    while (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return ResticEngineError::commandFailed(
        failure.exitStatus(), message + QStringLiteral(". Could not restore ")
                                  + ItemErrorDigest::englishSummary(digest.count(), digest.firstItems())
                                  + QLatin1Char('.'));
}

void addTo(std::optional<qint64> &sum, const std::optional<qint64> &value)
{
    if (value)
        sum = sum.value_or(0) + *value;
}

// A status line of one of several runs of a restore, as a line of the whole: the counts go on
// from those of the runs before, and the run's fraction is its share of the whole.
void countOn(RestoreStatusEvent &line, const RestoreSummaryEvent &before, double start, double share)
{
    if (line.percentDone)
        line.percentDone = start + *line.percentDone * share;
    for (const auto &[field, done] : {std::pair{&line.totalFiles, &before.totalFiles},
                                      std::pair{&line.filesRestored, &before.filesRestored},
                                      std::pair{&line.filesSkipped, &before.filesSkipped},
                                      std::pair{&line.totalBytes, &before.totalBytes},
                                      std::pair{&line.bytesRestored, &before.bytesRestored},
                                      std::pair{&line.bytesSkipped, &before.bytesSkipped}}) {
        if (*field)
            addTo(*field, *done);
    }
}

void addUp(RestoreSummaryEvent &total, const RestoreSummaryEvent &run)
{
    addTo(total.secondsElapsed, run.secondsElapsed);
    addTo(total.totalFiles, run.totalFiles);
    addTo(total.filesRestored, run.filesRestored);
    addTo(total.filesSkipped, run.filesSkipped);
    addTo(total.totalBytes, run.totalBytes);
    addTo(total.bytesRestored, run.bytesRestored);
    addTo(total.bytesSkipped, run.bytesSkipped);
}

// restic reads a blank snapshot ID as the latest snapshot (and a search as one of every snapshot).
void requireSnapshotID(const QString &snapshotID)
{
    if (snapshotID.trimmed().isEmpty())
        throw ResticEngineError::commandFailed(1, QStringLiteral("No snapshot ID was given."));
}

// The reason restic gives on its error output for skipping the snapshot of a search
// ("Ignoring "<id>": <reason>"), which it does with exit status 0.
std::optional<QString> ignoredSnapshotReason(const QString &stderrText)
{
    static const QLatin1String ignoring("Ignoring \"");
    for (const QString &piece : ResticJSONStreamParser::splitLines(stderrText)) {
        const QString line = piece.trimmed();
        if (!line.startsWith(ignoring))
            continue;
        const qsizetype colon = line.indexOf(QLatin1String("\": "), ignoring.size());
        return colon < 0 ? line : line.sliced(colon + 3);
    }
    return std::nullopt;
}

// A snapshot path as restic lists it: absolute and clean.
QString cleanSnapshotPath(const QString &path)
{
    return QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

QString nodeKindName(const QString &type)
{
    if (type == QLatin1String("dir"))
        return QStringLiteral("folder");
    if (type == QLatin1String("symlink"))
        return QStringLiteral("symbolic link");
    return type;
}

// The listing's path argument and the path of the listed folder itself (whose own entry is dropped
// from a flat listing).
struct ListingPaths
{
    std::optional<QString> argument;
    std::optional<QString> ownPath;
};

ListingPaths listingPaths(const std::optional<QString> &directoryPath, bool recursive)
{
    if (!directoryPath || directoryPath->trimmed().isEmpty()) {
        if (recursive)
            return {};
        return {QStringLiteral("/"), QStringLiteral("/")};
    }
    if (*directoryPath == QLatin1String("/"))
        return {QStringLiteral("/"), QStringLiteral("/")};
    QString argument = *directoryPath;
    if (!argument.startsWith(QLatin1Char('/')))
        argument.prepend(QLatin1Char('/'));
    QString ownPath = argument;
    while (ownPath.endsWith(QLatin1Char('/')))
        ownPath.chop(1);
    return {argument, ownPath};
}

// Whether the calling thread should stop: a cancellation, not a failure of the command.
bool isCancellation(const std::exception &error, const std::stop_token &stopToken)
{
    if (stopToken.stop_requested())
        return true;
    const auto *engineError = dynamic_cast<const ResticEngineError *>(&error);
    return engineError && engineError->kind() == ResticEngineError::Kind::cancelled;
}

} // namespace

void ResticEngine::streamRepositoryCommand(const RepositoryRun &run, const QSet<qint32> &allowedExitCodes,
                                           const std::function<void(const QString &line)> &onLine,
                                           const std::function<void(qint32 status, const QString &redactedStderr)> &onExit,
                                           std::stop_token stopToken,
                                           const ResticProcessRunner::ErrorLineWatch &watchErrorLines) const
{
    // An exception from onLine must not unwind through the runner, which would kill restic from
    // under its lock: it stops restic the gentle way and is thrown once restic has ended.
    std::exception_ptr lineFailure;
    try {
        m_runner.streamItems(
            run.executable, run.arguments, run.environment, run.repositoryPath, allowedExitCodes, run.secretsToRedact,
            [&](const ResticProcessRunner::StreamItem &item) {
                if (stopToken.stop_requested())
                    return false;
                try {
                    if (item.kind == ResticProcessRunner::StreamItem::Kind::line)
                        onLine(item.text);
                    else if (onExit) // the ending's status is 0 for succeededWithErrorOutput
                        onExit(item.status, item.stderr);
                } catch (...) {
                    lineFailure = std::current_exception();
                    return false;
                }
                return true;
            },
            stopToken, watchErrorLines ? watchErrorLines : backendWatch());
    } catch (const ResticEngineError &error) {
        if (lineFailure)
            std::rethrow_exception(lineFailure);
        throw explainedFailure(run, error, stopToken);
    }
}

EventStream<BackupProgressEvent> ResticEngine::backup(const EngineConnection &connection, const QStringList &sources,
                                                      const BackupOptions &options)
{
    using Stream = EventStream<BackupProgressEvent>;
    return Stream::start([self = *this, connection, sources, options](const Stream::Yield &yield,
                                                                     std::stop_token stopToken) {
        const QString executable = self.resolveExecutable();
        // A source whose links lead round in a loop has nothing behind it, and restic would keep
        // the bare link: it is left out, a source that does not exist. With no other source, the
        // run fails as restic's own does when none exists.
        QStringList reachable;
        QStringList looped;
        for (const QString &source : sources)
            (BackupSourcePaths::leadsRoundInALoop(source) ? looped : reachable).append(source);
        if (reachable.isEmpty() && !looped.isEmpty()) {
            for (const QString &source : std::as_const(looped))
                yield(loopedSourceEvent(source));
            throw ResticEngineError::commandFailed(1, QStringLiteral("Fatal: all source directories/files do not exist"));
        }
        // With "--json" restic waits for another program's lock without a word. A first try that
        // does not wait learns at once whether a lock is in the way, and whose it is; only then
        // does the backup wait for it as long as the options allow.
        BackupOptions firstTry = options;
        firstTry.retryLockDuration.reset();
        const bool mayWait = options.retryLockDuration && !options.retryLockDuration->isEmpty();
        self.runPastLocks(
            connection, executable,
            [&](bool waitForLock) {
                self.runBackupCommand(connection, executable, reachable, looped, waitForLock ? options : firstTry,
                                      yield, stopToken);
            },
            mayWait,
            [&yield](const ResticLockNotice &notice) { yield(BackupProgressEvent::lockNotice(notice)); }, stopToken);
    });
}

void ResticEngine::runBackupCommand(const EngineConnection &connection, const QString &executable,
                                    const QStringList &sources, const QStringList &loopedSources,
                                    const BackupOptions &options,
                                    const EventStream<BackupProgressEvent>::Yield &yield,
                                    std::stop_token stopToken) const
{
    {
        RepositoryRun run = prepareRun(connection, executable, backupArguments(options, sources), false);
        run.environment.insert(QStringLiteral("RESTIC_PROGRESS_FPS"), QString::number(options.progressFPS));

        streamRepositoryCommand(
            run, backupExitCodes,
            [&yield, &run](const QString &line) {
                yield(ResticJSONStreamParser::parseBackupEvent(line, run.secretsToRedact));
            },
            [&yield, &loopedSources](qint32 status, const QString &redactedStderr) {
                // restic reports the files it could not read (exit status 3) and the sources that
                // do not exist (also with status 0) on its error output; they come as error events
                // before the warning that ends the run, the sources left out as loops first.
                BackupWarnings warnings = backupWarningsOf(redactedStderr, loopedSources);
                if (status != 3 && warnings.missingSources.isEmpty())
                    return;
                BackupProgressEvent ending = backupWarning(status, warnings);
                for (BackupProgressEvent &event : warnings.events)
                    yield(std::move(event));
                yield(std::move(ending));
            },
            stopToken, backendWatch([&yield](const ResticBackendNotice &notice) {
                yield(notice.kind == ResticBackendNotice::Kind::resumed
                          ? BackupProgressEvent::backendResumed()
                          : BackupProgressEvent::backendRetrying(notice.reason));
            }));
        // `run` goes here, wiping the secrets before the stream reports its end.
    }
}

QList<ResticNode> ResticEngine::listSnapshotDirectory(const EngineConnection &connection, const QString &snapshotID,
                                                      const std::optional<QString> &directoryPath, bool recursive,
                                                      std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    requireSnapshotID(snapshotID);
    const ListingPaths paths = listingPaths(directoryPath, recursive);
    QStringList subcommand{QStringLiteral("ls"), QStringLiteral("--json")};
    if (recursive)
        subcommand << QStringLiteral("--recursive");
    subcommand << QStringLiteral("--") << snapshotID;
    if (paths.argument)
        subcommand << *paths.argument;
    RepositoryRun run = prepareRun(connection, executable, subcommand, true);

    QList<ResticNode> nodes;
    ResticNodeLineReader reader;
    // The names are collated as the nodes come, while restic is still listing.
    SnapshotNodeOrder order;
    streamRepositoryCommand(
        run, onlySuccess,
        [&](const QString &line) {
            std::optional<ResticNode> node = reader.read(line);
            if (node && !(!recursive && paths.ownPath && node->path == *paths.ownPath)) {
                order.add(*node);
                nodes.append(std::move(*node));
            }
        },
        {}, stopToken);
    run.secrets.cleanup();
    // No squeeze: it would copy the whole list once more at the moment of the largest use.
    order.sortAdded(nodes);
    return nodes;
}

QList<ResticNode> ResticEngine::findSnapshotNodes(const EngineConnection &connection, const QString &snapshotID,
                                                  const QString &pattern, std::stop_token stopToken)
{
    const QString trimmed = pattern.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString executable = resolveExecutable();
    requireSnapshotID(snapshotID);
    const bool isGlob = trimmed.contains(QLatin1Char('*')) || trimmed.contains(QLatin1Char('?'));
    const QString sent = isGlob ? trimmed : QLatin1Char('*') + escapeResticGlob(trimmed) + QLatin1Char('*');
    const auto output = runRepositoryCommand(connection, executable,
                                             {QStringLiteral("find"), QStringLiteral("--json"), QStringLiteral("-i"),
                                              QStringLiteral("-s"), snapshotID, QStringLiteral("--"), sent},
                                             true, std::nullopt, stopToken);
    // A snapshot restic cannot find is skipped with a warning and no match: that is no answer.
    if (const std::optional<QString> reason = ignoredSnapshotReason(decodeUtf8OrEmpty(output.stderr)))
        throw ResticEngineError::commandFailed(
            1, SecretRedactor::redactPatterns(*reason, connection.secrets.sensitiveValues()));
    return ResticJSONStreamParser::parseFindMatches(output.stdout);
}

QHash<QString, ResticNode> ResticEngine::findNodeInSnapshots(const EngineConnection &connection,
                                                           const QStringList &snapshotIDs, const QString &nodePath,
                                                           std::stop_token stopToken)
{
    // Only an absolute, clean path names a node; the root is no entry of any snapshot (and as a
    // pattern it would match the whole tree).
    const QString &wanted = nodePath;
    if (snapshotIDs.isEmpty() || wanted == QLatin1String("/") || cleanSnapshotPath(wanted) != wanted)
        return {};
    const QString executable = resolveExecutable();
    QStringList subcommand{QStringLiteral("find"), QStringLiteral("--json")};
    for (const QString &snapshotID : snapshotIDs) {
        requireSnapshotID(snapshotID);
        subcommand << QStringLiteral("--snapshot") << snapshotID;
    }
    // An absolute pattern makes restic descend only along the path in each snapshot; it matches
    // what lies below the path too, so only the node of the path itself is taken.
    subcommand << QStringLiteral("--") << escapeResticGlob(wanted);
    const auto output = runRepositoryCommand(connection, executable, subcommand, true, std::nullopt, stopToken);
    QHash<QString, ResticNode> found;
    for (const ResticFindSnapshotResult &result : ResticJSONStreamParser::parseFindResults(output.stdout)) {
        for (const ResticNode &match : result.matches) {
            if (match.path != wanted)
                continue;
            ResticNode node = match;
            // find leaves the size of an empty file out, where a listing gives 0.
            if (node.isFile() && !node.size)
                node.size = 0;
            found.insert(result.snapshot, node);
            break;
        }
    }
    return found;
}

void ResticEngine::dumpFile(const EngineConnection &connection, const QString &snapshotID, const QString &nodePath,
                            const QString &destinationFileURL, std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    requireSnapshotID(snapshotID);
    // restic dumps a folder as a tar stream (an empty one is 1024 zero bytes), which would pass for
    // the file: only a file is extracted.
    requireFileNode(connection, executable, snapshotID, nodePath, stopToken);
    // The file takes the place of what stands at the destination: a link there is followed, and
    // the file it leads to is replaced, not the link.
    const QString destination = RealPath::of(destinationFileURL);
    RepositoryRun run = prepareRun(connection, executable,
                                   {QStringLiteral("dump"), QStringLiteral("--"), snapshotID, nodePath}, true);
    try {
        m_runner.runToFile(run.executable, run.arguments, run.environment, destination, run.repositoryPath,
                           run.secretsToRedact, stopToken);
    } catch (const ResticEngineError &error) {
        throw explainedFailure(run, error, stopToken);
    }
}

void ResticEngine::requireFileNode(const EngineConnection &connection, const QString &executable,
                                   const QString &snapshotID, const QString &nodePath, std::stop_token stopToken) const
{
    const QString wanted = cleanSnapshotPath(nodePath);
    const auto notAFile = [&wanted](const QString &kind) {
        return ResticEngineError::commandFailed(
            1, QStringLiteral("Cannot extract \"%1\": it is a %2, not a file.").arg(wanted, kind));
    };
    if (wanted == QLatin1String("/"))
        throw notAFile(nodeKindName(QStringLiteral("dir")));

    RepositoryRun run = prepareRun(connection, executable,
                                   {QStringLiteral("ls"), QStringLiteral("--json"), QStringLiteral("--"), snapshotID, wanted},
                                   true);
    bool isFile = false;
    ResticNodeLineReader reader;
    // A folder's listing goes on with its entries: the answer is known at its own line.
    streamRepositoryCommand(
        run, onlySuccess,
        [&](const QString &line) {
            const std::optional<ResticNode> node = reader.read(line);
            if (!node || node->path != wanted)
                return;
            if (node->type != QLatin1String("file"))
                throw notAFile(nodeKindName(node->type));
            isFile = true;
        },
        {}, stopToken);
    if (!isFile)
        throw ResticEngineError::commandFailed(
            1, QStringLiteral("Cannot extract \"%1\": the snapshot holds no such file.").arg(wanted));
}

EventStream<RestoreProgressEvent> ResticEngine::restore(const EngineConnection &connection, const QString &snapshotID,
                                                        const QStringList &includePaths, const QString &targetDirectory,
                                                        RestoreOverwriteBehavior overwrite)
{
    using Stream = EventStream<RestoreProgressEvent>;
    return Stream::start([self = *this, connection, snapshotID, includePaths, targetDirectory,
                          overwrite](const Stream::Yield &yield, std::stop_token stopToken) {
        const QString executable = self.resolveExecutable();
        requireSnapshotID(snapshotID);

        QStringList cleaned;
        for (const QString &path : includePaths) {
            const QString trimmed = path.trimmed();
            if (!trimmed.isEmpty())
                cleaned << trimmed;
        }
        if (!includePaths.isEmpty() && cleaned.isEmpty())
            throw ResticEngineError::commandFailed(
                2, QStringLiteral("Restore aborted: includePaths contained only empty strings."));

        // restic replaces a link given as its target with a new, empty folder: it is given the
        // folder the link leads to, as the kernel reaches it.
        const QString target = RealPath::of(targetDirectory);
        const QList<RestoreRunPlan::Run> runs =
            self.restoreRuns(connection, executable, snapshotID, target, cleaned, stopToken);

        // Several runs make one restore: the progress counts on from run to run, and one summary
        // adds up theirs.
        const qsizetype count = runs.size();
        RestoreSummaryEvent total;
        for (qsizetype index = 0; index < count; ++index) {
            self.runRestoreCommand(
                connection, executable, snapshotID, runs.at(index), overwrite,
                [&](RestoreProgressEvent event) {
                    if (count > 1) {
                        if (auto *status = std::get_if<RestoreProgressEvent::Status>(&event.value)) {
                            countOn(status->event, total, double(index) / double(count), 1.0 / double(count));
                        } else if (const auto *summary = event.as<RestoreProgressEvent::Summary>()) {
                            addUp(total, summary->event);
                            return;
                        }
                    }
                    yield(std::move(event));
                },
                stopToken);
        }
        if (count > 1)
            yield(RestoreProgressEvent::summary(total));
    });
}

QList<RestoreRunPlan::Run> ResticEngine::restoreRuns(const EngineConnection &connection, const QString &executable,
                                                     const QString &snapshotID, const QString &target,
                                                     const QStringList &includes, std::stop_token stopToken) const
{
    const QList<RestoreRunPlan::Run> asked{{QStringLiteral("/"), target, includes, {}}};
    // A path that is not absolute is a pattern restic matches at any depth: it has no one place.
    QStringList paths;
    for (const QString &include : includes) {
        if (!include.startsWith(QLatin1Char('/')))
            return asked;
        paths << cleanSnapshotPath(include);
    }
    RestoreRunPlan plan(target, paths);
    if (const std::optional<QStringList> &listing = plan.listing()) {
        QStringList subcommand{QStringLiteral("ls"), QStringLiteral("--json"), QStringLiteral("--recursive"),
                               QStringLiteral("--"), snapshotID};
        subcommand << *listing;
        RepositoryRun run = prepareRun(connection, executable, subcommand, true);
        ResticNodeLineReader reader;
        streamRepositoryCommand(
            run, onlySuccess,
            [&](const QString &line) {
                const std::optional<ResticNode> node = reader.read(line);
                if (node && node->type == QLatin1String("dir"))
                    plan.visitFolder(node->path);
            },
            {}, stopToken);
    }
    // A folder restored where a link leads: never into the location's own repository, and only
    // into a folder (restic would stop at a file, after the runs before it).
    const std::optional<QString> repository = connection.backend.localPath()
        ? std::optional(RealPath::of(TildeExpansion::expand(*connection.backend.localPath())))
        : std::nullopt;
    for (const RestoreRunPlan::LinkedFolder &linked : plan.linkedFolders()) {
        const auto refuse = [&linked](const QString &reason) {
            return ResticEngineError::commandFailed(
                1, QStringLiteral("Cannot restore \"%1\": the link \"%2\" %3.").arg(linked.folder, linked.link, reason));
        };
        if (repository
            && (linked.realFolder == *repository || linked.realFolder.startsWith(*repository + QLatin1Char('/'))))
            throw refuse(QStringLiteral("leads into this location's repository"));
        const QFileInfo real(linked.realFolder);
        if (real.exists() && !real.isDir())
            throw refuse(QStringLiteral("leads to no folder"));
    }
    const QList<RestoreRunPlan::Run> runs = plan.runs();
    return runs.isEmpty() ? asked : runs;
}

void ResticEngine::runRestoreCommand(const EngineConnection &connection, const QString &executable,
                                     const QString &snapshotID, const RestoreRunPlan::Run &restore,
                                     RestoreOverwriteBehavior overwrite,
                                     const std::function<void(RestoreProgressEvent)> &deliver,
                                     std::stop_token stopToken) const
{
    QStringList subcommand{QStringLiteral("restore"), QStringLiteral("--json"), QStringLiteral("--overwrite"),
                           resticFlagValue(overwrite), QStringLiteral("--target"), restore.target};
    for (const QString &path : restore.includes)
        subcommand << QStringLiteral("--include") << escapeResticGlob(path);
    for (const QString &path : restore.excludes)
        subcommand << QStringLiteral("--exclude") << escapeResticGlob(path);
    // The snapshot ID after "--": an ID such as "--help" or "--target=…" must not be read as
    // an option. "<id>:<folder>" restores the folder's contents into the target.
    const bool whole = restore.subfolder == QLatin1String("/");
    subcommand << QStringLiteral("--") << (whole ? snapshotID : snapshotID + QLatin1Char(':') + restore.subfolder);
    RepositoryRun run = prepareRun(connection, executable, subcommand, true);
    run.environment.insert(QStringLiteral("RESTIC_PROGRESS_FPS"), QString::number(restoreProgressFPS));

    // Items are named from the restored folder: the snapshot's path goes in front.
    const auto inSnapshot = [&restore, whole](RestoreProgressEvent event) {
        auto *error = std::get_if<RestoreProgressEvent::Error>(&event.value);
        if (!whole && error && error->event.item && error->event.item->startsWith(QLatin1Char('/')))
            error->event.item = restore.subfolder + *error->event.item;
        return event;
    };

    // The target is made last, when nothing else stands in the way; a restore that fails
    // before writing into it leaves none of the folders it made.
    const MadeFolders made = MadeFolders::make(restore.target);
    try {
        // restic writes the items it could not restore to its error output and then fails
        // with status 1 and only their number: the items come as error events, and the
        // failure names the first of them.
        streamRepositoryCommand(
            run, restoreExitCodes,
            [&](const QString &line) { deliver(inSnapshot(ResticJSONStreamParser::parseRestoreEvent(line, run.secretsToRedact))); },
            [&](qint32 status, const QString &redactedStderr) {
                ItemErrorDigest digest;
                for (RestoreProgressEvent &event : restoreErrorsOf(redactedStderr)) {
                    event = inSnapshot(std::move(event));
                    digest.add(event.as<RestoreProgressEvent::Error>()->event);
                    deliver(std::move(event));
                }
                if (status != 0)
                    throw restoreFailure(status, redactedStderr, digest, run.repositoryPath, run.secretsToRedact);
            },
            stopToken);
    } catch (...) {
        made.removeEmpty();
        throw;
    }
}

ResticEngine::ForgetGroupPayload ResticEngine::ForgetGroupPayload::fromJson(const QJsonObject &object,
                                                                            const QString &path)
{
    ForgetGroupPayload group;
    ResticJSONObjectReader reader(object, path);
    reader.field("keep", group.keep);
    reader.field("remove", group.remove);
    return group;
}

std::optional<ResticEngine::ForgetSummary> ResticEngine::readForgetSummary(const QString &output)
{
    for (const QString &piece : ResticJSONStreamParser::splitLines(output)) {
        const QString line = piece.trimmed();
        if (!line.startsWith(QLatin1Char('[')))
            continue;
        ForgetSummary summary;
        summary.line = line.toUtf8();
        try {
            summary.groups = ResticJSONStreamParser::decode<QList<ForgetGroupPayload>>(summary.line, QStringLiteral("forget"));
            return summary;
        } catch (const ResticEngineError &) {
            // Not the summary: look further.
        }
    }
    return std::nullopt;
}

std::optional<ResticEngine::ForgetCounts> ResticEngine::parseForgetJSONSummary(const QString &output)
{
    const std::optional<ForgetSummary> summary = readForgetSummary(output);
    if (!summary)
        return std::nullopt;
    ForgetCounts counts;
    for (const ForgetGroupPayload &group : summary->groups) {
        counts.kept += group.keep ? group.keep->size() : 0;
        counts.removed += group.remove ? group.remove->size() : 0;
    }
    return counts;
}

QStringList ResticEngine::forgetFilterArguments(const ForgetFilter &filter)
{
    QStringList arguments{QStringLiteral("--host"), filter.host};
    // restic records each source as a clean absolute path and compares the filter's paths with
    // them as text: "/data/" would match nothing.
    for (const QString &path : filter.paths)
        arguments << QStringLiteral("--path") << QDir::cleanPath(path);
    return arguments;
}

bool ResticEngine::holdsExactly(const ForgetFilter &filter, const QString &host, const QStringList &paths)
{
    if (host != filter.host)
        return false;
    QSet<QString> wanted;
    for (const QString &path : filter.paths)
        wanted.insert(QDir::cleanPath(path));
    return QSet<QString>(paths.begin(), paths.end()) == wanted;
}

bool ResticEngine::holdsSnapshot(const ForgetFilter &filter, const ResticSnapshot &snapshot)
{
    const QString host = snapshot.hostname.value_or(QString());
    if (!filter.planTag.isEmpty() && host == filter.host && snapshot.tags && snapshot.tags->contains(filter.planTag))
        return true;
    return filter.thinsUnmarked && holdsUnmarked(filter, snapshot);
}

bool ResticEngine::holdsUnmarked(const ForgetFilter &filter, const ResticSnapshot &snapshot)
{
    return !PlanSnapshotTag::marks(snapshot.tags) && holdsExactly(filter, snapshot.hostname.value_or(QString()), snapshot.paths);
}

std::optional<ResticEngine::FilteredGroups> ResticEngine::selectFilteredGroups(const QString &output,
                                                                               const ForgetFilter &filter,
                                                                               bool byPlanTag)
{
    const std::optional<ForgetSummary> summary = readForgetSummary(output);
    if (!summary)
        return output.trimmed().isEmpty() ? std::optional<FilteredGroups>(FilteredGroups{}) : std::nullopt;
    const QJsonArray raw = QJsonDocument::fromJson(summary->line).array();
    FilteredGroups selected;
    for (qsizetype index = 0; index < summary->groups.size(); ++index) {
        const QJsonObject object = raw.at(index).toObject();
        const QString host = object.value(QLatin1String("host")).toString();
        if (byPlanTag ? host != filter.host : !holdsUnmarkedGroup(filter, object))
            continue;
        const ForgetGroupPayload &group = summary->groups.at(index);
        selected.kept += group.keep ? group.keep->size() : 0;
        for (qsizetype entry = 0; group.remove && entry < group.remove->size(); ++entry)
            selected.removeIDs << group.remove->at(entry).id;
        selected.groups.append(object);
    }
    return selected;
}

bool ResticEngine::holdsUnmarkedGroup(const ForgetFilter &filter, const QJsonObject &group)
{
    QStringList paths;
    for (const QJsonValue &path : group.value(QLatin1String("paths")).toArray())
        paths << path.toString();
    std::optional<QStringList> tags;
    if (group.value(QLatin1String("tags")).isArray()) {
        tags.emplace();
        for (const QJsonValue &tag : group.value(QLatin1String("tags")).toArray())
            tags->append(tag.toString());
    }
    return !PlanSnapshotTag::marks(tags) && holdsExactly(filter, group.value(QLatin1String("host")).toString(), paths);
}

ResticProcessRunner::CommandOutput ResticEngine::runWaitingForLock(const EngineConnection &connection,
                                                                   const QString &executable,
                                                                   const QStringList &subcommand,
                                                                   const LockWaitNotice &onLockWait,
                                                                   std::stop_token stopToken) const
{
    // restic says nothing while it waits for a lock when its output is JSON, and prune's "repo
    // already locked, waiting" comes only with its report: with someone to tell, the first try
    // asks restic at once.
    if (!onLockWait)
        return runRepositoryCommand(connection, executable, subcommand, false, std::nullopt, stopToken);
    QStringList firstTry = subcommand;
    const qsizetype retry = firstTry.indexOf(QStringLiteral("--retry-lock"));
    if (retry >= 0)
        firstTry.remove(retry, 2);
    ResticProcessRunner::CommandOutput output;
    runPastLocks(
        connection, executable,
        [&](bool waitForLock) {
            output = runRepositoryCommand(connection, executable, waitForLock ? subcommand : firstTry, false,
                                          std::nullopt, stopToken);
        },
        retry >= 0, onLockWait, stopToken);
    return output;
}

void ResticEngine::runPastLocks(const EngineConnection &connection, const QString &executable,
                                const std::function<void(bool waitForLock)> &attempt, bool mayWait,
                                const LockWaitNotice &onLockWait, std::stop_token stopToken) const
{
    const auto tell = [&onLockWait](ResticLockNotice::Kind kind, const QString &resticMessage) {
        if (onLockWait)
            onLockWait(ResticLockNotice{kind, resticMessage});
    };
    bool removedStale = false;
    for (;;) {
        try {
            attempt(false);
            return;
        } catch (const ResticEngineError &error) {
            if (error.kind() != ResticEngineError::Kind::repositoryLocked || stopToken.stop_requested())
                throw;
            if (!removedStale && removeStaleLocks(connection, executable, error.message(), stopToken)) {
                removedStale = true;
                tell(ResticLockNotice::Kind::staleLockRemoved, error.message());
                continue;
            }
            if (!mayWait)
                throw;
            tell(ResticLockNotice::Kind::waiting, error.message());
        }
        attempt(true);
        return;
    }
}

bool ResticEngine::removeStaleLocks(const EngineConnection &connection, const QString &executable,
                                    const QString &resticMessage, std::stop_token stopToken) const
{
    const std::optional<ResticLockHolder> holder = ResticLockHolder::findIn(resticMessage);
    if (!holder || !holder->hasEndedOnThisComputer())
        return false;
    QString said;
    try {
        said = decodeUtf8OrEmpty(
            runRepositoryCommand(connection, executable, {QStringLiteral("unlock"), QStringLiteral("--json")}, false,
                                 std::nullopt, stopToken)
                .stdout);
    } catch (const ResticEngineError &error) {
        // An unlock that fails leaves the lock to be waited for, as any other.
        if (error.kind() == ResticEngineError::Kind::cancelled || stopToken.stop_requested())
            throw;
        return false;
    }
    // restic counts what it removed ("successfully removed 1 locks") and says nothing when that is
    // none: its own check found the program still running.
    static const QRegularExpression removed(QStringLiteral("removed (\\d+) lock"));
    const QRegularExpressionMatch match = removed.match(said);
    return match.hasMatch() && match.captured(1).toLongLong() > 0;
}

ForgetPruneResult ResticEngine::forgetAndPruneFiltered(const EngineConnection &connection, RetentionPreset preset,
                                                       const ForgetFilter &filter, std::stop_token stopToken,
                                                       const LockWaitNotice &onLockWait) const
{
    // The plan tag's snapshots are found by the tag, whatever paths restic recorded in them (a
    // source that did not exist is left out). The unmarked ones are narrowed by restic's "--path",
    // which also selects the snapshots of a plan that backs up more folders than this one, and
    // grouped by their tags as well, so that no group holds both kinds: the marked ones, another
    // plan's or this one's, never take the unmarked ones' daily, weekly or monthly places, nor
    // these theirs. What is counted or removed is only the filter's own groups.
    const bool tagged = !filter.planTag.isEmpty();
    const QStringList taggedArguments{QStringLiteral("--host"), filter.host, QStringLiteral("--tag"), filter.planTag};
    if (preset == RetentionPreset::keepAll) {
        const QList<ResticSnapshot> snapshots =
            runSnapshotsCommand(connection, std::nullopt, std::nullopt, stopToken,
                                tagged ? QStringList{QStringLiteral("--host"), filter.host} : forgetFilterArguments(filter));
        const qint64 count = std::count_if(snapshots.begin(), snapshots.end(),
                                           [&](const ResticSnapshot &snapshot) { return holdsSnapshot(filter, snapshot); });
        ForgetPruneResult result{preset, count, 0, QDateTime::currentDateTimeUtc(), keepAllSummary()};
        if (!filter.thinsUnmarked) {
            result.unmarkedLeftCount = std::count_if(snapshots.begin(), snapshots.end(), [&](const ResticSnapshot &snapshot) {
                return holdsUnmarked(filter, snapshot);
            });
        }
        return result;
    }

    const QString executable = resolveExecutable();
    // A dry run only reads the snapshots; without the no-lock switch restic would lock the
    // repository exclusively for it.
    const auto plan = [&](const QStringList &selection, const QString &groupBy, bool byPlanTag) {
        QStringList dryRun{QStringLiteral("forget")};
        dryRun << resticForgetPolicyArguments(preset) << selection;
        dryRun << QStringLiteral("--group-by") << groupBy << QStringLiteral("--dry-run") << QStringLiteral("--json");
        const auto planned = runRepositoryCommand(connection, executable, dryRun, true, std::nullopt, stopToken);
        const std::optional<QString> plannedText = decodeStrictUtf8(planned.stdout);
        const std::optional<FilteredGroups> selected =
            plannedText ? selectFilteredGroups(*plannedText, filter, byPlanTag) : std::nullopt;
        // Without the summary nothing is known about what the preset keeps: removing nothing and
        // reporting success would hide that.
        if (!selected)
            throw ResticEngineError::decodingFailed(QStringLiteral("forget"),
                                                    QStringLiteral("no forget summary | payload: ") +
                                                        ResticJSONStreamParser::payloadExcerpt(planned.stdout, connection.secrets.sensitiveValues()));
        return *selected;
    };
    FilteredGroups selected;
    if (tagged)
        selected = plan(taggedArguments, QStringLiteral("host"), true);
    const FilteredGroups older = plan(forgetFilterArguments(filter), QStringLiteral("host,paths,tags"), false);
    qint64 unmarkedLeft = 0;
    if (filter.thinsUnmarked) {
        for (const QJsonValue &group : older.groups)
            selected.groups.append(group);
        selected.kept += older.kept;
        selected.removeIDs += older.removeIDs;
    } else {
        unmarkedLeft = older.kept + older.removeIDs.size();
    }

    // The summary line holds the filter's groups only; prune's report follows it when something went.
    QString output = QString::fromUtf8(QJsonDocument(selected.groups).toJson(QJsonDocument::Compact));
    if (!selected.removeIDs.isEmpty()) {
        // The ids the dry runs named and nothing else: a snapshot made since then stays. They go a
        // batch at a time, as one command line cannot hold them all in a long history, and
        // one prune follows them all.
        for (qsizetype first = 0; first < selected.removeIDs.size(); first += forgetBatchSize) {
            QStringList forget{QStringLiteral("forget"), QStringLiteral("--retry-lock"), QStringLiteral("2m"),
                               QStringLiteral("--json"), QStringLiteral("--")};
            forget << selected.removeIDs.mid(first, forgetBatchSize);
            runWaitingForLock(connection, executable, forget, onLockWait, stopToken);
        }
        const auto pruned = runWaitingForLock(
            connection, executable, {QStringLiteral("prune"), QStringLiteral("--retry-lock"), QStringLiteral("2m")},
            onLockWait, stopToken);
        output += QLatin1Char('\n') + decodeStrictUtf8(pruned.stdout).value_or(QString());
    }
    const QString summary = SecretRedactor::redactPatterns(output, connection.secrets.sensitiveValues()).trimmed();
    ForgetPruneResult result{preset, selected.kept, selected.removeIDs.size(), QDateTime::currentDateTimeUtc(), summary};
    result.unmarkedLeftCount = unmarkedLeft;
    return result;
}

ForgetPruneResult ResticEngine::forgetAndPrune(const EngineConnection &connection, RetentionPreset preset,
                                               const std::optional<ForgetFilter> &filter, std::stop_token stopToken,
                                               const LockWaitNotice &onLockWait)
{
    if (filter)
        return forgetAndPruneFiltered(connection, preset, *filter, stopToken, onLockWait);

    const auto countSnapshots = [&]() -> std::optional<qint64> {
        try {
            return runSnapshotsCommand(connection, std::nullopt, std::nullopt, stopToken).size();
        } catch (const std::exception &error) {
            if (isCancellation(error, stopToken))
                throw;
            return std::nullopt;
        }
    };

    if (preset == RetentionPreset::keepAll) {
        const qint64 count = runSnapshotsCommand(connection, std::nullopt, std::nullopt, stopToken).size();
        return ForgetPruneResult{preset, count, 0, QDateTime::currentDateTimeUtc(), keepAllSummary()};
    }
    const qint64 countBefore = countSnapshots().value_or(0);

    const QString executable = resolveExecutable();
    QStringList subcommand{QStringLiteral("forget")};
    subcommand << resticForgetPolicyArguments(preset);
    subcommand << QStringLiteral("--group-by") << QStringLiteral("host,paths") << QStringLiteral("--prune")
               << QStringLiteral("--retry-lock") << QStringLiteral("2m") << QStringLiteral("--json");
    const QString output =
        decodeStrictUtf8(runWaitingForLock(connection, executable, subcommand, onLockWait, stopToken).stdout)
            .value_or(QString());
    // The JSON summary comes first; prune's plain-text report follows it when something went.
    const QString summary = SecretRedactor::redactPatterns(output, connection.secrets.sensitiveValues()).trimmed();

    qint64 kept = countBefore;
    qint64 removed = 0;
    if (const std::optional<ForgetCounts> counts = parseForgetJSONSummary(output)) {
        kept = counts->kept;
        removed = counts->removed;
    } else if (const std::optional<qint64> countAfter = countSnapshots()) {
        kept = *countAfter;
        removed = std::max<qint64>(0, countBefore - *countAfter);
    }
    return ForgetPruneResult{preset, kept, removed, QDateTime::currentDateTimeUtc(), summary};
}

RetentionPreview ResticEngine::previewForget(const EngineConnection &connection, RetentionPreset preset,
                                             std::stop_token stopToken)
{
    if (preset == RetentionPreset::keepAll)
        return RetentionPreview{runSnapshotsCommand(connection, std::nullopt, std::nullopt, stopToken), {}};
    // The same selection and grouping as the prune of the whole repository; a dry run only reads
    // the snapshots, and without the no-lock switch restic would lock the repository for it.
    QStringList dryRun{QStringLiteral("forget")};
    dryRun << resticForgetPolicyArguments(preset) << QStringLiteral("--group-by") << QStringLiteral("host,paths")
           << QStringLiteral("--dry-run") << QStringLiteral("--json");
    const auto planned = runRepositoryCommand(connection, resolveExecutable(), dryRun, true, std::nullopt, stopToken);
    const std::optional<QString> text = decodeStrictUtf8(planned.stdout);
    const std::optional<ForgetSummary> summary = text ? readForgetSummary(*text) : std::nullopt;
    if (!summary) {
        // restic prints nothing for a repository without snapshots.
        if (text && text->trimmed().isEmpty())
            return {};
        throw ResticEngineError::decodingFailed(
            QStringLiteral("forget"), QStringLiteral("no forget summary | payload: ")
                                          + ResticJSONStreamParser::payloadExcerpt(planned.stdout,
                                                                                   connection.secrets.sensitiveValues()));
    }
    RetentionPreview preview;
    for (const ForgetGroupPayload &group : summary->groups) {
        preview.kept += group.keep.value_or(QList<ResticSnapshot>());
        preview.removed += group.remove.value_or(QList<ResticSnapshot>());
    }
    return preview;
}

QString ResticEngine::escapeResticGlob(const QString &text)
{
    return ResticExcludeMatcher::literal(text);
}

void ResticEngine::sortInNodeOrder(QList<ResticNode> &nodes)
{
    SnapshotNodeOrder::sort(nodes);
}

} // namespace halvet
