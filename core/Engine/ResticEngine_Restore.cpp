#include "ResticEngine.h"

#include "ItemErrorDigest.h"
#include "ResticEngine_Frame.h"
#include "ResticEngineError.h"
#include "ResticFailureClassification.h"
#include "ResticJSONStreamParser.h"
#include "ResticNodeLineReader.h"
#include "Platform/MadeFolders.h"
#include "Platform/RealPath.h"
#include "Storage/TildeExpansion.h"

#include <QFileInfo>
#include <utility>

// The restore: the runs it takes where links on the disk lead elsewhere, each run's events, and
// the one summary of them all.

namespace halvet {

namespace {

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

} // namespace

EventStream<RestoreProgressEvent> ResticEngine::restore(const EngineConnection &connection, const QString &snapshotID,
                                                        const QStringList &includePaths, const QString &targetDirectory,
                                                        RestoreOverwriteBehavior overwrite)
{
    using Stream = EventStream<RestoreProgressEvent>;
    return Stream::start([self = *this, connection, snapshotID, includePaths, targetDirectory,
                          overwrite](const Stream::Yield &yield, std::stop_token stopToken) {
        const QString executable = self.resolveExecutable();
        engine::requireSnapshotID(snapshotID);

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
        paths << engine::cleanSnapshotPath(include);
    }
    RestoreRunPlan plan(target, paths);
    if (const std::optional<QStringList> &listing = plan.listing()) {
        QStringList subcommand{QStringLiteral("ls"), QStringLiteral("--json"), QStringLiteral("--recursive"),
                               QStringLiteral("--"), snapshotID};
        subcommand << *listing;
        RepositoryRun run = prepareRun(connection, executable, subcommand, true);
        ResticNodeLineReader reader;
        streamRepositoryCommand(
            run, engine::onlySuccess,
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

} // namespace halvet
