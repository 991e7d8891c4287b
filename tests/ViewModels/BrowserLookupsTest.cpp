/*
 * Tests how the repository browser handles answers that arrive late, are overtaken or fail.
 * Scripted callbacks stand in for the backup engine and can be held at gates, so a test can start
 * a request, change the search, selection or snapshot, and only then let the old answer through.
 * The first fixture covers snapshot search, version history and ticked paths; the second builds on
 * it for file previews, recording what each extraction found on disk. A gate has to be in place
 * before the request it should hold, and state shared with the callbacks is mostly guarded by one
 * mutex.
 */
#include "Support/BrowserFixture.h"

#include "Support/EventLoopProbe.h"

#include "Services/FilePreviewController.h"

#include <QDir>
#include <QFile>
#include <mutex>
#include <sys/stat.h>

namespace halvet::test {
namespace {

// The ids are built into the paths the fakes return, so an expected path also tells which snapshot
// was asked.
const QString kFirst = QStringLiteral("aaaaaaaa11111111");
const QString kSecond = QStringLiteral("bbbbbbbb22222222");

// Base for the lookup tests. SetUp scripts the engine's answers, queueGate decides which calls are
// held back, and openedViewModel gives a browser that already has a node selected.
class BrowserLookupsTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        scripted->onListSnapshots = [](const QUuid &, std::stop_token) {
            return QList<ResticSnapshot>{snapshotOf(kFirst, {QStringLiteral("/docs")}),
                                         snapshotOf(kSecond, {QStringLiteral("/docs")})};
        };
        scripted->onListSnapshotDirectory = [](const QUuid &, const QString &snapshotID,
                                               const std::optional<QString> &, bool, std::stop_token) {
            // The one file is named after its snapshot, for example /docs/bbbbbbbb22222222.txt for
            // kSecond, so a test can see from the selected node which listing is in place.
            return QList<ResticNode>{nodeAt(QStringLiteral("/docs/") + snapshotID + QStringLiteral(".txt"))};
        };
        // Each call takes the next gate, when the test has queued one; answers come late.
        scripted->onFindSnapshotNodes = [this](const QUuid &, const QString &snapshotID, const QString &pattern,
                                               std::stop_token) {
            waitForTurn(searchGates);
            // The comparison is exact, so a pattern that still had blanks around it would miss
            // this branch and give one hit.
            if (pattern == QStringLiteral("nothing"))
                return QList<ResticNode>{};
            return QList<ResticNode>{nodeAt(QStringLiteral("/docs/") + pattern + QStringLiteral("-in-") + snapshotID)};
        };
        scripted->onListFileVersions = [this](const QUuid &, const QString &filePath, int maxSnapshots,
                                              std::stop_token) {
            waitForTurn(versionGates);
            SnapshotFileVersion version;
            version.snapshotID = kFirst;
            // The asked path is echoed back, which lets a test tell one file's history from
            // another's.
            version.node = nodeAt(filePath);
            {
                // Recorded only once the gate is passed, so a held call adds its count when it is
                // about to answer.
                std::lock_guard lock(m_lock);
                askedSnapshotCounts.append(maxSnapshots);
            }
            return QList<SnapshotFileVersion>{version};
        };
    }

    // Takes the oldest queued gate and blocks on it; with an empty queue the call goes straight
    // through. Each gate therefore holds exactly one call, and calls beyond the queued gates are
    // not delayed.
    void waitForTurn(std::deque<std::shared_ptr<Gate>> &gates)
    {
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(m_lock);
            if (gates.empty())
                return;
            // The gate is taken out under the lock, but the wait comes after the lock is released.
            // Waiting while holding it would block queueGate and the other fakes that need m_lock.
            gate = gates.front();
            gates.pop_front();
        }
        // A default stop token can never be stopped, so a cancelled request stays here until the
        // test opens the gate. That is what produces answers to requests nobody wants any more.
        gate->wait(std::stop_token());
    }
    // Queues a gate for the next call of that kind and returns it, so the test can watch for the
    // waiter and open it. Call it before starting the request, or the request may find the queue
    // empty and run on.
    std::shared_ptr<Gate> queueGate(std::deque<std::shared_ptr<Gate>> &gates)
    {
        auto gate = std::make_shared<Gate>();
        std::lock_guard lock(m_lock);
        gates.push_back(gate);
        return gate;
    }

    // Opens the browser on the drive and waits until a node is selected. The history tests depend
    // on that, as they load versions for the selected node without choosing one first.
    std::unique_ptr<BackupWorkbenchViewModel> openedViewModel()
    {
        auto viewModel = makeViewModelWith({drive});
        viewModel->browser().openRestoreBrowser(drive.id);
        EXPECT_TRUE(waitUntil([&] { return viewModel->browser().selectedNode().has_value(); }));
        return viewModel;
    }

    const RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    // Guards the gate queues and recorded calls, which the fakes and the test body both touch.
    std::mutex m_lock;
    std::deque<std::shared_ptr<Gate>> searchGates;
    std::deque<std::shared_ptr<Gate>> versionGates;
    QList<int> askedSnapshotCounts;
};

TEST_F(BrowserLookupsTest, SearchShowsItsHitsAndOnlyTheNewestSearchLands)
{
    const auto viewModel = openedViewModel();

    // A blank query ends the search shown, and runs none.
    viewModel->browser().editSearchQuery(QStringLiteral("shown"));
    await(viewModel->browser().runSnapshotSearch());
    ASSERT_TRUE(viewModel->browser().searchResults());
    viewModel->browser().editSearchQuery(QStringLiteral("   \n"));
    await(viewModel->browser().runSnapshotSearch());
    EXPECT_FALSE(viewModel->browser().searchResults());
    // Only the search for "shown" reached the engine; the blank one left the count at 1.
    EXPECT_EQ(scripted->callCount(QStringLiteral("findSnapshotNodes")), 1);

    // The surrounding blanks must be gone before the engine is asked, or the fake would return a
    // hit. The result is an empty list, not an absent one: the search ran and found nothing, and
    // the selection is cleared.
    viewModel->browser().editSearchQuery(QStringLiteral(" nothing "));
    await(viewModel->browser().runSnapshotSearch());
    EXPECT_EQ(viewModel->browser().searchResults(), QList<ResticNode>{});
    EXPECT_FALSE(viewModel->browser().selectedNode());

    const auto firstGate = queueGate(searchGates);
    viewModel->browser().editSearchQuery(QStringLiteral("first"));
    AsyncTask<> first = viewModel->browser().runSnapshotSearch();
    // The first search must have taken the gate before the second starts. Otherwise the second
    // could take it, and awaiting it would never end, as the gate is opened only afterwards.
    ASSERT_TRUE(waitUntil([&] { return firstGate->hasWaiter(); }));
    viewModel->browser().editSearchQuery(QStringLiteral("second"));
    AsyncTask<> second = viewModel->browser().runSnapshotSearch();
    await(std::move(second));
    const QList<ResticNode> hits{nodeAt(QStringLiteral("/docs/second-in-") + kFirst)};
    EXPECT_EQ(viewModel->browser().searchResults(), hits);
    EXPECT_EQ(viewModel->browser().selectedNode(), hits.first());
    EXPECT_FALSE(viewModel->browser().isSearching());
    // The older answer, a path starting with /docs/first-in-, arrives now and must not replace the
    // hits.
    firstGate->open();
    await(std::move(first));
    EXPECT_EQ(viewModel->browser().searchResults(), hits);
}

// Holds a search and a history load, switches the snapshot, then releases both. Both loading flags
// must drop with the switch itself, before either answer is back.
TEST_F(BrowserLookupsTest, ASearchOrHistoryOfThePreviousSnapshotNeverLands)
{
    const auto viewModel = openedViewModel();
    const auto searchGate = queueGate(searchGates);
    const auto versionGate = queueGate(versionGates);
    viewModel->browser().editSearchQuery(QStringLiteral("report"));
    AsyncTask<> search = viewModel->browser().runSnapshotSearch();
    viewModel->browser().loadVersionHistoryForSelectedNode();
    EXPECT_TRUE(viewModel->browser().isSearching());
    EXPECT_TRUE(viewModel->browser().isLoadingFileVersions());

    await(viewModel->browser().selectSnapshot(snapshotOf(kSecond, {QStringLiteral("/docs")})));
    EXPECT_FALSE(viewModel->browser().isSearching());
    EXPECT_FALSE(viewModel->browser().isLoadingFileVersions());
    searchGate->open();
    // The search has a task to await, while the history load is started without one; draining the
    // workers covers the latter. Without it the checks below could pass merely because the answer
    // had not arrived yet.
    versionGate->open();
    await(std::move(search));
    // The version history's late answer has come back too.
    ASSERT_TRUE(drainWorkers(*viewModel));

    // Nodes of the first snapshot would be previewed and restored under the second's id.
    EXPECT_FALSE(viewModel->browser().searchResults());
    EXPECT_TRUE(viewModel->browser().fileVersions().isEmpty());
    EXPECT_EQ(viewModel->browser().selectedSnapshotID(), kSecond);
    EXPECT_EQ(viewModel->browser().selectedNode(), nodeAt(QStringLiteral("/docs/") + kSecond + QStringLiteral(".txt")));
    EXPECT_FALSE(viewModel->browser().isSearching());
    EXPECT_FALSE(viewModel->browser().isLoadingFileVersions());
}

// Ticking a, b and then a again leaves only b, as a second toggle takes the path out.
TEST_F(BrowserLookupsTest, TicksToggle)
{
    const auto viewModel = openedViewModel();
    viewModel->browser().toggleNodeChecked(QStringLiteral("/docs/a"));
    viewModel->browser().toggleNodeChecked(QStringLiteral("/docs/b"));
    viewModel->browser().toggleNodeChecked(QStringLiteral("/docs/a"));
    EXPECT_EQ(viewModel->browser().checkedNodePaths(), QSet<QString>{QStringLiteral("/docs/b")});
    // A folder change keeps them; another snapshot drops them.
    await(viewModel->browser().loadDirectory(std::nullopt, QStringLiteral("/other")));
    EXPECT_EQ(viewModel->browser().checkedNodePaths().size(), 1);
    await(viewModel->browser().selectSnapshot(snapshotOf(kSecond, {})));
    EXPECT_TRUE(viewModel->browser().checkedNodePaths().isEmpty());
}

TEST_F(BrowserLookupsTest, VersionHistoryOfAFileNotOfAFolder)
{
    const auto viewModel = openedViewModel();
    const auto gate = queueGate(versionGates);
    viewModel->browser().loadVersionHistoryForSelectedNode();
    ASSERT_TRUE(waitUntil([&] { return gate->hasWaiter(); }));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isLoadingFileVersions(); }));
    ASSERT_EQ(viewModel->browser().fileVersions().size(), 1);
    // One request was made, asking for at most 15 snapshots.
    EXPECT_EQ(askedSnapshotCounts, QList<int>{15});

    // A folder has no history: nothing is asked.
    viewModel->browser().selectNode(folderAt(QStringLiteral("/docs/sub")));
    viewModel->browser().loadVersionHistoryForSelectedNode();
    EXPECT_TRUE(viewModel->browser().fileVersions().isEmpty());
    EXPECT_FALSE(viewModel->browser().isLoadingFileVersions());
    EXPECT_EQ(scripted->callCount(QStringLiteral("listFileVersions")), 1);

    // A file's history is emptied at once and filled when the answer comes.
    viewModel->browser().selectNode(nodeAt(QStringLiteral("/docs/b.txt")));
    // Holding the answer keeps the loading state in place while the next checks look at it.
    const auto next = queueGate(versionGates);
    viewModel->browser().loadVersionHistoryForSelectedNode();
    EXPECT_TRUE(viewModel->browser().fileVersions().isEmpty());
    EXPECT_TRUE(viewModel->browser().isLoadingFileVersions());
    next->open();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isLoadingFileVersions(); }));
    EXPECT_EQ(viewModel->browser().fileVersions().first().node.path, QStringLiteral("/docs/b.txt"));
}

TEST_F(BrowserLookupsTest, AHistoryInFlightIsForgottenForTheNextSelection)
{
    const auto viewModel = openedViewModel();
    const auto gate = queueGate(versionGates);
    viewModel->browser().loadVersionHistoryForSelectedNode();
    // Makes sure the request is really in flight, so that what follows tests a late answer and not
    // a load that never began.
    ASSERT_TRUE(waitUntil([&] { return gate->hasWaiter(); }));

    viewModel->browser().selectNode(nodeAt(QStringLiteral("/docs/other.txt")));
    viewModel->browser().forgetVersionHistory();
    EXPECT_FALSE(viewModel->browser().isLoadingFileVersions());
    EXPECT_TRUE(viewModel->browser().fileVersions().isEmpty());
    gate->open();
    ASSERT_TRUE(drainWorkers(*viewModel));
    // The answer about the first file never shows under the second.
    EXPECT_TRUE(viewModel->browser().fileVersions().isEmpty());
    EXPECT_FALSE(viewModel->browser().isLoadingFileVersions());
}

// Adds a scripted extraction to the lookup fixture. It notes the state of the destination on
// arrival, may wait at a gate chosen by path, and then fails or writes a known text.
class PreviewTest : public BrowserLookupsTest
{
protected:
    void SetUp() override
    {
        BrowserLookupsTest::SetUp();
        scripted->onDumpFile = [this](const QUuid &, const QString &, const QString &nodePath,
                                      const QString &destination, std::stop_token stopToken) {
            struct stat status {};
            // Inspected before anything is written, since the file should already exist, be empty
            // and have mode 0600; a 0644 file counts as not private. lstat looks at the entry
            // itself, so a symbolic link fails the regular file test even if its target would
            // pass.
            const bool madeFirst = ::lstat(QFile::encodeName(destination).constData(), &status) == 0;
            {
                std::lock_guard lock(m_lock);
                dumps.append({nodePath, destination, madeFirst && S_ISREG(status.st_mode)
                                                         && (status.st_mode & 0777) == 0600 && status.st_size == 0});
            }
            // A path without an entry yields a null pointer, and its extraction is not held.
            const auto gate = gates.value(nodePath);
            // The real stop token is passed on here, unlike in waitForTurn, so cancelling can end
            // the wait.
            if (gate)
                passGate(*gate, stopToken);
            // Fails after the destination was noted but before any content is written, so a file
            // made beforehand is left for the browser to wipe.
            if (nodePath.contains(QStringLiteral("broken")))
                throw ResticEngineError::commandFailed(1, QStringLiteral("dump failed"));
            QFile file(destination);
            file.open(QIODevice::WriteOnly);
            file.write("content of " + nodePath.toUtf8());
        };
    }

    struct Dump
    {
        QString nodePath;
        QString destination;
        bool madePrivateAndEmptyFirst = false;
    };
    // Returns a copy taken under the lock, so the test can read it while extractions still add
    // entries.
    QList<Dump> dumpsSoFar()
    {
        std::lock_guard lock(m_lock);
        return dumps;
    }
    // Names the files one level down, in the folders directly under the preview root. Hidden files
    // count and empty folders don't, so an empty list means no extracted file is left.
    QStringList previewFiles() const
    {
        QStringList files;
        for (const QString &session : QDir(previews.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            files += QDir(previews.filePath(session)).entryList(QDir::Files | QDir::Hidden);
        return files;
    }

    QList<Dump> dumps;
    // Gates by node path. Fill it before starting the preview, because the fake reads it without
    // taking m_lock.
    QHash<QString, std::shared_ptr<Gate>> gates;
};

TEST_F(PreviewTest, AFileIsExtractedPrivatelyAndShown)
{
    const auto viewModel = openedViewModel();
    // Previewing a folder starts nothing, so the flag is still false right after the call.
    viewModel->browser().previewNodeWithQuickLook(folderAt(QStringLiteral("/docs/sub")), std::nullopt);
    EXPECT_FALSE(viewModel->browser().isPreviewingQuickLook());

    viewModel->browser().previewNodeWithQuickLook(nodeAt(QStringLiteral("/docs/a b.txt")), kSecond);
    EXPECT_TRUE(viewModel->browser().isPreviewingQuickLook());
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isPreviewingQuickLook(); }));
    ASSERT_EQ(dumpsSoFar().size(), 1);
    const Dump dump = dumpsSoFar().first();
    EXPECT_TRUE(dump.madePrivateAndEmptyFirst);
    // The original name, blank included, survives at the end of the destination, after a prefix
    // and a dash.
    EXPECT_TRUE(dump.destination.endsWith(QStringLiteral("-a b.txt")));
    EXPECT_EQ(viewModel->browser().quickLookController()->previewURL(), dump.destination);
    // The preview is done: a later cleanup ends it rather than an extraction.
    EXPECT_FALSE(viewModel->browser().isPreviewingQuickLook());

    // Leaving the browser ends the preview and wipes the file.
    viewModel->navigation().showSurface(WorkspaceSurface::main);
    viewModel->browser().cleanupTransientPreviews();
    // Checked without waiting: the shown file has to be gone by the time the cleanup returns,
    // while a replaced or failed extraction is wiped in the background.
    EXPECT_FALSE(QFileInfo::exists(dump.destination));
    EXPECT_FALSE(viewModel->browser().quickLookController()->previewURL());
}

TEST_F(PreviewTest, ANewerPreviewWinsAndTheOlderExtractionIsWiped)
{
    const auto viewModel = openedViewModel();
    // Nothing opens this gate, so the first extraction can't finish normally and has to be
    // cancelled.
    gates.insert(QStringLiteral("/docs/a.txt"), std::make_shared<Gate>());
    viewModel->browser().previewNodeWithQuickLook(nodeAt(QStringLiteral("/docs/a.txt")), std::nullopt);
    // Once the first extraction waits, its dump is already recorded, which fixes the order: index
    // 0 is a.txt and index 1 is b.txt.
    ASSERT_TRUE(waitUntil([&] { return gates.value(QStringLiteral("/docs/a.txt"))->hasWaiter(); }));
    viewModel->browser().previewNodeWithQuickLook(nodeAt(QStringLiteral("/docs/b.txt")), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isPreviewingQuickLook(); }));
    ASSERT_EQ(dumpsSoFar().size(), 2);
    EXPECT_EQ(viewModel->browser().quickLookController()->previewURL(), dumpsSoFar().at(1).destination);
    // A's extraction was cancelled; its file is gone.
    // The wipe runs in the background.
    ASSERT_TRUE(waitUntil([&] { return previewFiles().size() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(dumpsSoFar().at(0).destination));
    // Being overtaken is not a failure, so no error message may show.
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
}

TEST_F(PreviewTest, AnExtractionEndingAfterTheBrowserWasLeftIsWipedAndNotShown)
{
    const auto viewModel = openedViewModel();
    // This extraction ignores its cancellation and ends late.
    auto gate = std::make_shared<Gate>();
    // Replaces the fixture's extraction and records no dump, so this test looks at the preview
    // folder instead of dumpsSoFar.
    scripted->onDumpFile = [gate](const QUuid &, const QString &, const QString &, const QString &destination,
                                  std::stop_token) {
        gate->wait(std::stop_token());
        QFile file(destination);
        file.open(QIODevice::WriteOnly);
        file.write("late");
    };
    viewModel->browser().previewNodeWithQuickLook(nodeAt(QStringLiteral("/docs/a.txt")), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return gate->hasWaiter(); }));
    viewModel->navigation().showSurface(WorkspaceSurface::main);
    viewModel->browser().cleanupTransientPreviews();
    // The browser stops counting the preview as running at once, though the extraction is still
    // blocked at its gate.
    EXPECT_FALSE(viewModel->browser().isPreviewingQuickLook());
    gate->open();
    // This may already hold before the late write happens, so the folder is checked again after
    // the workers are drained.
    ASSERT_TRUE(waitUntil([&] { return previewFiles().isEmpty(); }));
    ASSERT_TRUE(drainWorkers(*viewModel));
    EXPECT_FALSE(viewModel->browser().quickLookController()->previewURL());
    EXPECT_TRUE(previewFiles().isEmpty());
}

TEST_F(PreviewTest, AFailedExtractionIsReportedAndLeavesNoFile)
{
    const auto viewModel = openedViewModel();
    viewModel->browser().previewNodeWithQuickLook(nodeAt(QStringLiteral("/docs/broken.txt")), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isPreviewingQuickLook(); }));
    // With no message, value_or gives an empty string and the check fails plainly instead of
    // reading an empty optional.
    EXPECT_TRUE(viewModel->activity().activeErrorMessage().value_or(QString()).contains(QStringLiteral("dump failed")));
    EXPECT_TRUE(waitUntil([&] { return previewFiles().isEmpty(); })); // wiped in the background
    EXPECT_FALSE(viewModel->browser().quickLookController()->previewURL());
}

} // namespace
} // namespace halvet::test
