// The snapshot browser over the real coordinator and restic, on a local repository: a folder
// listing that fails while another is on its way, searches that something newer supersedes, and
// snapshots whose recorded path is not a folder of their tree, and a file's version history read
// over the snapshots on show.

#include "Support/Views/PartsOf.h"
#include "Support/ViewModels/ResticWorkbenchTest.h"

#include "Engine/ResticEngineError.h"
#include "Support/CoordinatorHarness.h"
#include "Support/ObservedResticEngine.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"
#include "Support/TestPaths.h"
#include "Support/TwoSnapshotRepository.h"
#include "Support/MissingTestTool.h"

#include "Views/Browser/SnapshotBrowserScreenState.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

using Ending = ObservedResticEngine::Ending;

// One repository for the suite. "source" (two folders and a file) is backed up twice; three
// older snapshots record paths that the browser cannot simply open: a folder backed up by a
// relative path (restic records its full path but holds it in the tree under the path as given),
// a single file, and an empty folder.
struct BrowsedRepository : TwoSnapshotRepository
{
    QString work;
    QString relativeFolder;
    QString singleFile;
    QString emptyFolder;
};

class BrowserOnResticTest : public ResticWorkbenchTest
{
protected:
    static void SetUpTestSuite()
    {
        QString relativeFolder;
        QString singleFile;
        QString emptyFolder;
        const auto backUpOddPaths = [&](const ResticTestRepository &restic, const TwoSnapshotRepository &made) {
            const QDir work(made.copy.workFolder());
            ResticTestRepository::writeFiles(work.filePath(QStringLiteral("parent")),
                                             {{QStringLiteral("docs/x.txt"), "x\n"}});
            ResticTestRepository::writeFile(work.filePath(QStringLiteral("notes/notes.txt")), "notes\n");
            QDir().mkpath(work.filePath(QStringLiteral("empty")));
            const auto day = [](int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(12, 0)); };
            relativeFolder =
                restic.backupFrom(work.filePath(QStringLiteral("parent")), {QStringLiteral("docs")}, day(2025, 1, 1));
            singleFile = restic.backup({work.filePath(QStringLiteral("notes/notes.txt"))}, std::nullopt, day(2025, 1, 2));
            emptyFolder = restic.backup({work.filePath(QStringLiteral("empty"))}, std::nullopt, day(2025, 1, 3));
        };
        std::unique_ptr<TwoSnapshotRepository> made = TwoSnapshotRepository::make(
            {{QStringLiteral("A/a.txt"), "a\n"}, {QStringLiteral("B/b.txt"), "b\n"}, {QStringLiteral("top.txt"), "top\n"}},
            backUpOddPaths);
        if (!made)
            return;
        const QString work = made->copy.workFolder();
        shared = new BrowsedRepository{{std::move(*made)}, work, relativeFolder, singleFile, emptyFolder};
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    void SetUp() override
    {
        if (!shared)
            HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
        start({.workspace = CoordinatorHarness::Workspace::inMemory, .engine = engine});
        if (stopped())
            return;
        location = harness->addLocation(QStringLiteral("Drive"), RepositoryBackend::local(shared->copy.repositoryPath()),
                                        RepositorySecrets{shared->copy.password(), {}, {}, {}, {}});
        await(viewModel->workspace().reloadWorkspace());
        viewModel->browser().openRestoreBrowser(location.id);
        ASSERT_TRUE(waitUntil([&] { return idle() && !viewModel->browser().directoryNodes().isEmpty(); }, std::chrono::seconds(60)));
        ASSERT_EQ(viewModel->browser().selectedSnapshotID(), shared->newer);
    }

    bool idle() const
    {
        return !viewModel->browser().isLoadingSnapshots() && !viewModel->browser().isLoadingNodes() && !viewModel->browser().isSearching();
    }
    QString path(const QString &inside) const { return shared->source + QLatin1Char('/') + inside; }
    ResticSnapshot snapshot(const QString &id) const
    {
        for (const ResticSnapshot &listed : viewModel->browser().snapshots()) {
            if (listed.id == id)
                return listed;
        }
        ADD_FAILURE() << "no snapshot " << id.toStdString();
        return {};
    }
    QStringList shownNames() const
    {
        QStringList names;
        for (const ResticNode &node : viewModel->browser().directoryNodes())
            names << node.name;
        names.sort();
        return names;
    }

    static inline BrowsedRepository *shared = nullptr;
    std::shared_ptr<ObservedResticEngine> engine = std::make_shared<ObservedResticEngine>(TestPaths::resticExecutable());
    RepositoryProfile location;
};

TEST_F(BrowserOnResticTest, AFailedListingShowsThePathOfTheEntriesOnScreen)
{
    ASSERT_EQ(viewModel->browser().currentDirectoryPath(), shared->source);
    const QList<ResticNode> shown = viewModel->browser().directoryNodes();

    {
        // The drive goes away; a folder is opened, and another before the first answered.
        const QString repository = shared->copy.repositoryPath();
        const QString away = repository + QStringLiteral(".away");
        ASSERT_TRUE(QDir().rename(repository, away));
        const auto plugBackIn = qScopeGuard([&] { QDir().rename(away, repository); });
        AsyncTask<> first = viewModel->browser().loadDirectory(std::nullopt, path(QStringLiteral("A")));
        AsyncTask<> second = viewModel->browser().loadDirectory(std::nullopt, path(QStringLiteral("B")));
        await(std::move(second));
        await(std::move(first));
    }

    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), shared->source);
    EXPECT_EQ(viewModel->browser().breadcrumbComponents().last().fullPath, shared->source);
    EXPECT_EQ(viewModel->browser().directoryNodes(), shown);
    EXPECT_TRUE(viewModel->activity().activeErrorMessage());
    EXPECT_FALSE(viewModel->browser().isLoadingNodes());

    // The drive is back: the folder opens.
    await(viewModel->browser().loadDirectory(std::nullopt, path(QStringLiteral("B"))));
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), path(QStringLiteral("B")));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("b.txt")});
}

TEST_F(BrowserOnResticTest, ASupersededSearchStopsItsRestic)
{
    struct Case
    {
        const char *name;
        std::function<void()> supersede;
    };
    const Case cases[] = {
        {"a newer search",
         [&] {
             viewModel->browser().editSearchQuery(QStringLiteral("b.txt"));
             viewModel->browser().runSnapshotSearch().detach();
         }},
        {"another snapshot", [&] { viewModel->browser().selectSnapshot(snapshot(shared->older)).detach(); }},
        {"the closed browser",
         [&] {
             viewModel->navigation().showSurface(WorkspaceSurface::main);
             viewModel->browser().cleanupTransientPreviews();
         }},
    };
    // How the searches for a pattern ended; whether every search has.
    const auto searches = [&](const QString &pattern) {
        return engine->endings(QStringLiteral("findSnapshotNodes"), pattern);
    };
    // The view model stops searching at once; its worker may still be about to call restic, and
    // that call belongs to this case, not the next.
    const auto allEnded = [&] {
        return idle() && viewModel->runningWorkCount() == 0
            && !engine->endings(QStringLiteral("findSnapshotNodes")).contains(Ending::running);
    };
    for (const Case &c : cases) {
        const qsizetype before = searches(QStringLiteral("a.txt")).size();
        viewModel->browser().editSearchQuery(QStringLiteral("a.txt"));
        AsyncTask<> search = viewModel->browser().runSnapshotSearch();
        c.supersede();
        await(std::move(search));
        ASSERT_TRUE(waitUntil(allEnded, std::chrono::seconds(60))) << c.name;
        EXPECT_EQ(searches(QStringLiteral("a.txt")).mid(before), QList<Ending>{Ending::stopped}) << c.name;
    }
    // The newer search itself ran to its answer.
    EXPECT_EQ(searches(QStringLiteral("b.txt")), QList<Ending>{Ending::answered});
}

// The user leaves a search before its hits arrive, through the folder pane: its restic stops and
// its hits never replace the folder on show.
TEST_F(BrowserOnResticTest, ASearchTheUserLeavesStopsItsResticAndItsHitsNeverShow)
{
    SnapshotBrowserScreenState screen(test::partsOf<SnapshotBrowserScreenState>(*viewModel));
    DirectoryPaneState &pane = *screen.pane();
    struct Case
    {
        const char *name;
        std::function<void()> leave;
        QString folder;
        QStringList entries;
    };
    const Case cases[] = {
        {"a folder opened", [&] { pane.openBreadcrumb(0); }, QStringLiteral("/"), {}},
        {"Clear", [&] { pane.clearSearch(); }, shared->source,
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("top.txt")}},
        {"Return in the emptied field",
         [&] {
             pane.setSearchQuery(QString());
             pane.submitSearch();
         },
         shared->source, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("top.txt")}},
    };
    // The view model stops searching at once; its worker may still be about to call restic, and
    // that call belongs to this case, not the next.
    const auto allEnded = [&] {
        return idle() && viewModel->runningWorkCount() == 0
            && !engine->endings(QStringLiteral("findSnapshotNodes")).contains(Ending::running);
    };
    for (const Case &c : cases) {
        await(viewModel->browser().loadDirectory(std::nullopt, shared->source));
        const SnapshotBrowserScreenState::Parts parts = test::partsOf<SnapshotBrowserScreenState>(*viewModel);
        ASSERT_TRUE(waitUntil([&] { return pane.inputs() == SnapshotBrowserScreenState::inputsFrom(parts); }));
        const qsizetype before = engine->endings(QStringLiteral("findSnapshotNodes"), QStringLiteral("txt")).size();
        pane.setSearchQuery(QStringLiteral("txt"));
        pane.submitSearch();
        ASSERT_TRUE(viewModel->browser().isSearching()) << c.name;
        c.leave();
        ASSERT_TRUE(waitUntil(allEnded, std::chrono::seconds(60))) << c.name;
        // Stopped, or never started when the stop came first. A restic killed while it starts up
        // may end as a failed run rather than a cancelled one; either way it never answers.
        const QList<Ending> endings = engine->endings(QStringLiteral("findSnapshotNodes"), QStringLiteral("txt")).mid(before);
        EXPECT_LE(endings.size(), 1) << c.name;
        EXPECT_FALSE(endings.contains(Ending::answered)) << c.name;
        EXPECT_FALSE(viewModel->browser().searchResults()) << c.name;
        EXPECT_EQ(viewModel->browser().currentDirectoryPath(), c.folder) << c.name;
        if (!c.entries.isEmpty()) {
            EXPECT_EQ(shownNames(), c.entries) << c.name;
        }
        EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << c.name;
    }
}

TEST_F(BrowserOnResticTest, ASnapshotOpensAtTheDeepestFolderOfItsPathThatItHolds)
{
    const QDir work(shared->work);
    struct Case
    {
        const char *name;
        QString snapshotID;
        QString start;
        QStringList names;
    };
    const Case cases[] = {
        {"a folder backed up by a relative path", shared->relativeFolder, QStringLiteral("/"), {QStringLiteral("docs")}},
        {"a single file", shared->singleFile, work.filePath(QStringLiteral("notes")), {QStringLiteral("notes.txt")}},
        {"an empty folder", shared->emptyFolder, work.filePath(QStringLiteral("empty")), {}},
        {"a folder", shared->older, shared->source, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("top.txt")}},
    };
    for (const Case &c : cases) {
        const ResticSnapshot chosen = snapshot(c.snapshotID);
        await(viewModel->browser().selectSnapshot(chosen));
        EXPECT_EQ(viewModel->browser().currentDirectoryPath(), c.start) << c.name;
        EXPECT_EQ(shownNames(), c.names) << c.name;
        EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << c.name;

        // Home goes to the same folder.
        await(viewModel->browser().loadDirectory(std::nullopt, QStringLiteral("/")));
        await(viewModel->browser().loadDirectory(std::nullopt, chosen.paths.first()));
        EXPECT_EQ(viewModel->browser().currentDirectoryPath(), c.start) << c.name;
        EXPECT_EQ(shownNames(), c.names) << c.name;
    }
}

TEST_F(BrowserOnResticTest, AVersionHistorySearchesTheSnapshotsOnShowWithoutListingThemAgain)
{
    const qsizetype snapshotListings = engine->endings(QStringLiteral("listSnapshots")).size();
    const QString file = path(QStringLiteral("top.txt"));
    std::optional<ResticNode> top;
    for (const ResticNode &node : viewModel->browser().directoryNodes()) {
        if (node.path == file)
            top = node;
    }
    ASSERT_TRUE(top);
    viewModel->browser().selectNode(*top);
    viewModel->browser().loadVersionHistoryForSelectedNode();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isLoadingFileVersions(); }, std::chrono::seconds(60)));

    QStringList versions;
    for (const SnapshotFileVersion &version : viewModel->browser().fileVersions())
        versions << version.snapshotID;
    EXPECT_EQ(versions, (QStringList{shared->newer, shared->older}));
    EXPECT_EQ(engine->endings(QStringLiteral("findNodeInSnapshots"), file), QList<Ending>{Ending::answered});
    EXPECT_EQ(engine->endings(QStringLiteral("listSnapshots")).size(), snapshotListings);
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
}

// A file's history on a repository that can no longer be opened (the drive's folder moved away
// while the browser shows its snapshots) is restic's error on the banner, not an empty history.
TEST_F(BrowserOnResticTest, AVersionHistoryOfARepositoryThatCannotBeOpenedShowsTheError)
{
    const ResticRepositoryTemplate::Copy copy = ResticRepositoryTemplate::shared()->makeCopy();
    const QString source = QDir(copy.workFolder()).filePath(QStringLiteral("gone"));
    ResticTestRepository::writeFile(source + QStringLiteral("/kept.txt"), "kept\n");
    ResticTestRepository(copy.repositoryPath(), copy.password(), copy.cacheDirectory()).backup({source});
    const RepositoryProfile moved = harness->addLocation(QStringLiteral("Moved"), RepositoryBackend::local(copy.repositoryPath()),
                                                         RepositorySecrets{copy.password(), {}, {}, {}, {}});
    await(viewModel->workspace().reloadWorkspace());
    viewModel->browser().openRestoreBrowser(moved.id);
    ASSERT_TRUE(waitUntil([&] { return idle() && viewModel->browser().directoryNodes().size() == 1; }, std::chrono::seconds(60)));
    const ResticNode kept = viewModel->browser().directoryNodes().first();
    ASSERT_EQ(kept.path, source + QStringLiteral("/kept.txt"));

    ASSERT_TRUE(QDir().rename(copy.repositoryPath(), copy.repositoryPath() + QStringLiteral("-moved")));
    viewModel->browser().selectNode(kept);
    viewModel->browser().loadVersionHistoryForSelectedNode();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isLoadingFileVersions(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(viewModel->browser().fileVersions().isEmpty());
    EXPECT_EQ(viewModel->activity().activeErrorMessage(),
              ResticEngineError::repositoryNotFound(copy.repositoryPath()).description());
    EXPECT_EQ(engine->endings(QStringLiteral("findNodeInSnapshots"), kept.path), QList<Ending>{Ending::failed});
}

} // namespace
} // namespace halvet::test
