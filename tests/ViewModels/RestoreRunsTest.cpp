/*
 * Runs whole-snapshot, folder, ticked-item and single-file restores through the view model, with
 * scripted callbacks standing in for the restic engine. A test queues a panel answer, starts a
 * restore, waits for the running flag to drop, then checks the arguments the engine received, the
 * progress, the log, the error message and the last restored location. The flags holdRuns,
 * failRuns and makeRestoredFolder steer the scripted run and have to be set before the restore
 * starts. Both fixtures share the gate that parks a run halfway, so cancelling and concurrent
 * requests can be tested without relying on timing.
 */
#include "Support/BrowserFixture.h"

#include "Support/FieldHistory.h"
#include "Support/ResticTestRepository.h"

#include "Coordinator/InProcessCoordinatorService.h"
#include "Platform/AtomicFile.h"
#include "Security/SecretRedactor.h"

#include <QDir>
#include <QFile>
#include <mutex>
#include <sys/stat.h>

namespace halvet::test {
namespace {

// The one snapshot the scripted listing returns, which the browser therefore opens on. The
// isolated folder's name is computed from it as well.
const QString kSnapshot = QStringLiteral("0123abcd99999999");

// Both values are optional, so an event can carry a percentage without a file count or the
// reverse.
RestoreProgressEvent statusEvent(std::optional<double> percent, std::optional<qint64> files)
{
    RestoreStatusEvent status;
    status.percentDone = percent;
    status.filesRestored = files;
    return RestoreProgressEvent::status(status);
}

// Prepares a browser already showing a snapshot and an engine whose restores record their
// arguments before they do anything else. A test can therefore check what was asked for even when
// the run then fails or is cancelled.
class RestoreRunsTest : public BrowserFixture
{
protected:
    // The arguments of one engine restore, plus whether the target folder was there at the moment
    // of the call.
    struct Call
    {
        QStringList includePaths;
        QString target;
        RestoreOverwriteBehavior policy = RestoreOverwriteBehavior::isolatedSubfolder;
        bool targetExisted = false;
    };

    void SetUp() override
    {
        BrowserFixture::SetUp();
        ASSERT_TRUE(destination.isValid());
        // One snapshot and, below, one file in its directory are enough for the browser to select
        // a node, which is what the wait at the end of SetUp looks for.
        scripted->onListSnapshots = [](const QUuid &, std::stop_token) {
            return QList<ResticSnapshot>{snapshotOf(kSnapshot, {QStringLiteral("/Users/a/Documents")})};
        };
        scripted->onListSnapshotDirectory = [](const QUuid &, const QString &, const std::optional<QString> &, bool,
                                               std::stop_token) {
            return QList<ResticNode>{nodeAt(QStringLiteral("/Users/a/Documents/a.txt"))};
        };
        scripted->onRestorePaths = [this](const QUuid &, const QString &, const QStringList &includePaths,
                                          const QString &target, RestoreOverwriteBehavior policy) {
            {
                // The engine may call this away from the test's thread, so the list is written and
                // copied under the same lock.
                std::lock_guard lock(m_lock);
                // The folder check happens here, before the stream starts, so a folder the run
                // makes itself cannot turn targetExisted true.
                calls.append({includePaths, target, policy, QFileInfo(target).isDir()});
            }
            // The target is captured by value because the stream's body can outlive the reference
            // passed to this callback. The flags are read through the fixture, at the moment the
            // body reaches them.
            return EventStream<RestoreProgressEvent>::start(
                [this, target](const EventStream<RestoreProgressEvent>::Yield &yield, std::stop_token stopToken) {
                    // Progress is reported before the run can be held or fail, so a parked run
                    // already shows 0.5. It is also the only source of the file count of 3 that a
                    // successful run ends with.
                    yield(statusEvent(0.5, 3));
                    // The stop token goes into the wait, so a cancelled run gets out even though
                    // the gate was never opened.
                    if (holdRuns)
                        passGate(runGate, stopToken);
                    if (failRuns)
                        throw ResticEngineError::commandFailed(1, QStringLiteral("restore failed"));
                    // restic recreates the full original path below the target. For a target of
                    // /tmp/x this makes /tmp/x/Users/a/Documents.
                    if (makeRestoredFolder)
                        QDir(target).mkpath(QStringLiteral("Users/a/Documents"));
                    yield(RestoreProgressEvent::summary(RestoreSummaryEvent{}));
                });
        };
        viewModel = makeViewModelWith({drive});
        // The tests compare whole sentences from panels, log and errors, so the language is pinned
        // to English.
        viewModel->settings().setAppLanguage(AppLanguage::en);
        viewModel->browser().openRestoreBrowser(drive.id);
        // The listings arrive asynchronously. Without this wait a test could ask for a restore
        // before the browser has anything selected.
        ASSERT_TRUE(waitUntil([&] { return viewModel->browser().selectedNode().has_value(); }));
    }

    // Returns a copy, so the caller can inspect it without holding the lock while a run is still
    // able to add entries.
    QList<Call> callsSoFar()
    {
        std::lock_guard lock(m_lock);
        return calls;
    }
    // Relies on a started restore being marked as running before the request returns. If the mark
    // came later, this would see false at once and the checks would run too early.
    void waitForTheRunToEnd() { ASSERT_TRUE(waitUntil([&] { return !viewModel->restores().isRestoring(); })); }
    // The log keeps its newest entry first. With an empty log, value(0) gives a default entry
    // instead of an out-of-range access.
    QString lastLog() const { return viewModel->activity().activityLog().value(0).message(); }

    const RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    QTemporaryDir destination;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
    std::mutex m_lock;
    QList<Call> calls;
    // This flag and the next two are plain values read inside the run, so a test changes them only
    // while no run is active.
    bool holdRuns = false;
    bool failRuns = false;
    bool makeRestoredFolder = false;
    // hasWaiter() tells a test that a run has reached its halfway point, and open() lets it go on.
    Gate runGate;
};

TEST_F(RestoreRunsTest, TheIsolatedPolicyRestoresIntoANewFolderMadeForTheRun)
{
    // The first name is taken: the run takes the next one, which the restore makes once the
    // location and the target have passed their checks.
    const QDateTime startedAt = environment.clock->now();
    // The name depends on the destination, the snapshot and the start time. Taking the time from
    // the environment's clock gives the same first candidate that the run will compute.
    const QString taken =
        InProcessCoordinatorService::makeIsolatedRestoreDirectoryURL(destination.path(), kSnapshot, startedAt);
    ASSERT_TRUE(QDir().mkpath(taken));
    const QString expected = taken + QStringLiteral("-2");

    panels->answerNext(destination.path());
    viewModel->restores().restoreDirectoryWithPanel(folderAt(QStringLiteral("/Users/a/Documents")));
    waitForTheRunToEnd();

    ASSERT_EQ(panels->openRequests().size(), 1);
    EXPECT_EQ(panels->openRequests().first().title, QStringLiteral("Choose Destination Folder"));
    EXPECT_EQ(panels->openRequests().first().prompt, QStringLiteral("Restore Here"));
    EXPECT_TRUE(panels->openRequests().first().canChooseDirectories);
    EXPECT_FALSE(panels->openRequests().first().canChooseFiles);
    ASSERT_EQ(callsSoFar().size(), 1);
    const Call call = callsSoFar().first();
    EXPECT_EQ(call.includePaths, QStringList{QStringLiteral("/Users/a/Documents")});
    EXPECT_EQ(call.target, expected);
    // The engine gets a path that does not exist yet: the new name was chosen but the folder was
    // not created beforehand.
    EXPECT_FALSE(call.targetExisted);
    // The isolated policy is settled by the choice of folder, so the engine is told to overwrite
    // always. The log still names the policy the user picked.
    EXPECT_EQ(call.policy, RestoreOverwriteBehavior::overwriteAlways);
    EXPECT_EQ(viewModel->restores().lastRestoredFileURL(), QUrl::fromLocalFile(expected));
    // The log redacts what looks like a master key, and "Halvet-Restore-…" does.
    EXPECT_EQ(lastLog(), SecretRedactor::redactPatterns(
                             QStringLiteral("Restored folder 'Documents' (isolated_subfolder) -> ") + expected, {}));
    // The scripted run reports no percentage above 0.5, so the 1.0 comes from the run having ended
    // successfully. The count stays at the last reported 3.
    EXPECT_EQ(viewModel->restores().restorePercentDone(), 1.0);
    EXPECT_EQ(viewModel->restores().restoreFilesRestored(), 3);
    EXPECT_FALSE(viewModel->restores().isRestoring());
}

TEST_F(RestoreRunsTest, OtherPoliciesRestoreIntoTheChosenFolderAndFindTheRestoredFolder)
{
    viewModel->restores().chooseRestoreConflictPolicy(RestoreOverwriteBehavior::skipExisting);
    panels->answerNext(destination.path());
    ResticNode trailingSlash = folderAt(QStringLiteral("/Users/a/Documents"));
    // With the slash at the end, the text after the last separator is empty. The log must still
    // call the folder 'Documents'.
    trailingSlash.path += QLatin1Char('/');
    viewModel->restores().restoreDirectoryWithPanel(trailingSlash);
    waitForTheRunToEnd();
    EXPECT_EQ(callsSoFar().last().target, destination.path());
    EXPECT_EQ(callsSoFar().last().policy, RestoreOverwriteBehavior::skipExisting);
    // Nothing was restored at the folder's place: the chosen folder is shown.
    EXPECT_EQ(viewModel->restores().lastRestoredFileURL(), QUrl::fromLocalFile(destination.path()));
    // The log shows the value of restic's overwrite option, not the enum's name: skipExisting
    // appears as never, overwriteIfNewer as if-newer.
    EXPECT_EQ(lastLog(), QStringLiteral("Restored folder 'Documents' (never) -> ") + destination.path());

    // Now the run makes Users/a/Documents below the chosen folder, so the result must point there
    // instead of at the chosen folder.
    makeRestoredFolder = true;
    viewModel->restores().chooseRestoreConflictPolicy(RestoreOverwriteBehavior::overwriteIfNewer);
    panels->answerNext(destination.path());
    viewModel->restores().restoreDirectoryWithPanel(folderAt(QStringLiteral("/Users/a/Documents")));
    waitForTheRunToEnd();
    EXPECT_EQ(callsSoFar().last().policy, RestoreOverwriteBehavior::overwriteIfNewer);
    const QString restored = destination.filePath(QStringLiteral("Users/a/Documents"));
    EXPECT_EQ(viewModel->restores().lastRestoredFileURL(), QUrl::fromLocalFile(restored));
    EXPECT_EQ(lastLog(), QStringLiteral("Restored folder 'Documents' (if-newer) -> ") + restored);
}

TEST_F(RestoreRunsTest, TheWholeSnapshotAndTheTickedItems)
{
    viewModel->restores().chooseRestoreConflictPolicy(RestoreOverwriteBehavior::overwriteAlways);
    panels->answerNext(destination.path());
    viewModel->restores().restoreEntireSnapshotWithPanel();
    waitForTheRunToEnd();
    EXPECT_EQ(panels->openRequests().last().title, QStringLiteral("Restore Entire Snapshot"));
    // An empty include list stands for the whole snapshot.
    EXPECT_TRUE(callsSoFar().last().includePaths.isEmpty());
    EXPECT_EQ(viewModel->restores().lastRestoredFileURL(), QUrl::fromLocalFile(destination.path()));
    EXPECT_EQ(lastLog(), QStringLiteral("Restored entire snapshot (always) -> ") + destination.path());

    // No ticks, no panel.
    const int panelsShown = panels->panelCount();
    viewModel->restores().restoreSelectedBatchWithPanel();
    EXPECT_EQ(panels->panelCount(), panelsShown);

    // Ticked out of order on purpose. The engine must get them sorted by character code: 'A'
    // (0x41) comes before 'a' (0x61), and 'z' (0x7A) before 'ä' (0xE4). A locale-aware sort would
    // typically put ä before z.
    for (const QString &path : {QStringLiteral("/b"), QStringLiteral("/a/z"), QStringLiteral("/a/ä"), QStringLiteral("/A")})
        viewModel->browser().toggleNodeChecked(path);
    panels->answerNext(destination.path());
    viewModel->restores().restoreSelectedBatchWithPanel();
    waitForTheRunToEnd();
    EXPECT_EQ(panels->openRequests().last().title, QStringLiteral("Restore 4 Selected Items"));
    EXPECT_EQ(callsSoFar().last().includePaths, (QStringList{QStringLiteral("/A"), QStringLiteral("/a/z"),
                                                            QStringLiteral("/a/ä"), QStringLiteral("/b")}));
    EXPECT_EQ(lastLog(), QStringLiteral("Restored 4 selected items (always) -> ") + destination.path());
}

TEST_F(RestoreRunsTest, ARunningRestoreRefusesAnotherAtOnceAndCancellingLogsAWarning)
{
    holdRuns = true;
    panels->answerNext(destination.path());
    // Counts the changes of the flag: one when the run starts, a second when it ends. A refused
    // request that touched the flag would show up as an extra change.
    const FieldHistory<bool> restoring(viewModel->restores(), [&] { return viewModel->restores().isRestoring(); });
    viewModel->restores().restoreEntireSnapshotWithPanel();
    // Marked before the task has done anything: the next request meets the guard.
    EXPECT_TRUE(viewModel->restores().isRestoring());
    EXPECT_EQ(restoring.changes(), 1);
    EXPECT_FALSE(viewModel->restores().lastRestoredFileURL());
    // Both requests must be turned away before a panel opens, which is why no answers are queued
    // and the panel count stays at one.
    viewModel->restores().restoreEntireSnapshotWithPanel();
    viewModel->restores().restoreSingleFileWithPanel(nodeAt(QStringLiteral("/Users/a/Documents/a.txt")), std::nullopt);
    EXPECT_EQ(panels->panelCount(), 1);

    // The progress comes to the GUI thread as a queued call: it can land after the run waits.
    ASSERT_TRUE(waitUntil([&] { return runGate.hasWaiter(); }));
    EXPECT_TRUE(waitUntil([&] { return viewModel->restores().restorePercentDone() == 0.5; }));
    viewModel->restores().cancelActiveRestore();
    // Cancelling only asks the run to stop. The flag stays up until the run has really ended, so a
    // new restore cannot start beside one that is still winding down.
    EXPECT_TRUE(viewModel->restores().isRestoring());
    // The run's gate never opens: the run ends because the cancel stopped it.
    waitForTheRunToEnd();
    EXPECT_EQ(restoring.changes(), 2);
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::warning);
    EXPECT_EQ(lastLog(), QStringLiteral("Snapshot restore cancelled."));
    EXPECT_FALSE(viewModel->restores().lastRestoredFileURL());
    // A cancel the user asked for is logged as a warning but raises no error message.
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
}

// A restore keeps its location from removal whatever the browser shows meanwhile; another
// location may go.
TEST_F(RestoreRunsTest, RemovalIsRefusedForTheLocationARestoreReadsNotForTheOneOnShow)
{
    const RepositoryProfile other = localLocation(QStringLiteral("Other"), QStringLiteral("/srv/other"));
    // Replaces the model from SetUp with one that knows both locations, so the language and the
    // browser have to be set up again.
    viewModel = makeViewModelWith({drive, other});
    viewModel->settings().setAppLanguage(AppLanguage::en);
    viewModel->browser().openRestoreBrowser(drive.id);
    ASSERT_TRUE(waitUntil([&] { return viewModel->browser().selectedNode().has_value(); }));
    holdRuns = true;
    panels->answerNext(destination.path());
    viewModel->restores().restoreEntireSnapshotWithPanel();
    ASSERT_TRUE(viewModel->restores().isRestoring());

    // The browser moves on to the other location while the restore runs.
    viewModel->browser().openRestoreBrowser(other.id);
    ASSERT_TRUE(waitUntil([&] { return viewModel->browser().selectedNode().has_value(); }));
    ASSERT_EQ(viewModel->browser().restoreRepository()->id, other.id);
    // The gate knows the restore by the location it reads.
    EXPECT_EQ(viewModel->gate().runningOn(OperationGate::Operation::restore), drive.id);
    EXPECT_TRUE(viewModel->gate().isBusy(drive.id));
    EXPECT_FALSE(viewModel->gate().isBusy(other.id));
    EXPECT_FALSE(await(viewModel->locations().prepareRemoveStorageLocation(drive)));
    EXPECT_EQ(viewModel->activity().activeErrorMessage(),
              QStringLiteral("'Drive' has an active backup, maintenance, or restore task. Wait or cancel it before removing."));
    // Clears the first refusal, so the check after the next removal can only see an error from
    // that removal.
    viewModel->activity().dismissError();
    EXPECT_TRUE(await(viewModel->locations().prepareRemoveStorageLocation(other)));
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());

    // Once it ended, the drive may go too.
    runGate.open();
    waitForTheRunToEnd();
    EXPECT_FALSE(viewModel->gate().anyRunning());
    EXPECT_TRUE(await(viewModel->locations().prepareRemoveStorageLocation(drive)));
}

TEST_F(RestoreRunsTest, AFailedRunIsReportedAndACancelledPanelChangesNothing)
{
    failRuns = true;
    panels->answerNext(destination.path());
    viewModel->restores().restoreEntireSnapshotWithPanel();
    waitForTheRunToEnd();
    EXPECT_TRUE(viewModel->activity().activeErrorMessage().value_or(QString()).contains(QStringLiteral("restore failed")));
    EXPECT_FALSE(viewModel->restores().lastRestoredFileURL());
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::error);

    const qsizetype logLines = viewModel->activity().activityLog().size();
    viewModel->activity().dismissError();
    viewModel->restores().restoreEntireSnapshotWithPanel(); // no answer queued: cancelled
    EXPECT_FALSE(viewModel->restores().isRestoring());
    EXPECT_EQ(viewModel->activity().activityLog().size(), logLines);
    // Only the failed run reached the engine; the cancelled panel stopped the second request
    // before it.
    EXPECT_EQ(callsSoFar().size(), 1);
}

// Adds a scripted single-file extraction. It goes through the dump callback instead of the restore
// stream, so it reports no progress and never appears in calls.
class SingleFileRestoreTest : public RestoreRunsTest
{
protected:
    void SetUp() override
    {
        RestoreRunsTest::SetUp();
        // restic writes the whole file, or a part and then fails or is stopped; like the
        // coordinator's, the extraction replaces the destination only once complete.
        scripted->onDumpFile = [this](const QUuid &, const QString &snapshotID, const QString &nodePath,
                                      const QString &file, std::stop_token stopToken) {
            {
                std::lock_guard lock(m_lock);
                dumpedTo = file;
                dumpedSnapshot = snapshotID;
            }
            // The content becomes visible under the final name only at commit(). Leaving this
            // scope early, by a throw, drops the partial data and keeps whatever was there before.
            AtomicFile out;
            ASSERT_EQ(out.create(file), 0);
            // Written before the hold and the failure, so both ways of breaking off happen with
            // half-written content.
            ASSERT_EQ(out.write("partial"), 0);
            if (holdRuns)
                passGate(runGate, stopToken);
            if (failRuns)
                throw ResticEngineError::commandFailed(1, QStringLiteral("dump failed"));
            ASSERT_EQ(out.write(" and the rest of " + nodePath.toUtf8()), 0);
            ASSERT_EQ(out.commit(), 0);
        };
    }
    QStringList leftovers() const
    {
        // Hidden files are included because a temporary file left behind may well start with a
        // dot.
        return QDir(destination.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Set under the lock during the extraction and read by the test after the run has ended.
    QString dumpedTo;
    QString dumpedSnapshot;
};

TEST_F(SingleFileRestoreTest, TheFileTakesThePlaceOfTheChosenOneOnlyWhenComplete)
{
    // 251 letters plus the 4 characters of ".txt" make 255, the usual limit for a file name. A
    // temporary name built by adding to the chosen one would be too long to create.
    const QString chosen = destination.filePath(QString(251, QLatin1Char('n')) + QStringLiteral(".txt"));
    ResticTestRepository::writeFile(chosen, "the user's original");
    panels->answerNext(chosen);
    // The snapshot is passed explicitly and differs from the one in the browser, so the check on
    // dumpedSnapshot shows that the given one is used. The log shortens feedbeef0000 to its first
    // eight characters.
    viewModel->restores().restoreSingleFileWithPanel(nodeAt(QStringLiteral("/Users/a/Documents/a.txt")), QStringLiteral("feedbeef0000"));
    waitForTheRunToEnd();

    ASSERT_EQ(panels->saveRequests().size(), 1);
    EXPECT_EQ(panels->saveRequests().first().title, QStringLiteral("Restore 'a.txt'"));
    EXPECT_EQ(panels->saveRequests().first().proposedFileName, QStringLiteral("a.txt"));
    // The extraction is given the chosen file itself: its refusals and errors name that file.
    EXPECT_EQ(dumpedTo, chosen);
    EXPECT_EQ(dumpedSnapshot, QStringLiteral("feedbeef0000"));
    EXPECT_EQ(ResticTestRepository::readFile(chosen), "partial and the rest of /Users/a/Documents/a.txt");
    // The chosen file is the only one in the folder, so the replacement left no temporary file
    // beside it.
    EXPECT_EQ(leftovers(), QStringList{QFileInfo(chosen).fileName()});
    EXPECT_EQ(viewModel->restores().restorePercentDone(), 1.0);
    EXPECT_EQ(viewModel->restores().restoreFilesRestored(), 1);
    EXPECT_EQ(viewModel->restores().lastRestoredFileURL(), QUrl::fromLocalFile(chosen));
    EXPECT_EQ(lastLog(), QStringLiteral("Restored a.txt (feedbeef) -> ") + chosen);
}

// A file system that refuses the permissions (a mount that keeps none) still holds the whole
// file: the restore succeeded, with a note.
TEST_F(SingleFileRestoreTest, AFileWhosePermissionsCannotBeSetIsRestoredWithANote)
{
    const QString chosen = destination.filePath(QStringLiteral("a.txt"));
    refuseFileModes = true;
    panels->answerNext(chosen);
    viewModel->restores().restoreSingleFileWithPanel(nodeAt(QStringLiteral("/Users/a/Documents/a.txt")), QStringLiteral("feedbeef0000"));
    waitForTheRunToEnd();

    EXPECT_EQ(ResticTestRepository::readFile(chosen), "partial and the rest of /Users/a/Documents/a.txt");
    EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(viewModel->restores().lastRestoredFileURL(), QUrl::fromLocalFile(chosen));
    EXPECT_EQ(viewModel->restores().restoreFilesRestored(), 1);
    const QList<ActivityLogEntry> &log = viewModel->activity().activityLog();
    // Stops the test here if an entry is missing, since the next lines index the list directly.
    // The success was logged first, so it sits at 1, behind the newer warning at 0.
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[1].level(), ActivityLogEntry::Level::success);
    EXPECT_EQ(log[1].message(), QStringLiteral("Restored a.txt (feedbeef) -> ") + chosen);
    EXPECT_EQ(log[0].level(), ActivityLogEntry::Level::warning);
    EXPECT_EQ(log[0].message(), QStringLiteral("The file was restored, but its permissions could not be set: Cannot set the "
                                               "permissions of ")
                                    + chosen + QStringLiteral(": Operation not permitted"));
}

TEST_F(SingleFileRestoreTest, AFailedOrCancelledExtractionLeavesTheExistingFileUntouched)
{
    // The leading dash, the space and the non-ASCII characters must survive both broken-off runs,
    // as the comparison with the folder's listing shows.
    const QString chosen = destination.filePath(QStringLiteral("-report 报告.txt"));
    ResticTestRepository::writeFile(chosen, "the user's original");

    failRuns = true;
    panels->answerNext(chosen);
    viewModel->restores().restoreSingleFileWithPanel(nodeAt(QStringLiteral("/Users/a/Documents/a.txt")), std::nullopt);
    waitForTheRunToEnd();
    EXPECT_EQ(ResticTestRepository::readFile(chosen), "the user's original");
    EXPECT_EQ(leftovers(), QStringList{QFileInfo(chosen).fileName()});
    EXPECT_TRUE(viewModel->activity().activeErrorMessage().value_or(QString()).contains(QStringLiteral("dump failed")));
    EXPECT_FALSE(viewModel->restores().lastRestoredFileURL());

    failRuns = false;
    holdRuns = true;
    panels->answerNext(chosen);
    viewModel->restores().restoreSingleFileWithPanel(nodeAt(QStringLiteral("/Users/a/Documents/a.txt")), std::nullopt);
    // Once the run waits at the gate it has already written "partial", so the cancel hits an
    // extraction that is half done.
    ASSERT_TRUE(waitUntil([&] { return runGate.hasWaiter(); }));
    viewModel->restores().cancelActiveRestore();
    waitForTheRunToEnd();
    EXPECT_EQ(ResticTestRepository::readFile(chosen), "the user's original");
    EXPECT_EQ(leftovers(), QStringList{QFileInfo(chosen).fileName()});
    EXPECT_EQ(lastLog(), QStringLiteral("Single-file restore cancelled."));
    EXPECT_FALSE(viewModel->restores().lastRestoredFileURL());
}

} // namespace
} // namespace halvet::test
