#include "Support/Views/PartsOf.h"
#include "Support/BrowserFixture.h"

#include "Support/EventLoopProbe.h"
#include "Support/FieldHistory.h"

#include "Coordinator/CoordinatorError.h"
#include "Views/Browser/SnapshotBrowserScreenState.h"

#include <mutex>

namespace halvet::test {
namespace {

using Listing = QHash<QString, QList<ResticNode>>; // by "<snapshot>:<folder>"

class RestoreBrowserTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        scripted->onListSnapshots = [this](const QUuid &locationID, std::stop_token) {
            // A late answer: it comes whether or not its caller still waits.
            if (locationID == slowLocation)
                snapshotGate.wait(std::stop_token());
            std::lock_guard lock(m_lock);
            if (snapshotFailure)
                std::rethrow_exception(snapshotFailure);
            return snapshotsByLocation.value(locationID);
        };
        scripted->onListSnapshotDirectory = [this](const QUuid &, const QString &snapshotID,
                                                   const std::optional<QString> &folder, bool,
                                                   std::stop_token stopToken) {
            const QString key = snapshotID + QLatin1Char(':') + folder.value_or(QString());
            {
                std::lock_guard lock(m_lock);
                listedFolders.append(key);
            }
            if (key == slowFolder)
                passGate(folderGate, stopToken);
            if (listing.contains(key))
                return listing.value(key);
            throw ResticEngineError::commandFailed(1, QStringLiteral("no such folder: ") + key);
        };
        scripted->onFindSnapshotNodes = [](const QUuid &, const QString &, const QString &, std::stop_token) {
            return QList<ResticNode>{nodeAt(QStringLiteral("/home/ann/docs/a.txt"))};
        };
    }

    QStringList folders()
    {
        std::lock_guard lock(m_lock);
        return listedFolders;
    }

    // Opens the browser and waits until its snapshot listing and first folder are done.
    void openAndWait(BackupWorkbenchViewModel &viewModel, const QUuid &locationID)
    {
        const qsizetype listings = scripted->callCount(QStringLiteral("listSnapshots"));
        viewModel.browser().openRestoreBrowser(locationID);
        ASSERT_TRUE(waitUntil([&] {
            return scripted->callCount(QStringLiteral("listSnapshots")) > listings && !viewModel.browser().isLoadingSnapshots()
                && !viewModel.browser().isLoadingNodes();
        }));
    }

    const RepositoryProfile drive = localLocation(QStringLiteral("Drive"), QStringLiteral("/srv/drive"));
    const RepositoryProfile other = localLocation(QStringLiteral("Other"), QStringLiteral("/srv/other"));
    const ResticSnapshot newest = snapshotOf(QStringLiteral("aaaaaaaa11111111"), {QStringLiteral("/home/ann/docs")});
    const ResticSnapshot older = snapshotOf(QStringLiteral("bbbbbbbb22222222"), {QStringLiteral("/home/ann/docs")});
    QHash<QUuid, QList<ResticSnapshot>> snapshotsByLocation{{drive.id, {newest, older}}};
    Listing listing{
        {QStringLiteral("aaaaaaaa11111111:/home/ann/docs"),
         {folderAt(QStringLiteral("/home/ann/docs/sub")), nodeAt(QStringLiteral("/home/ann/docs/a.txt"))}},
        {QStringLiteral("aaaaaaaa11111111:/home/ann/docs/sub"), {folderAt(QStringLiteral("/home/ann/docs/sub/x")),
                                                                folderAt(QStringLiteral("/home/ann/docs/sub/y"))}},
        {QStringLiteral("aaaaaaaa11111111:/home/ann"), {folderAt(QStringLiteral("/home/ann/docs"))}},
        {QStringLiteral("aaaaaaaa11111111:/home"), {folderAt(QStringLiteral("/home/ann"))}},
        {QStringLiteral("aaaaaaaa11111111:/"), {folderAt(QStringLiteral("/home"))}},
        {QStringLiteral("bbbbbbbb22222222:/home/ann/docs"), {nodeAt(QStringLiteral("/home/ann/docs/old.txt"))}},
        {QStringLiteral("cccccccc33333333:/"), {nodeAt(QStringLiteral("/top.txt"))}},
    };
    std::exception_ptr snapshotFailure;
    QUuid slowLocation;
    Gate snapshotGate;
    QString slowFolder;
    Gate folderGate;
    std::mutex m_lock;
    QStringList listedFolders;
};

TEST_F(RestoreBrowserTest, OpeningStartsEmptyListsTheSnapshotsAndTheNewestFirstFolder)
{
    // What a visit to another location left: a search text, a ticked entry, a restored snapshot
    // and an error.
    snapshotsByLocation.insert(other.id, {snapshotOf(QStringLiteral("cccccccc33333333"), {})});
    const auto viewModel = makeViewModelWith({drive, other});
    openAndWait(*viewModel, other.id);
    viewModel->browser().editSearchQuery(QStringLiteral("left over"));
    viewModel->browser().toggleNodeChecked(QStringLiteral("/top.txt"));
    QTemporaryDir restored;
    scripted->onRestorePaths = [](const QUuid &, const QString &, const QStringList &, const QString &,
                                  RestoreOverwriteBehavior) {
        return EventStream<RestoreProgressEvent>::start(
            [](const EventStream<RestoreProgressEvent>::Yield &, std::stop_token) {});
    };
    panels->answerNext(restored.path());
    viewModel->restores().restoreEntireSnapshotWithPanel();
    ASSERT_TRUE(waitUntil([&] { return viewModel->restores().lastRestoredFileURL().has_value(); }));
    viewModel->activity().showError(QStringLiteral("old error"), QStringLiteral("old error"));

    // The snapshot list stays loading until the first folder is listed.
    slowFolder = QStringLiteral("aaaaaaaa11111111:/home/ann/docs");
    viewModel->browser().openRestoreBrowser(drive.id);
    EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::restore);
    EXPECT_EQ(viewModel->browser().restoreRepositoryID(), drive.id);
    EXPECT_EQ(viewModel->browser().searchQuery(), QString());
    EXPECT_TRUE(viewModel->browser().checkedNodePaths().isEmpty());
    EXPECT_FALSE(viewModel->restores().lastRestoredFileURL());
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    ASSERT_TRUE(waitUntil([&] { return viewModel->browser().isLoadingSnapshots(); }));
    ASSERT_TRUE(waitUntil([&] { return folderGate.hasWaiter(); }));
    EXPECT_TRUE(viewModel->browser().isLoadingSnapshots());
    EXPECT_EQ(viewModel->browser().snapshots(), (QList<ResticSnapshot>{newest, older}));
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), QStringLiteral("/home/ann/docs"));
    folderGate.open();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isLoadingSnapshots(); }));

    EXPECT_EQ(viewModel->browser().selectedSnapshotID(), newest.id);
    EXPECT_EQ(viewModel->browser().directoryNodes(), listing.value(QStringLiteral("aaaaaaaa11111111:/home/ann/docs")));
    // The first entry that is not a folder.
    EXPECT_EQ(viewModel->browser().selectedNode(), nodeAt(QStringLiteral("/home/ann/docs/a.txt")));
    EXPECT_FALSE(viewModel->browser().isLoadingNodes());
}

TEST_F(RestoreBrowserTest, TheLocationOpenedLastWinsOverALateListing)
{
    slowLocation = drive.id;
    snapshotsByLocation.insert(other.id, {snapshotOf(QStringLiteral("cccccccc33333333"), {})});
    const auto viewModel = makeViewModelWith({drive, other});
    viewModel->browser().openRestoreBrowser(drive.id);
    ASSERT_TRUE(waitUntil([&] { return snapshotGate.hasWaiter(); }));
    openAndWait(*viewModel, other.id);
    snapshotGate.open();
    // The first location's late listing has come back, and was dropped.
    ASSERT_TRUE(drainWorkers(*viewModel));

    EXPECT_EQ(viewModel->browser().restoreRepositoryID(), other.id);
    EXPECT_EQ(viewModel->browser().snapshots().size(), 1);
    EXPECT_EQ(viewModel->browser().selectedSnapshotID(), QStringLiteral("cccccccc33333333"));
    // A snapshot without backed-up paths opens at the root.
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), QStringLiteral("/"));
    EXPECT_EQ(viewModel->browser().directoryNodes(), listing.value(QStringLiteral("cccccccc33333333:/")));
}

TEST_F(RestoreBrowserTest, AnUnpluggedDriveOrIncompleteSecretsShowNothingOfASnapshot)
{
    const auto viewModel = makeViewModelWith({drive, other});
    openAndWait(*viewModel, drive.id);
    ASSERT_TRUE(viewModel->browser().selectedSnapshotID());

    unmounted.insert(drive.id);
    await(viewModel->workspace().refreshVolumeAvailability());
    const FieldHistory<bool> loadingSnapshots(viewModel->browser(), [&] { return viewModel->browser().isLoadingSnapshots(); });
    const qsizetype listingsBefore = scripted->callCount(QStringLiteral("listSnapshots"));
    await(viewModel->browser().refreshSnapshots(drive.id));
    EXPECT_EQ(scripted->callCount(QStringLiteral("listSnapshots")), listingsBefore);
    EXPECT_EQ(loadingSnapshots.changes(), 0);
    EXPECT_TRUE(viewModel->browser().snapshots().isEmpty());
    EXPECT_TRUE(viewModel->browser().directoryNodes().isEmpty());
    // Nothing of the snapshot stays selected over the empty list.
    EXPECT_FALSE(viewModel->browser().selectedSnapshotID());
    EXPECT_FALSE(viewModel->browser().selectedNode());
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());

    unmounted.clear();
    await(viewModel->workspace().refreshVolumeAvailability());
    scripted->setCredentialsComplete(drive.id, false);
    await(viewModel->browser().refreshSnapshots(drive.id));
    EXPECT_EQ(scripted->callCount(QStringLiteral("listSnapshots")), listingsBefore);
    EXPECT_TRUE(viewModel->browser().snapshots().isEmpty());
    EXPECT_FALSE(viewModel->browser().selectedSnapshotID());
    EXPECT_FALSE(viewModel->browser().selectedNode());
}

TEST_F(RestoreBrowserTest, ALocationWithoutSnapshotsShowsAnEmptyBrowser)
{
    const auto viewModel = makeViewModelWith({drive, other});
    openAndWait(*viewModel, other.id);
    EXPECT_TRUE(viewModel->browser().snapshots().isEmpty());
    EXPECT_FALSE(viewModel->browser().selectedSnapshotID());
    EXPECT_FALSE(viewModel->browser().selectedNode());
    EXPECT_TRUE(viewModel->browser().directoryNodes().isEmpty());
    EXPECT_TRUE(folders().isEmpty());
}

TEST_F(RestoreBrowserTest, RefreshKeepsTheFolderOfASnapshotThatStillExists)
{
    const auto viewModel = makeViewModelWith({drive});
    openAndWait(*viewModel, drive.id);
    await(viewModel->browser().loadDirectory(std::nullopt, QStringLiteral("/home/ann/docs/sub")));
    await(viewModel->browser().refreshSnapshots(std::nullopt));
    EXPECT_EQ(viewModel->browser().selectedSnapshotID(), newest.id);
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), QStringLiteral("/home/ann/docs/sub"));
    EXPECT_EQ(folders().last(), QStringLiteral("aaaaaaaa11111111:/home/ann/docs/sub"));

    // Once the browsed snapshot is gone, the newest one opens at its first path.
    await(viewModel->browser().selectSnapshot(older));
    snapshotsByLocation.insert(drive.id, {newest});
    await(viewModel->browser().refreshSnapshots(drive.id));
    EXPECT_EQ(viewModel->browser().selectedSnapshotID(), newest.id);
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), QStringLiteral("/home/ann/docs"));
}

TEST_F(RestoreBrowserTest, FoldersSeenInTheOpenSnapshotShowAtOnceWithoutRestic)
{
    const auto viewModel = makeViewModelWith({drive});
    openAndWait(*viewModel, drive.id);
    await(viewModel->browser().loadDirectory(std::nullopt, QStringLiteral("/home/ann/docs/sub")));
    const qsizetype listed = folders().size();

    // Up and forth again: no restic, the entries and the selection at once.
    viewModel->browser().editSearchQuery(QStringLiteral("a.txt"));
    await(viewModel->browser().runSnapshotSearch());
    ASSERT_TRUE(viewModel->browser().searchResults());
    AsyncTask<> up = viewModel->browser().navigateUpDirectory();
    EXPECT_TRUE(up.isDone());
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), QStringLiteral("/home/ann/docs"));
    EXPECT_EQ(viewModel->browser().directoryNodes(), listing.value(QStringLiteral("aaaaaaaa11111111:/home/ann/docs")));
    EXPECT_EQ(viewModel->browser().selectedNode(), nodeAt(QStringLiteral("/home/ann/docs/a.txt")));
    EXPECT_FALSE(viewModel->browser().searchResults());
    EXPECT_FALSE(viewModel->browser().isLoadingNodes());
    await(viewModel->browser().loadDirectory(std::nullopt, QStringLiteral("/home/ann/docs/sub")));
    EXPECT_EQ(viewModel->browser().directoryNodes(), listing.value(QStringLiteral("aaaaaaaa11111111:/home/ann/docs/sub")));
    EXPECT_EQ(folders().size(), listed);

    // A folder shown at once wins over a listing still on its way.
    slowFolder = QStringLiteral("aaaaaaaa11111111:/home/ann");
    AsyncTask<> slow = viewModel->browser().loadDirectory(std::nullopt, QStringLiteral("/home/ann"));
    ASSERT_TRUE(waitUntil([&] { return folderGate.hasWaiter(); }));
    await(viewModel->browser().loadDirectory(std::nullopt, QStringLiteral("/home/ann/docs")));
    folderGate.open();
    await(std::move(slow));
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), QStringLiteral("/home/ann/docs"));
    EXPECT_EQ(viewModel->browser().directoryNodes(), listing.value(QStringLiteral("aaaaaaaa11111111:/home/ann/docs")));
    EXPECT_FALSE(viewModel->browser().isLoadingNodes());

    // Another snapshot, and the browser opened again, list anew.
    await(viewModel->browser().selectSnapshot(older));
    await(viewModel->browser().selectSnapshot(newest));
    EXPECT_EQ(folders().last(), QStringLiteral("aaaaaaaa11111111:/home/ann/docs"));
    const qsizetype beforeReopening = folders().size();
    openAndWait(*viewModel, drive.id);
    EXPECT_EQ(folders().size(), beforeReopening + 1);
}

TEST_F(RestoreBrowserTest, FoldersSelectTheirFirstFileOrFolderAndGoingUpStopsAtTheRoot)
{
    const auto viewModel = makeViewModelWith({drive});
    openAndWait(*viewModel, drive.id);

    // Only folders: the first folder.
    await(viewModel->browser().loadDirectory(std::nullopt, QStringLiteral("/home/ann/docs/sub")));
    EXPECT_EQ(viewModel->browser().selectedNode(), folderAt(QStringLiteral("/home/ann/docs/sub/x")));

    const struct
    {
        QString from;
        QString to;
    } ups[] = {
        {QStringLiteral("/home/ann/docs"), QStringLiteral("/home/ann")},
        {QStringLiteral("/home"), QStringLiteral("/")},
    };
    for (const auto &up : ups) {
        await(viewModel->browser().loadDirectory(std::nullopt, up.from));
        await(viewModel->browser().navigateUpDirectory());
        EXPECT_EQ(viewModel->browser().currentDirectoryPath(), up.to) << up.from.toStdString();
    }
    // Listing "" lists "/"; going up from "/" lists nothing.
    await(viewModel->browser().loadDirectory(std::nullopt, QString()));
    EXPECT_EQ(folders().last(), QStringLiteral("aaaaaaaa11111111:/"));
    const qsizetype listed = folders().size();
    await(viewModel->browser().navigateUpDirectory());
    EXPECT_EQ(folders().size(), listed);
}

TEST_F(RestoreBrowserTest, AFailedListingKeepsTheFolderItsEntriesBelongTo)
{
    const auto viewModel = makeViewModelWith({drive});
    openAndWait(*viewModel, drive.id);
    const QList<ResticNode> shown = viewModel->browser().directoryNodes();
    viewModel->browser().editSearchQuery(QStringLiteral("a.txt"));
    await(viewModel->browser().runSnapshotSearch());
    ASSERT_TRUE(viewModel->browser().searchResults());

    await(viewModel->browser().loadDirectory(std::nullopt, QStringLiteral("/home/ann/missing")));
    EXPECT_EQ(viewModel->browser().directoryNodes(), shown);
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), QStringLiteral("/home/ann/docs"));
    ASSERT_TRUE(viewModel->activity().activeErrorMessage());
    EXPECT_TRUE(viewModel->activity().activeErrorMessage()->contains(QStringLiteral("no such folder")));
    EXPECT_FALSE(viewModel->browser().isLoadingNodes());
    // Opening a folder closes a shown search but keeps its text.
    EXPECT_FALSE(viewModel->browser().searchResults());
    EXPECT_EQ(viewModel->browser().searchQuery(), QStringLiteral("a.txt"));
}

TEST_F(RestoreBrowserTest, AnOlderListingEndingLaterChangesNothing)
{
    const auto viewModel = makeViewModelWith({drive});
    openAndWait(*viewModel, drive.id);
    slowFolder = QStringLiteral("aaaaaaaa11111111:/home/ann");
    AsyncTask<> slow = viewModel->browser().loadDirectory(std::nullopt, QStringLiteral("/home/ann"));
    ASSERT_TRUE(waitUntil([&] { return folderGate.hasWaiter(); }));
    await(viewModel->browser().loadDirectory(std::nullopt, QStringLiteral("/home/ann/docs/sub")));
    folderGate.open();
    await(std::move(slow));
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), QStringLiteral("/home/ann/docs/sub"));
    EXPECT_EQ(viewModel->browser().directoryNodes(), listing.value(QStringLiteral("aaaaaaaa11111111:/home/ann/docs/sub")));
    EXPECT_FALSE(viewModel->browser().isLoadingNodes());
}

TEST_F(RestoreBrowserTest, ListingFailuresMarkTheLocationAndCancellationIsSilent)
{
    const auto viewModel = makeViewModelWith({drive});

    snapshotFailure = std::make_exception_ptr(
        ResticEngineError::commandFailed(1, QStringLiteral("Fatal: unable to open s3:https://ak:topsecret@host/b")));
    openAndWait(*viewModel, drive.id);
    const QString stored = viewModel->workspace().runtimeConnectionErrorByRepoID().value(drive.id);
    EXPECT_TRUE(stored.contains(QStringLiteral("unable to open")));
    EXPECT_FALSE(stored.contains(QStringLiteral("topsecret")));
    EXPECT_EQ(viewModel->activity().activeErrorMessage(), stored);

    snapshotFailure = std::make_exception_ptr(CoordinatorError::credentialsIncomplete(drive.id, drive.name));
    await(viewModel->browser().refreshSnapshots(drive.id));
    EXPECT_EQ(viewModel->workspace().credentialCompletenessByRepoID().value(drive.id, true), false);
    EXPECT_EQ(viewModel->activity().missingCredentialsErrorRepoID(), drive.id);

    // A successful listing clears the connection error; a cancelled one reports nothing.
    snapshotFailure = nullptr;
    scripted->setCredentialsComplete(drive.id, true);
    await(viewModel->browser().refreshSnapshots(drive.id));
    EXPECT_FALSE(viewModel->workspace().runtimeConnectionErrorByRepoID().contains(drive.id));
    viewModel->activity().dismissError();
    snapshotFailure = std::make_exception_ptr(ResticEngineError::cancelled());
    await(viewModel->browser().refreshSnapshots(drive.id));
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    EXPECT_FALSE(viewModel->workspace().runtimeConnectionErrorByRepoID().contains(drive.id));
}

// Refresh on an unplugged drive while an earlier listing still runs: the screen offers the drive's
// state, and once the drive is back its Refresh, never a spinner that nothing ends.
TEST_F(RestoreBrowserTest, ASupersededListingNeverHoldsTheScreen)
{
    slowLocation = drive.id;
    const auto viewModel = makeViewModelWith({drive});
    SnapshotBrowserScreenState screen(test::partsOf<SnapshotBrowserScreenState>(*viewModel));
    const auto content = [&] {
        return SnapshotBrowserViewState::contentOf(SnapshotBrowserScreenState::inputsFrom(
            test::partsOf<SnapshotBrowserScreenState>(*viewModel)));
    };
    viewModel->browser().openRestoreBrowser(drive.id);
    ASSERT_TRUE(waitUntil([&] { return snapshotGate.hasWaiter(); }));
    ASSERT_EQ(content(), SnapshotBrowserViewState::Content::loading);

    unmounted.insert(drive.id);
    await(viewModel->workspace().refreshVolumeAvailability());
    ASSERT_TRUE(waitUntil([&] { return screen.browser()->content() == SnapshotBrowserViewState::Content::unmounted; }));
    screen.browser()->triggerPrimary();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isLoadingSnapshots(); }));

    unmounted.clear();
    await(viewModel->workspace().refreshVolumeAvailability());
    EXPECT_EQ(content(), SnapshotBrowserViewState::Content::noSnapshots);
    // The earlier listing ends late and changes nothing.
    snapshotGate.open();
    ASSERT_TRUE(waitUntil([&] { return !snapshotGate.hasWaiter(); }));
    EXPECT_FALSE(viewModel->browser().isLoadingSnapshots());
    EXPECT_EQ(content(), SnapshotBrowserViewState::Content::noSnapshots);

    // Its Refresh lists the snapshots.
    screen.browser()->triggerPrimary();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isLoadingSnapshots() && !viewModel->browser().isLoadingNodes()
                                       && content() == SnapshotBrowserViewState::Content::panes; }));
    EXPECT_EQ(viewModel->browser().snapshots().size(), 2);
}

} // namespace
} // namespace halvet::test
