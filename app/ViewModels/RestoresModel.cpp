// Restores out of the browsed snapshot: one file, a folder, the ticked items, the whole snapshot.
#include "RestoresModel.h"
#include "ActivityFeed.h"
#include "OperationGate.h"
#include "PartFields.h"
#include "ReportingWork.h"
#include "SettingsModel.h"
#include "WorkerThreads.h"
#include "SnapshotBrowserModel.h"

#include "Coordinator/CoordinatorService.h"
#include "Engine/ResticEngineError.h"
#include "Platform/Clock.h"
#include "Platform/RealPath.h"
#include "Services/FilePanels.h"

#include "Coordinator/InProcessCoordinatorService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace halvet {

namespace {

// For log lines only; calls to the coordinator use the full identifier. A shorter identifier is
// returned whole.
QString firstCharacters(const QString &snapshotID)
{
    return snapshotID.left(8);
}

// The process's file-creation mask, read without changing it (umask(2) can only be read by
// setting it, which races with every other thread creating files).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // The file reports no size: it is read to its end, not up to a size.
    const QByteArray lines = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
    for (const QByteArray &line : lines.split('\n')) {
        if (line.startsWith("Umask:")) {
            bool ok = false;
            // The kernel writes the mask in octal: "Umask:\t0022" becomes "0022" after the cut and
            // the trim, which reads as 022. Parsed as decimal it would give the wrong bits.
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(mask & 0777);
        }
    }
    // The usual mask, used when the status file cannot be opened or has no readable mask line.
    return 022;
}

// The permissions a restored file gets: those the snapshot recorded, else those of the file it
// replaces, else those of a new file.
mode_t restoredFileMode(const ResticNode &node, const QString &destination)
{
    // Only the nine read, write and execute bits are kept, so a recorded 04755 comes back as 0755,
    // without its set-user-ID bit.
    if (node.mode)
        return mode_t(*node.mode & 0777);
    struct stat replaced {};
    // `stat` follows a link, so for a destination that is a link the permissions are those of the
    // file it leads to. Directories and special files do not count as a replaced file.
    if (::stat(QFile::encodeName(destination).constData(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        return replaced.st_mode & 0777;
    // What a newly created, non-executable file would get: with a mask of 022, 0666 becomes 0644.
    return 0666 & ~currentUmask();
}

// Changes the permissions through a descriptor, so the change applies to the very file that was
// opened even if the path is renamed meanwhile. Throws `std::system_error` when either the opening
// or the change fails.
void setFileMode(const QString &path, mode_t mode, const RestoresModel::FileModeChanger &changeMode)
{
    int fd;
    do {
        // O_NOFOLLOW makes a link at the end of the path an error, which is why the caller
        // resolves links first. O_NONBLOCK keeps the worker from hanging if the path turns out to
        // be a FIFO. An open interrupted by a signal is tried again.
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    const int result = fd < 0 ? -1 : changeMode(fd, mode);
    // Saved before `close()`, which may overwrite errno and so hide the real reason.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (result != 0)
        throw std::system_error(error, std::generic_category(), "Cannot set the permissions of " + path.toStdString());
}

} // namespace

RestoresModel::RestoresModel(const WorkbenchContext &context, const SettingsModel &settings, ActivityFeed &activity,
                             OperationGate &gate, SnapshotBrowserModel &browser, std::shared_ptr<FilePanels> filePanels,
                             std::function<void(const QStringList &)> revealInFileManager,
                             FileModeChanger changeFileMode, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_activity(activity)
    , m_gate(gate)
    , m_browser(browser)
    , m_filePanels(std::move(filePanels))
    , m_revealInFileManager(std::move(revealInFileManager))
    , m_changeFileMode(changeFileMode ? std::move(changeFileMode) : FileModeChanger(::fchmod))
    , text([this] { return m_settings.appLanguage(); })
{
    // `isRestoring()` is read from the gate and is not a field of this part, so the gate's signal
    // has to be passed on for screens to follow it. Changes of other operations are left out.
    connect(&m_gate, &OperationGate::runningChanged, this, [this](OperationGate::Operation operation) {
        if (operation == OperationGate::Operation::restore)
            emit changed();
    });
    // A browser opened afresh shows no restored place of an earlier visit.
    connect(&m_browser, &SnapshotBrowserModel::opened, this, [this] { setLastRestoredFileURL(std::nullopt); });
}

void RestoresModel::setRestoreConflictPolicy(RestoreOverwriteBehavior value)
{
    PartFields::assign(*this, m_restoreConflictPolicy, value);
}
// A fraction: `beginRestore()` sets 0 and a finished restore sets 1. Repeating the same value
// emits no signal.
void RestoresModel::setRestorePercentDone(double value)
{
    PartFields::assign(*this, m_restorePercentDone, value);
}
void RestoresModel::setRestoreFilesRestored(qint64 value)
{
    PartFields::assign(*this, m_restoreFilesRestored, value);
}
void RestoresModel::setLastRestoredFileURL(const std::optional<QUrl> &value)
{
    PartFields::assign(*this, m_lastRestoredFileURL, value);
}
bool RestoresModel::isRestoring() const
{
    return m_gate.isRunning(OperationGate::Operation::restore);
}

void RestoresModel::chooseRestoreConflictPolicy(RestoreOverwriteBehavior policy)
{
    setRestoreConflictPolicy(policy);
}

void RestoresModel::revealInFileManager(const QStringList &paths)
{
    m_revealInFileManager(paths);
}

// What a folder, batch or snapshot restore was started with.
struct RestoresModel::FolderRestore
{
    QUuid repositoryID;
    QString snapshotID;
    // Paths inside the snapshot; empty for a restore of the whole snapshot.
    QStringList includePaths;
    QString chosenFolder;
    // The policy as the user chose it. The worker swaps its own local copy for an isolated
    // restore, so this one still tells the log and the result path what was asked for.
    RestoreOverwriteBehavior chosenPolicy = RestoreOverwriteBehavior::isolatedSubfolder;
    // Set only when a single folder is restored; used afterwards to find where that folder landed
    // below the target.
    std::optional<QString> subtreeHintPath;
    // What was restored, as the log names it in Chinese and in English.
    QString logLabelZh;
    QString logLabelEn;
};

// Shared start of all restores. Callers must have checked `isRestoring()` right before, with no
// events run in between, and each call needs one `endRestore()` when the work ends. The old
// result, error and progress are cleared so that none of them appears to belong to the new run.
TaskHandlePtr RestoresModel::beginRestore(const QUuid &repositoryID)
{
    setLastRestoredFileURL(std::nullopt);
    m_activity.clearErrorMessage();
    // At once, not when the task gets going: the guard holds for the next request already.
    m_gate.begin(OperationGate::Operation::restore, repositoryID);
    setRestorePercentDone(0);
    setRestoreFilesRestored(0);
    const TaskHandlePtr task = TaskHandle::make();
    m_activeRestoreTask = task;
    return task;
}

// Both restore coroutines reach this on success, failure and cancellation alike, because
// `runCatching()` hands errors back as values. Without it the gate would stay taken and refuse
// every later restore.
void RestoresModel::endRestore()
{
    m_gate.end(OperationGate::Operation::restore);
    m_activeRestoreTask = nullptr;
}

void RestoresModel::restoreSingleFileWithPanel(const ResticNode &node,
                                                          const std::optional<QString> &snapshotID)
{
    // Read before the panel opens, so the restore uses the snapshot that was browsed when the user
    // asked, even if the browser moves on while the panel is up.
    const std::optional<std::pair<QUuid, QString>> browsed = m_browser.browsedSnapshot(snapshotID);
    if (isRestoring() || !browsed)
        return;

    FilePanels::SaveRequest request;
    request.title = text(QStringLiteral("恢复文件 '") + node.name + QLatin1Char('\''),
                         QStringLiteral("Restore '") + node.name + QLatin1Char('\''));
    request.proposedFileName = node.name;
    request.canCreateDirectories = true;
    const std::optional<QString> chosen = m_filePanels->runSavePanel(request);
    // The panel is modal but events still ran: another restore may have started meanwhile.
    if (!chosen || isRestoring())
        return;

    // Nothing runs between the check above and this call, so two restores cannot both pass the
    // check.
    const TaskHandlePtr task = beginRestore(browsed->first);
    runSingleFileRestore(task, browsed->first, browsed->second, node, *chosen).detach();
}

// All parameters are values because the detached coroutine goes on after the caller's variables
// are gone.
AsyncTask<> RestoresModel::runSingleFileRestore(TaskHandlePtr task, QUuid repositoryID, QString snapshotID,
                                                           ResticNode node, QString destination)
{
    // The existing file stays whole until the complete extraction takes its place. What it
    // returns is why the restored file did not get its permissions; the file itself is restored.
    const auto extract = [coordinator = m_context.coordinator, repositoryID, snapshotID, node, destination,
                          changeMode = m_changeFileMode](std::stop_token stopToken) -> std::optional<QString> {
        // restic's dump writes files only: a link comes back as a link to its recorded target.
        if (node.isSymlink()) {
            coordinator->restoreSymbolicLink(repositoryID, snapshotID, node.path, destination, stopToken);
            return std::nullopt;
        }
        // Worked out before the dump: once the extraction has taken the destination's place, the
        // permissions of the replaced file can no longer be read.
        const mode_t mode = restoredFileMode(node, destination);
        coordinator->dumpFile(repositoryID, snapshotID, node.path, destination, stopToken);
        // A file system that keeps no permissions (or refuses to change them) still holds
        // the whole file. A chosen link stays: the file restored is the one it leads to.
        try {
            // The path is resolved first because `setFileMode()` refuses a link at its end. Only
            // system errors are caught here; an error from the dump itself still counts as a
            // failed restore.
            setFileMode(RealPath::of(destination), mode, changeMode);
        } catch (const std::system_error &error) {
            return QString::fromLocal8Bit(error.what());
        }
        return std::nullopt;
    };
    const auto [extracted, failure] = co_await runCatching(*m_context.workers, this, task->token(), extract);
    // The outcome wraps the work's own optional in another one. Both "the work failed" and "the
    // permissions were set" flatten to none here; `failure` tells them apart.
    const std::optional<QString> modeNotSet = extracted.value_or(std::nullopt);

    // Success is tested first, so a cancel that arrives too late to stop the extraction is still
    // logged as a restored file.
    if (!failure) {
        setRestorePercentDone(1);
        setRestoreFilesRestored(1);
        setLastRestoredFileURL(QUrl::fromLocalFile(destination));
        const QString id8 = firstCharacters(snapshotID);
        m_activity.appendLog(ActivityLogEntry::Level::success,
                  QStringLiteral("已恢复文件 ") + node.name + QStringLiteral(" (") + id8 + QStringLiteral(") → ")
                      + destination,
                  QStringLiteral("Restored ") + node.name + QStringLiteral(" (") + id8 + QStringLiteral(") -> ")
                      + destination);
        if (modeNotSet) {
            m_activity.appendLog(ActivityLogEntry::Level::warning,
                      QStringLiteral("文件已恢复，但未能设置其权限：") + *modeNotSet,
                      QStringLiteral("The file was restored, but its permissions could not be set: ") + *modeNotSet);
        }
    } else if (ResticEngineError::isCancellation(failure)) {
        m_activity.appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已取消单文件恢复。"),
                  QStringLiteral("Single-file restore cancelled."));
    } else {
        m_activity.reportError(failure, repositoryID);
    }
    endRestore();
}

void RestoresModel::restoreDirectoryWithPanel(const ResticNode &node)
{
    // The path is passed twice: as the only path to restore, and as the hint for finding the
    // restored folder afterwards.
    runRestorePanel(text(QStringLiteral("选择恢复目标文件夹"), QStringLiteral("Choose Destination Folder")),
                    {node.path}, node.path, QStringLiteral("文件夹「") + node.name + QStringLiteral("」"),
                    QStringLiteral("folder '") + node.name + QLatin1Char('\''));
}

void RestoresModel::restoreSelectedBatchWithPanel()
{
    const QSet<QString> &checked = m_browser.checkedNodePaths();
    // A copy, so ticks changed while the panel is open do not alter what is restored.
    QStringList paths(checked.cbegin(), checked.cend());
    if (paths.isEmpty())
        return;
    // A set has no fixed order, so the paths are sorted to give the same request each time.
    // Comparing code points matters beyond the basic plane: U+1F600 sorts after U+FF01 here, while
    // comparing UTF-16 units would put it before.
    std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    const QString count = QString::number(paths.size());
    runRestorePanel(text(QStringLiteral("批量恢复所选 ") + count + QStringLiteral(" 项"),
                         QStringLiteral("Restore ") + englishCount(paths.size(), QStringLiteral("Selected Item"), QStringLiteral("Selected Items"))),
                    paths, std::nullopt, QStringLiteral("所选 ") + count + QStringLiteral(" 项"),
                    englishCount(paths.size(), QStringLiteral("selected item"), QStringLiteral("selected items")));
}

void RestoresModel::restoreEntireSnapshotWithPanel()
{
    // An empty path list asks for everything, and there is no single folder to point at
    // afterwards.
    runRestorePanel(text(QStringLiteral("恢复整份快照"), QStringLiteral("Restore Entire Snapshot")), {}, std::nullopt,
                    QStringLiteral("整份快照"), QStringLiteral("entire snapshot"));
}

// Common path of the folder, batch and whole-snapshot restores. It returns without a message when
// a restore is running, no snapshot is browsed or the panel is dismissed.
void RestoresModel::runRestorePanel(const QString &title, const QStringList &includePaths,
                                               const std::optional<QString> &subtreeHintPath, const QString &logLabelZh,
                                               const QString &logLabelEn)
{
    const std::optional<std::pair<QUuid, QString>> browsed = m_browser.browsedSnapshot(std::nullopt);
    if (isRestoring() || !browsed)
        return;

    FilePanels::OpenRequest request;
    request.title = title;
    request.prompt = text(QStringLiteral("恢复到此目录"), QStringLiteral("Restore Here"));
    request.canChooseDirectories = true;
    request.canChooseFiles = false;
    request.canCreateDirectories = true;
    const std::optional<QString> chosen = m_filePanels->runOpenPanel(request);
    if (!chosen || isRestoring())
        return;

    FolderRestore restore;
    restore.repositoryID = browsed->first;
    restore.snapshotID = browsed->second;
    restore.includePaths = includePaths;
    restore.chosenFolder = *chosen;
    // Read after the panel closed and then fixed for this run; a later change of the policy
    // affects the next restore only.
    restore.chosenPolicy = m_restoreConflictPolicy;
    restore.subtreeHintPath = subtreeHintPath;
    restore.logLabelZh = logLabelZh;
    restore.logLabelEn = logLabelEn;
    const TaskHandlePtr task = beginRestore(restore.repositoryID);
    runFolderRestore(task, std::move(restore)).detach();
}

AsyncTask<> RestoresModel::runFolderRestore(TaskHandlePtr task, FolderRestore restore)
{
    // Events are applied here, in stream order, before the run's ending (posted after them).
    const auto run = [coordinator = m_context.coordinator, restore, startedAt = m_context.clock->now(),
                      guard = QPointer<Self>(this)](std::stop_token stopToken) {
        // Locals of the worker, because an isolated restore changes both the folder and the
        // policy.
        QString targetFolder = restore.chosenFolder;
        RestoreOverwriteBehavior policy = restore.chosenPolicy;
        if (policy == RestoreOverwriteBehavior::isolatedSubfolder) {
            // A folder of a name nothing has: nothing is in it to overwrite. The restore makes
            // it once the location, its secrets and the target have passed their checks.
            targetFolder = InProcessCoordinatorService::makeIsolatedRestoreDirectoryURL(
                restore.chosenFolder, restore.snapshotID, startedAt);
            policy = RestoreOverwriteBehavior::overwriteAlways;
        }
        EventStream<RestoreProgressEvent> stream = coordinator->restorePaths(
            restore.repositoryID, restore.snapshotID, restore.includePaths, targetFolder, policy);
        // Blocks the worker until the next event and ends when the stream has none left. Each
        // event is posted rather than applied here, since the progress fields may not be written
        // from the worker.
        while (std::optional<RestoreProgressEvent> event = stream.next(stopToken)) {
            WorkerThreads::post(guard, [event = std::move(*event)](Self &restores) {
                restores.handleRestoreEvent(event);
            });
        }
        // The folder really written to, which for an isolated restore is the new subfolder and not
        // the one chosen in the panel.
        return targetFolder;
    };
    auto [target, failure] = co_await runCatching(*m_context.workers, this, task->token(), run);

    // The task is asked as well as the failure, because the event loop may simply end after a
    // cancel and return a folder as if the restore were complete.
    if (task->isCancelled() || (failure && ResticEngineError::isCancellation(failure))) {
        m_activity.appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已取消快照恢复。"),
                  QStringLiteral("Snapshot restore cancelled."));
    } else if (!failure) {
        QString restored = *target;
        // An isolated restore already points at its own new folder, and batch or whole restores
        // have no single subtree, so those show the target itself.
        if (restore.chosenPolicy != RestoreOverwriteBehavior::isolatedSubfolder && restore.subtreeHintPath) {
            // restic puts a snapshot path below the target under its full path.
            QString relative = *restore.subtreeHintPath;
            // For example, "/srv/docs/" becomes "srv/docs", and with "/mnt/out" chosen the
            // candidate is "/mnt/out/srv/docs". A leading slash left in place would make the path
            // absolute, and `filePath()` would then ignore the chosen folder.
            while (relative.startsWith(QLatin1Char('/')))
                relative.remove(0, 1);
            while (relative.endsWith(QLatin1Char('/')))
                relative.chop(1);
            const QFileInfo candidate(QDir(restore.chosenFolder).filePath(relative));
            // `exists()` follows links and is false for a link whose target is missing, so links
            // are tested separately. If nothing is found there, the chosen folder is shown.
            restored = candidate.exists() || candidate.isSymLink() ? candidate.filePath() : restore.chosenFolder;
        }
        setLastRestoredFileURL(QUrl::fromLocalFile(restored));
        const QString policy = rawValue(restore.chosenPolicy);
        m_activity.appendLog(ActivityLogEntry::Level::success,
                  QStringLiteral("已恢复 ") + restore.logLabelZh + QStringLiteral(" (") + policy
                      + QStringLiteral(") → ") + restored,
                  QStringLiteral("Restored ") + restore.logLabelEn + QStringLiteral(" (") + policy
                      + QStringLiteral(") -> ") + restored);
    } else {
        m_activity.reportError(failure, restore.repositoryID);
    }
    endRestore();
}

void RestoresModel::handleRestoreEvent(const RestoreProgressEvent &event)
{
    if (const auto *status = event.as<RestoreProgressEvent::Status>()) {
        // Fields absent from a status leave the last shown value in place, so the progress does
        // not jump back to zero.
        if (status->event.percentDone)
            setRestorePercentDone(*status->event.percentDone);
        if (status->event.filesRestored)
            setRestoreFilesRestored(*status->event.filesRestored);
    } else if (const auto *summary = event.as<RestoreProgressEvent::Summary>()) {
        // The last status may have stopped short of 1, so the summary completes the bar. The file
        // count changes only if the summary carries one.
        setRestorePercentDone(1);
        if (summary->event.filesRestored)
            setRestoreFilesRestored(*summary->event.filesRestored);
    }
}

void RestoresModel::cancelActiveRestore()
{
    if (!m_activeRestoreTask)
        return;
    // This only requests the stop. `isRestoring()` stays true until the coroutine has wound down
    // and called `endRestore()`, so no new restore can start before then.
    m_activeRestoreTask->cancel();
    // A second cancel during the winding down finds no task and does nothing; the coroutine holds
    // its own handle.
    m_activeRestoreTask = nullptr;
}

} // namespace halvet
