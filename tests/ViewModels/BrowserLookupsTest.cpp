#include "Support/BrowserFixture.h"

#include "Support/EventLoopProbe.h"

#include <QDir>
#include <QFile>
#include <mutex>
#include <sys/stat.h>

namespace halvet::test {
namespace {

const QString kFirst = QStringLiteral("aaaaaaaa11111111");
const QString kSecond = QStringLiteral("bbbbbbbb22222222");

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
            return QList<ResticNode>{nodeAt(QStringLiteral("/docs/") + snapshotID + QStringLiteral(".txt"))};
        };
        // Each call takes the next gate, when the test has queued one; answers come late.
        scripted->onFindSnapshotNodes = [this](const QUuid &, const QString &snapshotID, const QString &pattern,
                                               std::stop_token) {
            waitForTurn(searchGates);
            if (pattern == QStringLiteral("nothing"))
                return QList<ResticNode>{};
            return QList<ResticNode>{nodeAt(QStringLiteral("/docs/") + pattern + QStringLiteral("-in-") + snapshotID)};
        };
        scripted->onListFileVersions = [this](const QUuid &, const QString &filePath, int maxSnapshots,
                                              std::stop_token) {
            waitForTurn(versionGates);
            SnapshotFileVersion version;
            version.snapshotID = kFirst;
            version.node = nodeAt(filePath);
            {
                std::lock_guard lock(m_lock);
                askedSnapshotCounts.append(maxSnapshots);
            }
            return QList<SnapshotFileVersion>{version};
        };
    }

    void waitForTurn(std::deque<std::shared_ptr<Gate>> &gates)
    {
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(m_lock);
            if (gates.empty())
                return;
            gate = gates.front();
            gates.pop_front();
        }
        gate->wait(std::stop_token());
    }
    std::shared_ptr<Gate> queueGate(std::deque<std::shared_ptr<Gate>> &gates)
    {
        auto gate = std::make_shared<Gate>();
        std::lock_guard lock(m_lock);
        gates.push_back(gate);
        return gate;
    }

    std::unique_ptr<BackupWorkbenchViewModel> openedViewModel()
    {
        auto viewModel = makeViewModelWith({drive});
        viewModel->openRestoreBrowser(drive.id);
        EXPECT_TRUE(waitUntil([&] { return viewModel->selectedNode().has_value(); }));
        return viewModel;
    }

    const RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    std::mutex m_lock;
    std::deque<std::shared_ptr<Gate>> searchGates;
    std::deque<std::shared_ptr<Gate>> versionGates;
    QList<int> askedSnapshotCounts;
};

TEST_F(BrowserLookupsTest, SearchShowsItsHitsAndOnlyTheNewestSearchLands)
{
    const auto viewModel = openedViewModel();

    // A blank query ends the search shown, and runs none.
    viewModel->editSearchQuery(QStringLiteral("shown"));
    await(viewModel->runSnapshotSearch());
    ASSERT_TRUE(viewModel->searchResults());
    viewModel->editSearchQuery(QStringLiteral("   \n"));
    await(viewModel->runSnapshotSearch());
    EXPECT_FALSE(viewModel->searchResults());
    EXPECT_EQ(scripted->callCount(QStringLiteral("findSnapshotNodes")), 1);

    viewModel->editSearchQuery(QStringLiteral(" nothing "));
    await(viewModel->runSnapshotSearch());
    EXPECT_EQ(viewModel->searchResults(), QList<ResticNode>{});
    EXPECT_FALSE(viewModel->selectedNode());

    const auto firstGate = queueGate(searchGates);
    viewModel->editSearchQuery(QStringLiteral("first"));
    AsyncTask<> first = viewModel->runSnapshotSearch();
    ASSERT_TRUE(waitUntil([&] { return firstGate->hasWaiter(); }));
    viewModel->editSearchQuery(QStringLiteral("second"));
    AsyncTask<> second = viewModel->runSnapshotSearch();
    await(std::move(second));
    const QList<ResticNode> hits{nodeAt(QStringLiteral("/docs/second-in-") + kFirst)};
    EXPECT_EQ(viewModel->searchResults(), hits);
    EXPECT_EQ(viewModel->selectedNode(), hits.first());
    EXPECT_FALSE(viewModel->isSearching());
    firstGate->open();
    await(std::move(first));
    EXPECT_EQ(viewModel->searchResults(), hits);
}

TEST_F(BrowserLookupsTest, ASearchOrHistoryOfThePreviousSnapshotNeverLands)
{
    const auto viewModel = openedViewModel();
    const auto searchGate = queueGate(searchGates);
    const auto versionGate = queueGate(versionGates);
    viewModel->editSearchQuery(QStringLiteral("report"));
    AsyncTask<> search = viewModel->runSnapshotSearch();
    viewModel->loadVersionHistoryForSelectedNode();
    EXPECT_TRUE(viewModel->isSearching());
    EXPECT_TRUE(viewModel->isLoadingFileVersions());

    await(viewModel->selectSnapshot(snapshotOf(kSecond, {QStringLiteral("/docs")})));
    EXPECT_FALSE(viewModel->isSearching());
    EXPECT_FALSE(viewModel->isLoadingFileVersions());
    searchGate->open();
    versionGate->open();
    await(std::move(search));
    // The version history's late answer has come back too.
    ASSERT_TRUE(drainWorkers(*viewModel));

    // Nodes of the first snapshot would be previewed and restored under the second's id.
    EXPECT_FALSE(viewModel->searchResults());
    EXPECT_TRUE(viewModel->fileVersions().isEmpty());
    EXPECT_EQ(viewModel->selectedSnapshotID(), kSecond);
    EXPECT_EQ(viewModel->selectedNode(), nodeAt(QStringLiteral("/docs/") + kSecond + QStringLiteral(".txt")));
    EXPECT_FALSE(viewModel->isSearching());
    EXPECT_FALSE(viewModel->isLoadingFileVersions());
}

TEST_F(BrowserLookupsTest, TicksToggle)
{
    const auto viewModel = openedViewModel();
    viewModel->toggleNodeChecked(QStringLiteral("/docs/a"));
    viewModel->toggleNodeChecked(QStringLiteral("/docs/b"));
    viewModel->toggleNodeChecked(QStringLiteral("/docs/a"));
    EXPECT_EQ(viewModel->checkedNodePaths(), QSet<QString>{QStringLiteral("/docs/b")});
    // A folder change keeps them; another snapshot drops them.
    await(viewModel->loadDirectory(std::nullopt, QStringLiteral("/other")));
    EXPECT_EQ(viewModel->checkedNodePaths().size(), 1);
    await(viewModel->selectSnapshot(snapshotOf(kSecond, {})));
    EXPECT_TRUE(viewModel->checkedNodePaths().isEmpty());
}

TEST_F(BrowserLookupsTest, VersionHistoryOfAFileNotOfAFolder)
{
    const auto viewModel = openedViewModel();
    const auto gate = queueGate(versionGates);
    viewModel->loadVersionHistoryForSelectedNode();
    ASSERT_TRUE(waitUntil([&] { return gate->hasWaiter(); }));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isLoadingFileVersions(); }));
    ASSERT_EQ(viewModel->fileVersions().size(), 1);
    EXPECT_EQ(askedSnapshotCounts, QList<int>{15});

    // A folder has no history: nothing is asked.
    viewModel->selectNode(folderAt(QStringLiteral("/docs/sub")));
    viewModel->loadVersionHistoryForSelectedNode();
    EXPECT_TRUE(viewModel->fileVersions().isEmpty());
    EXPECT_FALSE(viewModel->isLoadingFileVersions());
    EXPECT_EQ(scripted->callCount(QStringLiteral("listFileVersions")), 1);

    // A file's history is emptied at once and filled when the answer comes.
    viewModel->selectNode(nodeAt(QStringLiteral("/docs/b.txt")));
    const auto next = queueGate(versionGates);
    viewModel->loadVersionHistoryForSelectedNode();
    EXPECT_TRUE(viewModel->fileVersions().isEmpty());
    EXPECT_TRUE(viewModel->isLoadingFileVersions());
    next->open();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isLoadingFileVersions(); }));
    EXPECT_EQ(viewModel->fileVersions().first().node.path, QStringLiteral("/docs/b.txt"));
}

TEST_F(BrowserLookupsTest, AHistoryInFlightIsForgottenForTheNextSelection)
{
    const auto viewModel = openedViewModel();
    const auto gate = queueGate(versionGates);
    viewModel->loadVersionHistoryForSelectedNode();
    ASSERT_TRUE(waitUntil([&] { return gate->hasWaiter(); }));

    viewModel->selectNode(nodeAt(QStringLiteral("/docs/other.txt")));
    viewModel->forgetVersionHistory();
    EXPECT_FALSE(viewModel->isLoadingFileVersions());
    EXPECT_FALSE(viewModel->hasActiveVersionTask());
    gate->open();
    ASSERT_TRUE(drainWorkers(*viewModel));
    // The answer about the first file never shows under the second.
    EXPECT_TRUE(viewModel->fileVersions().isEmpty());
    EXPECT_FALSE(viewModel->isLoadingFileVersions());
}

class PreviewTest : public BrowserLookupsTest
{
protected:
    void SetUp() override
    {
        BrowserLookupsTest::SetUp();
        scripted->onDumpFile = [this](const QUuid &, const QString &, const QString &nodePath,
                                      const QString &destination, std::stop_token stopToken) {
            struct stat status {};
            const bool madeFirst = ::lstat(QFile::encodeName(destination).constData(), &status) == 0;
            {
                std::lock_guard lock(m_lock);
                dumps.append({nodePath, destination, madeFirst && S_ISREG(status.st_mode)
                                                         && (status.st_mode & 0777) == 0600 && status.st_size == 0});
            }
            const auto gate = gates.value(nodePath);
            if (gate)
                passGate(*gate, stopToken);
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
    QList<Dump> dumpsSoFar()
    {
        std::lock_guard lock(m_lock);
        return dumps;
    }
    QStringList previewFiles() const
    {
        QStringList files;
        for (const QString &session : QDir(previews.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            files += QDir(previews.filePath(session)).entryList(QDir::Files | QDir::Hidden);
        return files;
    }

    QList<Dump> dumps;
    QHash<QString, std::shared_ptr<Gate>> gates;
};

TEST_F(PreviewTest, AFileIsExtractedPrivatelyAndShown)
{
    const auto viewModel = openedViewModel();
    viewModel->previewNodeWithQuickLook(folderAt(QStringLiteral("/docs/sub")), std::nullopt);
    EXPECT_FALSE(viewModel->isPreviewingQuickLook());

    viewModel->previewNodeWithQuickLook(nodeAt(QStringLiteral("/docs/a b.txt")), kSecond);
    EXPECT_TRUE(viewModel->isPreviewingQuickLook());
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isPreviewingQuickLook(); }));
    ASSERT_EQ(dumpsSoFar().size(), 1);
    const Dump dump = dumpsSoFar().first();
    EXPECT_TRUE(dump.madePrivateAndEmptyFirst);
    EXPECT_TRUE(dump.destination.endsWith(QStringLiteral("-a b.txt")));
    EXPECT_EQ(viewModel->quickLookController()->previewURL(), dump.destination);
    EXPECT_FALSE(viewModel->hasActiveQuickLookTask());

    // Leaving the browser ends the preview and wipes the file.
    viewModel->navigation().showSurface(WorkspaceSurface::main);
    viewModel->cleanupTransientPreviews();
    EXPECT_FALSE(QFileInfo::exists(dump.destination));
    EXPECT_FALSE(viewModel->quickLookController()->previewURL());
}

TEST_F(PreviewTest, ANewerPreviewWinsAndTheOlderExtractionIsWiped)
{
    const auto viewModel = openedViewModel();
    gates.insert(QStringLiteral("/docs/a.txt"), std::make_shared<Gate>());
    viewModel->previewNodeWithQuickLook(nodeAt(QStringLiteral("/docs/a.txt")), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return gates.value(QStringLiteral("/docs/a.txt"))->hasWaiter(); }));
    viewModel->previewNodeWithQuickLook(nodeAt(QStringLiteral("/docs/b.txt")), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isPreviewingQuickLook(); }));
    ASSERT_EQ(dumpsSoFar().size(), 2);
    EXPECT_EQ(viewModel->quickLookController()->previewURL(), dumpsSoFar().at(1).destination);
    // A's extraction was cancelled; its file is gone.
    // The wipe runs in the background.
    ASSERT_TRUE(waitUntil([&] { return previewFiles().size() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(dumpsSoFar().at(0).destination));
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
}

TEST_F(PreviewTest, AnExtractionEndingAfterTheBrowserWasLeftIsWipedAndNotShown)
{
    const auto viewModel = openedViewModel();
    // This extraction ignores its cancellation and ends late.
    auto gate = std::make_shared<Gate>();
    scripted->onDumpFile = [gate](const QUuid &, const QString &, const QString &, const QString &destination,
                                  std::stop_token) {
        gate->wait(std::stop_token());
        QFile file(destination);
        file.open(QIODevice::WriteOnly);
        file.write("late");
    };
    viewModel->previewNodeWithQuickLook(nodeAt(QStringLiteral("/docs/a.txt")), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return gate->hasWaiter(); }));
    viewModel->navigation().showSurface(WorkspaceSurface::main);
    viewModel->cleanupTransientPreviews();
    EXPECT_FALSE(viewModel->isPreviewingQuickLook());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return previewFiles().isEmpty(); }));
    ASSERT_TRUE(drainWorkers(*viewModel));
    EXPECT_FALSE(viewModel->quickLookController()->previewURL());
    EXPECT_TRUE(previewFiles().isEmpty());
}

TEST_F(PreviewTest, AFailedExtractionIsReportedAndLeavesNoFile)
{
    const auto viewModel = openedViewModel();
    viewModel->previewNodeWithQuickLook(nodeAt(QStringLiteral("/docs/broken.txt")), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isPreviewingQuickLook(); }));
    EXPECT_TRUE(viewModel->activity().activeErrorMessage().value_or(QString()).contains(QStringLiteral("dump failed")));
    EXPECT_TRUE(waitUntil([&] { return previewFiles().isEmpty(); })); // wiped in the background
    EXPECT_FALSE(viewModel->quickLookController()->previewURL());
}

} // namespace
} // namespace halvet::test
