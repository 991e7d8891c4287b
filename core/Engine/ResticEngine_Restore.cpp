#include "ResticEngine.h"

#include "ItemErrorDigest.h"
#include "ResticEngine_Frame.h"
#include "ResticEngineError.h"
#include "ResticFailureClassification.h"
#include "ResticJSONStreamParser.h"
#include "ResticNodeLineReader.h"
#include "RestoreIncompleteError.h"
#include "Platform/MadeFolders.h"
#include "Platform/RealPath.h"
#include "Platform/RestoreStagingFolder.h"
#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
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
        // Into a folder that holds something the restore first looks for links on the disk: it
        // says it has begun before restic's first line.
        if (!QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            RestoreStatusEvent begun;
            begun.percentDone = 0.0;
            yield(RestoreProgressEvent::status(begun));
        }
        const RestoreWork work = self.restoreRuns(connection, executable, snapshotID, target, cleaned, stopToken);
        const QList<RestoreRunPlan::Run> &runs = work.runs;
        // A linked folder that cannot take the snapshot's folder stops the restore before anything
        // is written; under Skip Existing it is one more place that holds something already.
        if (!work.refused.isEmpty() && overwrite != RestoreOverwriteBehavior::skipExisting)
            throw RestoreIncompleteError(work.refused.constFirst().error.value_or(ResticStreamErrorEvent::ErrorDetail{}).message.value_or(QString()));

        // Several runs make one restore: the progress counts on from run to run, and one summary
        // adds up theirs and those of the files restored through links. A run that could not
        // restore some items does not keep the later ones from theirs; a run that failed as a whole
        // ends the restore, and what it kept from running is named.
        const qsizetype count = runs.size();
        const bool combined = count > 1 || !work.linkedFiles.isEmpty() || !work.leftAlone.isEmpty() || !work.refused.isEmpty();
        RestoreSummaryEvent total;
        ItemErrorDigest failed;
        ItemErrorDigest leftAlone;
        // Under Skip Existing a link left alone is one more item that stands already: skipped.
        const auto leaveAlone = [&](const ResticStreamErrorEvent &error) {
            if (overwrite == RestoreOverwriteBehavior::skipExisting) {
                addTo(total.totalFiles, qint64(1));
                addTo(total.filesSkipped, qint64(1));
                return;
            }
            leftAlone.add(error);
            yield(RestoreProgressEvent::error(error));
        };
        for (const ResticStreamErrorEvent &error : work.refused)
            leaveAlone(error);
        for (const ResticStreamErrorEvent &error : work.leftAlone)
            leaveAlone(error);
        QStringList notAttempted;
        std::optional<QString> stoppedBy;
        std::exception_ptr stopped;
        for (qsizetype index = 0; index < count; ++index) {
            const RestoreRunPlan::Run &run = runs.at(index);
            if (stoppedBy) {
                notAttempted << RestoreRunPlan::pathsOf(run);
                continue;
            }
            ItemErrorDigest runFailed;
            try {
                self.runRestoreCommand(
                    connection, executable, snapshotID, run, overwrite,
                    [&](RestoreProgressEvent event) {
                        if (const auto *error = event.as<RestoreProgressEvent::Error>()) {
                            failed.add(error->event);
                            runFailed.add(error->event);
                        }
                        if (combined) {
                            if (auto *status = std::get_if<RestoreProgressEvent::Status>(&event.value)) {
                                countOn(status->event, total, double(index) / double(qMax<qsizetype>(count, 1)),
                                        1.0 / double(qMax<qsizetype>(count, 1)));
                            } else if (const auto *summary = event.as<RestoreProgressEvent::Summary>()) {
                                addUp(total, summary->event);
                                return;
                            }
                        }
                        yield(std::move(event));
                    },
                    stopToken);
            } catch (const ResticEngineError &error) {
                if (!combined || error.kind() == ResticEngineError::Kind::cancelled)
                    throw;
                if (error.kind() != ResticEngineError::Kind::commandFailed || runFailed.count() == 0) {
                    stopped = std::current_exception();
                    stoppedBy = error.description();
                }
            }
        }
        // The files whose place holds a link go where it leads; each one left alone is named.
        for (const RestoreRunPlan::LinkedFile &file : work.linkedFiles) {
            if (stoppedBy) {
                notAttempted << file.file;
                continue;
            }
            try {
                if (const std::optional<ResticStreamErrorEvent> error =
                        self.restoreThroughLink(connection, executable, snapshotID, file, overwrite, total, stopToken))
                    leaveAlone(*error);
            } catch (const ResticEngineError &error) {
                if (error.kind() == ResticEngineError::Kind::cancelled)
                    throw;
                stopped = std::current_exception();
                stoppedBy = error.description();
                notAttempted << file.file;
            }
        }
        if (combined && !stoppedBy)
            yield(RestoreProgressEvent::summary(total));
        if (failed.count() == 0 && leftAlone.count() == 0 && !stoppedBy)
            return;
        QStringList sentences;
        if (failed.count() > 0)
            sentences << QStringLiteral("Could not restore ") + ItemErrorDigest::englishSummary(failed.count(), failed.firstItems())
                    + QLatin1Char('.');
        if (leftAlone.count() > 0)
            sentences << QStringLiteral("Left alone ") + ItemErrorDigest::englishSummary(leftAlone.count(), leftAlone.firstItems())
                    + QStringLiteral(": a link stands where each belongs, and the restore cannot write where it leads.");
        if (stoppedBy && notAttempted.isEmpty() && sentences.isEmpty())
            std::rethrow_exception(stopped);
        if (stoppedBy) {
            QString sentence = (sentences.isEmpty() ? QStringLiteral("The restore stopped (") : QStringLiteral("Then it stopped ("))
                + *stoppedBy + QLatin1Char(')');
            if (!notAttempted.isEmpty())
                sentence += QStringLiteral(": not attempted ")
                    + ItemErrorDigest::englishSummary(notAttempted.size(), notAttempted.mid(0, ItemErrorDigest::shownItemLimit));
            sentences << sentence + QLatin1Char('.');
        }
        throw RestoreIncompleteError(sentences.join(QLatin1Char(' ')));
    });
}

ResticEngine::RestoreWork ResticEngine::restoreRuns(const EngineConnection &connection, const QString &executable,
                                                    const QString &snapshotID, const QString &target,
                                                    const QStringList &includes, std::stop_token stopToken) const
{
    const RestoreWork asked{{{QStringLiteral("/"), target, includes, {}}}, {}, {}, {}};
    // A path that is not absolute is a pattern restic matches at any depth: it has no one place.
    QStringList paths;
    for (const QString &include : includes) {
        if (!include.startsWith(QLatin1Char('/')))
            return asked;
        paths << engine::cleanSnapshotPath(include);
    }
    // A whole restore onto a folder that holds something looks for links in the places of the
    // snapshot's own paths.
    QStringList roots;
    if ((paths.isEmpty() || paths.contains(QStringLiteral("/")))
        && !QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        for (const ResticSnapshot &snapshot : runSnapshotsCommand(connection, std::nullopt, std::nullopt, stopToken,
                                                                  {QStringLiteral("--"), snapshotID})) {
            for (const QString &path : snapshot.paths) {
                if (path.startsWith(QLatin1Char('/')))
                    roots << engine::cleanSnapshotPath(path);
            }
        }
    }
    RestoreRunPlan plan(target, paths, roots);
    // What the snapshot holds at the links found, one listing (not recursive) of their paths a round.
    for (QStringList questions = plan.questions(); !questions.isEmpty(); questions = plan.questions()) {
        QStringList subcommand{QStringLiteral("ls"), QStringLiteral("--json"), QStringLiteral("--"), snapshotID};
        subcommand << questions;
        RepositoryRun run = prepareRun(connection, executable, subcommand, true);
        ResticNodeLineReader reader;
        streamRepositoryCommand(
            run, engine::onlySuccess,
            [&](const QString &line) {
                const std::optional<ResticNode> node = reader.read(line);
                if (node)
                    plan.answer(node->path, node->type);
            },
            {}, stopToken);
        plan.answered();
    }
    // A folder restored where a link leads: never into the location's own repository, and only
    // into a folder (restic would stop at a file, after the runs before it).
    const std::optional<QString> repository = connection.backend.localPath()
        ? std::optional(RealPath::of(TildeExpansion::expand(*connection.backend.localPath())))
        : std::nullopt;
    QList<ResticStreamErrorEvent> refused;
    for (const RestoreRunPlan::LinkedFolder &linked : plan.linkedFolders()) {
        const auto refuse = [&](const QString &reason) {
            ResticStreamErrorEvent error;
            error.item = linked.folder;
            error.during = QStringLiteral("restore");
            error.error = ResticStreamErrorEvent::ErrorDetail{
                QStringLiteral("Cannot restore \"%1\": the link \"%2\" %3.").arg(linked.folder, linked.link, reason)};
            refused.append(error);
        };
        if (repository
            && (linked.realFolder == *repository || linked.realFolder.startsWith(*repository + QLatin1Char('/'))))
            refuse(QStringLiteral("leads into this location's repository"));
        else if (const QFileInfo real(linked.realFolder); real.exists() && !real.isDir())
            refuse(QStringLiteral("leads to no folder"));
    }
    for (const ResticStreamErrorEvent &error : refused)
        plan.leaveAlone(*error.item);
    if (plan.linkedFolders().isEmpty() && plan.linkedFiles().isEmpty() && plan.leftAlone().isEmpty())
        return asked;
    return {plan.runs(), plan.linkedFiles(), plan.leftAlone(), refused};
}

std::optional<ResticStreamErrorEvent> ResticEngine::restoreThroughLink(const EngineConnection &connection,
                                                                      const QString &executable,
                                                                      const QString &snapshotID,
                                                                      const RestoreRunPlan::LinkedFile &file,
                                                                      RestoreOverwriteBehavior overwrite,
                                                                      RestoreSummaryEvent &total,
                                                                      std::stop_token stopToken) const
{
    const auto leftAlone = [&file](const QString &why) {
        ResticStreamErrorEvent error;
        error.item = file.file;
        error.during = QStringLiteral("restore");
        error.error = ResticStreamErrorEvent::ErrorDetail{
            QStringLiteral("left alone: the link \"%1\" %2").arg(file.link, why)};
        return error;
    };
    const auto skipped = [&total] {
        addTo(total.totalFiles, qint64(1));
        addTo(total.filesSkipped, qint64(1));
        return std::nullopt;
    };
    if (!file.realFile)
        return leftAlone(QStringLiteral("leads round in a loop of symbolic links"));
    const QString &real = *file.realFile;
    if (const QString *path = connection.backend.localPath()) {
        QString repository = TildeExpansion::expand(*path);
        try {
            repository = RealPath::of(repository);
        } catch (const std::filesystem::filesystem_error &) {
            // compared as written
        }
        if (real == repository || real.startsWith(repository + QLatin1Char('/')))
            return leftAlone(QStringLiteral("leads into this location's repository"));
    }
    struct stat status {};
    const bool exists = ::lstat(QFile::encodeName(real).constData(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode))
        return leftAlone(QStringLiteral("leads to no file"));
    const QFileInfo place(real);
    if (!QFileInfo(place.path()).isDir())
        return leftAlone(QStringLiteral("leads into a folder that does not exist"));
    if (exists && overwrite == RestoreOverwriteBehavior::skipExisting)
        return skipped();

    // restic restores the file into a new folder beside the one it replaces, on the same drive.
    std::optional<RestoreStagingFolder> staging;
    try {
        staging.emplace(place.path());
    } catch (const std::system_error &error) {
        return leftAlone(QStringLiteral("leads into a folder the restore cannot write to (%1)")
                             .arg(QString::fromLocal8Bit(std::strerror(error.code().value()))));
    }
    const QString &folder = staging->path();
    const qsizetype slash = file.file.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash > 0 ? file.file.left(slash) : QStringLiteral("/");
    const QString name = file.file.mid(slash + 1);
    std::optional<RestoreSummaryEvent> summary;
    std::optional<ResticStreamErrorEvent> failed;
    try {
        runRestoreCommand(
            connection, executable, snapshotID, RestoreRunPlan::Run{parent, folder, {QLatin1Char('/') + name}, {}},
            RestoreOverwriteBehavior::overwriteAlways,
            [&](RestoreProgressEvent event) {
                if (const auto *done = event.as<RestoreProgressEvent::Summary>())
                    summary = done->event;
                else if (const auto *error = event.as<RestoreProgressEvent::Error>())
                    failed = error->event;
            },
            stopToken);
    } catch (const ResticEngineError &error) {
        // restic could not restore the one file: it is named by restic's error for it.
        if (!failed || error.kind() != ResticEngineError::Kind::commandFailed)
            throw;
    }
    if (failed)
        return failed;
    const QString restored = folder + QLatin1Char('/') + name;
    struct stat made {};
    if (::lstat(QFile::encodeName(restored).constData(), &made) != 0 || !S_ISREG(made.st_mode))
        return leftAlone(QStringLiteral("leads where the snapshot's file could not be restored"));
    if (exists && overwrite == RestoreOverwriteBehavior::overwriteIfNewer
        && made.st_mtim.tv_sec * 1000000000LL + made.st_mtim.tv_nsec
            <= status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec)
        return skipped();
    if (::rename(QFile::encodeName(restored).constData(), QFile::encodeName(real).constData()) != 0)
        return leftAlone(QStringLiteral("leads to a file the restore cannot replace (%1)")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (summary)
        addUp(total, *summary);
    return std::nullopt;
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
    for (const QString &pattern : restore.excludePatterns)
        subcommand << QStringLiteral("--exclude") << pattern;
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
