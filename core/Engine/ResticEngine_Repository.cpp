/*
 * Runs restic commands that concern the repository as a whole and turns their collected output
 * into results. Apart from the cache cleanup, they go through runRepositoryCommand, which adds the
 * repository's arguments and secrets and throws a ResticEngineError on failure, so the code after
 * a call deals with a command that succeeded. Commands that only read pass true for --no-lock;
 * init and unlock pass false. The two snapshot listings share runSnapshotsCommand and differ in
 * their time limits.
 */
#include "ResticEngine.h"

#include "ResticEngine_Frame.h"
#include "ResticEngineError.h"
#include "ResticJSONStreamParser.h"
#include "Security/SecretRedactor.h"
#include "StrictUtf8.h"
#include "Storage/RemovableMedia.h"
#include "Storage/TildeExpansion.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>

// The repository as a whole: its creation, its snapshots, its id, its check, its stale locks and
// restic's local cache.

namespace halvet {

namespace {

QString noErrorsSummary()
{
    return QStringLiteral("no errors were found");
}

} // namespace

ResticInitResult ResticEngine::initRepository(const EngineConnection &connection, std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    if (const QString *path = connection.backend.localPath()) {
        const QString expanded = TildeExpansion::expand(*path);
        // With the volume absent, create_directories would make a plain folder at the mount point
        // and the repository would land on the wrong disk.
        if (RemovableMedia::isRemovableMediaPath(expanded) && !RepositoryBackend::isMountedVolumePresent(expanded))
            throw ResticEngineError::repositoryNotFound(expanded);
        // A directory that already exists is left as it is. A failure here throws
        // std::filesystem::filesystem_error, not a ResticEngineError.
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
    // An option for restic itself, so it goes before the subcommand's name, behind those
    // baseArguments adds.
    if (stuckTimeout)
        subcommand << QStringLiteral("--stuck-request-timeout") << *stuckTimeout;
    subcommand << QStringLiteral("snapshots") << QStringLiteral("--json") << filterArguments;
    const auto output = runRepositoryCommand(connection, executable, subcommand, true, timeoutSeconds, stopToken);
    QList<ResticSnapshot> snapshots = ResticJSONStreamParser::parseSnapshots(output.stdout);
    // Newest first. Snapshots with equal times keep restic's order: 10:00, 12:00 (a), 12:00 (b)
    // becomes a, b, 10:00.
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const ResticSnapshot &left, const ResticSnapshot &right) { return left.time > right.time; });
    return snapshots;
}

QList<ResticSnapshot> ResticEngine::verifyConnection(const EngineConnection &connection, std::stop_token stopToken)
{
    // A listing serves as the test because restic must reach the server, open the repository with
    // the password and read from it. The time limit also makes backendWatch stricter than for
    // listSnapshots.
    return runSnapshotsCommand(connection, verifyStuckRequestTimeout(), verifyTimeoutSeconds(), stopToken);
}

QString ResticEngine::repositoryID(const EngineConnection &connection, std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    const auto output = runRepositoryCommand(
        connection, executable, {QStringLiteral("cat"), QStringLiteral("config"), QStringLiteral("--json")}, true,
        verifyTimeoutSeconds(), stopToken);
    // Output that is not JSON gives an empty object and so an undefined id, which the test below
    // refuses like a missing one.
    const QJsonValue id = QJsonDocument::fromJson(output.stdout).object().value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty())
        throw ResticEngineError::decodingFailed(QStringLiteral("cat config"), QStringLiteral("No repository id in the configuration"));
    return id.toString();
}

QList<ResticSnapshot> ResticEngine::listSnapshots(const EngineConnection &connection, std::stop_token stopToken)
{
    return runSnapshotsCommand(connection, std::nullopt, std::nullopt, stopToken);
}

// A check that fails leaves by an exception from runRepositoryCommand, so the result built at the
// end always says true.
IntegrityCheckResult ResticEngine::checkRepository(const EngineConnection &connection,
                                                   const std::optional<QString> &readDataSubset,
                                                   std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    QStringList subcommand{QStringLiteral("check")};
    // Without a subset restic checks the repository's structure but does not read all the pack
    // data; "5%" gives the single argument --read-data-subset=5%.
    if (readDataSubset && !readDataSubset->trimmed().isEmpty())
        subcommand << QStringLiteral("--read-data-subset=") + *readDataSubset;
    const auto output = runRepositoryCommand(connection, executable, subcommand, true, std::nullopt, stopToken);
    const QDateTime checkedAt = QDateTime::currentDateTimeUtc();

    // The stock sentence stands in for output that is not valid UTF-8, and again below for output
    // that is blank.
    const QString text = decodeStrictUtf8(output.stdout).value_or(noErrorsSummary()).trimmed();
    QString summary = SecretRedactor::redactPatterns(text, connection.secrets.sensitiveValues());
    if (summary.isEmpty())
        summary = noErrorsSummary();
    return IntegrityCheckResult{true, summary, checkedAt, readDataSubset};
}

// Returns quietly when no lock is left and throws lockInUse when one is, so a normal return means
// the listing showed none.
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
    // Keeps only lines that are a bare 64-digit hex ID, so a message among the output is not taken
    // for a lock.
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
        // Only the first lock is described. A pid of 812, host "nas" and user "backup" give "PID
        // 812 on nas by backup"; a record without a pid leaves holder empty.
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
    // Thrown even with an empty holder, since the listing alone shows that the repository is still
    // locked.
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
    // Goes straight to the runner because no repository is involved: there is no password file, no
    // backend environment, nothing to redact and no watch for server answers.
    m_runner.run(executable, arguments, {}, std::nullopt, engine::onlySuccess, {}, std::nullopt, stopToken);
}

} // namespace halvet
