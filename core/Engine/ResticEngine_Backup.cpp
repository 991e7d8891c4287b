#include "ResticEngine.h"

#include "BackupSourcePaths.h"
#include "ItemErrorDigest.h"
#include "ResticBackendNotice.h"
#include "ResticEngine_Frame.h"
#include "ResticEngineError.h"
#include "ResticJSONStreamParser.h"

#include <utility>

// The backup: its arguments, its stream of events, and the warnings of the sources it could not
// read or did not find.

namespace halvet {

namespace {

const QSet<qint32> backupExitCodes{0, 3};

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

} // namespace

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
            stopToken,
            // A server that refuses the first request ends this destination, so the next one runs;
            // one that goes away during the upload is waited for while restic retries, and said.
            [&run, watch = engine::backendWatch(run.repositoryPath, run.bucket, engine::UnreachableServer::endsBeforeWork,
                                                [&yield](const ResticBackendNotice &notice) {
                                                    yield(notice.kind == ResticBackendNotice::Kind::resumed
                                                              ? BackupProgressEvent::backendResumed()
                                                              : BackupProgressEvent::backendRetrying(notice.reason));
                                                })](const QString &line) {
                // A full storage is a definite answer: a write restic retries there cannot succeed,
                // so the backup ends at once instead of retrying for many minutes.
                if (line.contains(QLatin1String("no space left on device"), Qt::CaseInsensitive))
                    throw ResticEngineError::storageFull(run.repositoryPath, line.trimmed());
                watch(line);
            });
        // `run` goes here, wiping the secrets before the stream reports its end.
    }
}

} // namespace halvet
