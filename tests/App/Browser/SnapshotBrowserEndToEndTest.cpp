// The snapshot browser as the user drives it: its views in a window over its states, fed by the
// real view model on the real coordinator and restic, on a local repository with two snapshots.

#include "Support/Views/PartsOf.h"
#include "Support/CoordinatorHarness.h"
#include "Support/EventLoopProbe.h"
#include "Support/MissingTestTool.h"
#include "Support/ResticTestRepository.h"
#include "Support/TestPaths.h"
#include "Support/TwoSnapshotRepository.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/SnapshotBrowserGallery.h"
#include "Support/Views/ViewHarness.h"
#include "Support/MissingTestTool.h"
#include "Support/ViewModels/ResticWorkbenchTest.h"

#include "Engine/ResticEngine.h"
#include "Services/DateTimeFieldsFormatter.h"
#include "Services/FilePreviewController.h"
#include "Views/Browser/SnapshotBrowserScreenState.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

// The backed-up folder by paths inside it; "a.txt" differs between the two snapshots.
QHash<QString, QByteArray> newerFiles()
{
    return {
        {QStringLiteral("a.txt"), QByteArray(3000, 'b')},
        {QStringLiteral("中文 文件.txt"), QStringLiteral("中文内容\n").toUtf8()},
        {QStringLiteral("sub/inner.txt"), "inner\n"},
        {QStringLiteral("sub/deeper/leaf.txt"), "leaf\n"},
    };
}

class SnapshotBrowserEndToEndTest : public ResticWorkbenchTest
{
protected:
    static void SetUpTestSuite()
    {
        // The older snapshot holds a first version of "a.txt".
        QHash<QString, QByteArray> files = newerFiles();
        files.insert(QStringLiteral("a.txt"), "first version\n");
        shared = TwoSnapshotRepository::make(files, {}, [](const ResticTestRepository &, const TwoSnapshotRepository &made) {
            ResticTestRepository::writeFile(QDir(made.source).filePath(QStringLiteral("a.txt")),
                                            newerFiles().value(QStringLiteral("a.txt")));
        });
    }
    static void TearDownTestSuite() { shared.reset(); }

    void SetUp() override
    {
        if (!shared)
            HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
        ASSERT_TRUE(scratch.isValid());
        start({.workspace = CoordinatorHarness::Workspace::inMemory,
               .adjustViewModel = [this](BackupWorkbenchViewModel::Dependencies &dependencies) {
                   dependencies.revealInFileManager = [this](const QStringList &paths) { revealed.append(paths); };
               }});
        if (stopped())
            return;
        harness->addLocation(QStringLiteral("Elsewhere"), RepositoryBackend::local(scratch.filePath(QStringLiteral("none"))),
                             RepositorySecrets{QStringLiteral("pw"), {}, {}, {}, {}});
        location = harness->addLocation(QStringLiteral("Drive"), RepositoryBackend::local(shared->copy.repositoryPath()),
                                        RepositorySecrets{shared->copy.password(), {}, {}, {}, {}});
        await(viewModel->workspace().reloadWorkspace());
        screen = std::make_unique<SnapshotBrowserScreenState>(test::partsOf<SnapshotBrowserScreenState>(*viewModel));

        window = views.loadWindowFromText(SnapshotBrowserGallery::windowQml(),
                                          SnapshotBrowserGallery::propertiesOf(*screen));
        ASSERT_TRUE(window && views.show(window));

        // The location is chosen in the browser's picker, as from another location's browser.
        viewModel->browser().openRestoreBrowser(harness->workspace().repositories.first().id);
        screen->browser()->chooseLocation(1);
        ASSERT_TRUE(waitUntil([&] { return screen->browser()->contentName() == QLatin1String("panes") && idle(); },
                              std::chrono::seconds(60)));
    }

    void TearDown() override
    {
        delete window;
        screen.reset();
        ResticWorkbenchTest::TearDown();
    }

    bool idle() const
    {
        return !viewModel->browser().isLoadingSnapshots() && !viewModel->browser().isLoadingNodes() && !viewModel->browser().isSearching()
            && !viewModel->browser().isLoadingFileVersions() && !viewModel->browser().isPreviewingQuickLook() && !viewModel->restores().isRestoring();
    }
    // Lets the views catch up, then waits for the view model to rest.
    void settle()
    {
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(waitUntil([&] { return idle() && !rowsPending(); }, std::chrono::seconds(60)));
            // The states hear of the last change on the next turn of the event loop.
            ASSERT_TRUE(drainPostedEvents());
        }
    }
    // The list's rows are not yet those of the view model's folder or search.
    bool rowsPending() const
    {
        const QList<ResticNode> &shown =
            viewModel->browser().searchResults() ? *viewModel->browser().searchResults() : viewModel->browser().directoryNodes();
        return screen->pane()->nodes()->nodes() != shown || screen->inspector()->inputs().selectedNode != viewModel->browser().selectedNode();
    }
    int row(const QString &name) const
    {
        const QList<ResticNode> &nodes = screen->pane()->nodes()->nodes();
        for (qsizetype index = 0; index < nodes.size(); ++index) {
            if (nodes[index].name == name)
                return int(index);
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return -1;
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (const ResticNode &node : screen->pane()->nodes()->nodes())
            names << node.name;
        return names;
    }
    QString path(const QString &inside) const { return shared->source + QLatin1Char('/') + inside; }

    // A real click on the middle of the item.
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
    }
    QQuickItem *named(const char *name) const { return ViewHarness::findItem(window, QString::fromLatin1(name)); }
    // The delegate of a list's row (the list in sight).
    QQuickItem *rowItem(const char *list, int index) const
    {
        QQuickItem *found = nullptr;
        if (QQuickItem *view = named(list))
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(int, index));
        return found;
    }
    // Opens a picker with a click and clicks its entry.
    void choose(const char *picker, int index)
    {
        QQuickItem *combo = named(picker);
        click(combo);
        auto *popup = combo->property("popup").value<QObject *>();
        ASSERT_TRUE(popup && QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 5000));
        QQuickItem *entries = popup->property("contentItem").value<QQuickItem *>();
        QQuickItem *entry = nullptr;
        ASSERT_TRUE(entries);
        QMetaObject::invokeMethod(entries, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
        click(entry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }, 5000));
    }

    // Starts a restore that asks for a folder, answers the panel with a new one and waits for the end.
    QString restoreInto(const std::function<void()> &start)
    {
        const QString folder = QDir(scratch.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(folder);
        environment.filePanels->answerNext(folder);
        start();
        EXPECT_TRUE(waitUntil([&] { return screen->bar()->showsProgress() || screen->bar()->showsRestoredLocation(); }));
        settle();
        EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
        return folder;
    }

    static inline std::unique_ptr<TwoSnapshotRepository> shared;
    QTemporaryDir scratch;
    RepositoryProfile location;
    std::unique_ptr<SnapshotBrowserScreenState> screen;
    ViewHarness views{AppLanguage::en, AppAppearance::light};
    QQuickWindow *window = nullptr;
    QList<QStringList> revealed;
};

TEST_F(SnapshotBrowserEndToEndTest, PickSnapshotsWalkFoldersSearchCompareAndPreview)
{
    settle();
    // The location picked, its snapshots newest first with their dates in the window's locale.
    EXPECT_EQ(screen->browser()->pickerIndex(), 1);
    EXPECT_EQ(screen->list()->countText(), QStringLiteral("2"));
    const SnapshotListModel &snapshotRows = *screen->list()->rows();
    ASSERT_EQ(snapshotRows.rowCount(), 2);
    EXPECT_EQ(snapshotRows.data(snapshotRows.index(0), SnapshotListModel::SnapshotIDRole).toString(), shared->newer);
    EXPECT_EQ(snapshotRows.data(snapshotRows.index(0), SnapshotListModel::TimeTextRole).toString(),
              DateTimeFieldsFormatter::format(viewModel->browser().snapshots().first().time,
                                              DateTimeFieldsFormatter::Fields::monthDayTime, AppLanguage::en));
    EXPECT_EQ(screen->list()->selectedIndex(), 0);

    // The snapshot's source folder, its first file selected, with its size in decimal units.
    EXPECT_EQ(screen->pane()->inputs().currentDirectoryPath, shared->source);
    const QStringList names = rowNames();
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
              (QSet<QString>{QStringLiteral("a.txt"), QStringLiteral("中文 文件.txt"), QStringLiteral("sub")}));
    EXPECT_EQ(screen->inspector()->nameText(), QStringLiteral("a.txt"));
    EXPECT_EQ(screen->inspector()->sizeText(), QStringLiteral("3 KB"));

    // The older snapshot and back.
    screen->list()->pick(shared->older);
    settle();
    EXPECT_EQ(screen->list()->selectedIndex(), 1);
    EXPECT_EQ(screen->inspector()->sizeText(), QStringLiteral("14 bytes"));
    screen->list()->pick(shared->newer);
    settle();

    // Into a folder and its subfolder, up, through the trail and home.
    screen->pane()->openRow(row(QStringLiteral("sub")));
    settle();
    EXPECT_EQ(screen->pane()->inputs().currentDirectoryPath, path(QStringLiteral("sub")));
    EXPECT_EQ(screen->pane()->breadcrumbMaps().last().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("sub"));
    EXPECT_EQ(screen->inspector()->nameText(), QStringLiteral("inner.txt"));
    screen->pane()->openRow(row(QStringLiteral("deeper")));
    settle();
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("leaf.txt")});
    screen->pane()->goUp();
    settle();
    EXPECT_EQ(screen->pane()->inputs().currentDirectoryPath, path(QStringLiteral("sub")));
    const int trail = int(screen->pane()->breadcrumbMaps().size());
    screen->pane()->openBreadcrumb(trail - 2);
    settle();
    EXPECT_EQ(screen->pane()->inputs().currentDirectoryPath, shared->source);
    screen->pane()->openRow(row(QStringLiteral("sub")));
    settle();
    ASSERT_TRUE(screen->pane()->showsHome());
    screen->pane()->goHome();
    settle();
    EXPECT_EQ(screen->pane()->inputs().currentDirectoryPath, shared->source);

    // A search over the whole snapshot shows its hits with their paths; Clear brings the folder back.
    screen->pane()->setSearchQuery(QStringLiteral("leaf"));
    screen->pane()->submitSearch();
    settle();
    EXPECT_TRUE(screen->pane()->showsPaths());
    EXPECT_FALSE(screen->pane()->upEnabled());
    ASSERT_EQ(screen->pane()->nodes()->nodes().size(), 1);
    EXPECT_EQ(screen->pane()->nodes()->nodes().first().path, path(QStringLiteral("sub/deeper/leaf.txt")));
    EXPECT_EQ(screen->inspector()->pathText(), path(QStringLiteral("sub/deeper/leaf.txt")));
    screen->pane()->clearSearch();
    settle();
    EXPECT_FALSE(screen->pane()->showsClear());
    EXPECT_TRUE(rowNames().contains(QStringLiteral("a.txt")));

    // The versions of a.txt: one per snapshot, the newer marked as changed.
    screen->pane()->clickRow(row(QStringLiteral("a.txt")));
    screen->inspector()->compare();
    EXPECT_TRUE(waitUntil([&] { return screen->inspector()->versionContent() == QLatin1String("scanning"); }));
    settle();
    ASSERT_EQ(screen->inspector()->versionContent(), QStringLiteral("list"));
    const QVariantList versions = screen->inspector()->versionRows();
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[0].toMap().value(QStringLiteral("shortID")).toString(), shared->newer.left(8));
    EXPECT_TRUE(versions[0].toMap().value(QStringLiteral("modified")).toBool());

    // Another file forgets that history, also while it is still being listed.
    screen->inspector()->compare();
    screen->pane()->clickRow(row(QStringLiteral("中文 文件.txt")));
    settle();
    EXPECT_EQ(screen->inspector()->versionContent(), QStringLiteral("hint"));

    // Space previews the selected file; a version row previews that snapshot's copy.
    EXPECT_TRUE(screen->browser()->handleSpaceKey());
    settle();
    ASSERT_TRUE(viewModel->browser().quickLookController()->previewURL());
    EXPECT_EQ(ResticTestRepository::readFile(*viewModel->browser().quickLookController()->previewURL()),
              newerFiles().value(QStringLiteral("中文 文件.txt")));
    screen->pane()->clickRow(row(QStringLiteral("a.txt")));
    screen->inspector()->compare();
    settle();
    screen->inspector()->previewVersion(1);
    settle();
    ASSERT_TRUE(viewModel->browser().quickLookController()->previewURL());
    EXPECT_EQ(ResticTestRepository::readFile(*viewModel->browser().quickLookController()->previewURL()), "first version\n");
    // Space on a folder does nothing.
    screen->pane()->clickRow(row(QStringLiteral("sub")));
    settle();
    EXPECT_FALSE(screen->browser()->handleSpaceKey());

    // Leaving the screen ends the preview and wipes its file.
    const QString shown = *viewModel->browser().quickLookController()->previewURL();
    screen->browser()->back();
    EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::main);
    EXPECT_FALSE(viewModel->browser().quickLookController()->previewURL());
    EXPECT_FALSE(QFileInfo::exists(shown));
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
}

TEST_F(SnapshotBrowserEndToEndTest, RestoreAFileAFolderASelectionAndTheWholeSnapshotOrCancel)
{
    settle();
    const QHash<QString, QByteArray> files = newerFiles();

    // A file, to the file named in the save panel.
    const QString chosen = scratch.filePath(QStringLiteral("restored a.txt"));
    environment.filePanels->answerNext(chosen);
    screen->pane()->restoreRow(row(QStringLiteral("a.txt")));
    settle();
    EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(ResticTestRepository::readFile(chosen), files.value(QStringLiteral("a.txt")));
    EXPECT_TRUE(screen->bar()->showsRestoredLocation());
    EXPECT_EQ(screen->bar()->restoredLocationText(), QStringLiteral("Restored to ") + chosen);
    screen->bar()->reveal();
    EXPECT_EQ(revealed, QList<QStringList>{{chosen}});

    // A folder, into the chosen folder under the Overwrite policy.
    screen->bar()->choosePolicy(3); // "Overwrite Existing Files"
    settle();
    ASSERT_EQ(viewModel->restores().restoreConflictPolicy(), RestoreOverwriteBehavior::overwriteAlways);
    const QString folder = restoreInto([&] { screen->pane()->restoreRow(row(QStringLiteral("sub"))); });
    EXPECT_EQ(ResticTestRepository::filesBelow(folder + shared->source),
              (QHash<QString, QByteArray>{{QStringLiteral("sub/inner.txt"), "inner\n"},
                                          {QStringLiteral("sub/deeper/leaf.txt"), "leaf\n"}}));
    EXPECT_EQ(screen->bar()->restoredLocationText(), QStringLiteral("Restored to ") + folder + path(QStringLiteral("sub")));

    // Ticked items, one of them ticked in a subfolder.
    screen->pane()->toggleRow(row(QStringLiteral("中文 文件.txt")));
    screen->pane()->openRow(row(QStringLiteral("sub")));
    settle();
    screen->pane()->toggleRow(row(QStringLiteral("deeper")));
    settle();
    ASSERT_TRUE(screen->bar()->showsRestoreSelected());
    EXPECT_EQ(screen->bar()->restoreSelectedText(), QStringLiteral("Restore Selected (2)…"));
    // The tick in the folder above counts too, and the bar says that it is out of view.
    EXPECT_EQ(screen->bar()->elsewhereText(), QStringLiteral("Selected: 1 not in this list"));
    const QString batch = restoreInto([&] { screen->bar()->restoreSelected(); });
    EXPECT_EQ(ResticTestRepository::filesBelow(batch + shared->source),
              (QHash<QString, QByteArray>{{QStringLiteral("中文 文件.txt"), files.value(QStringLiteral("中文 文件.txt"))},
                                          {QStringLiteral("sub/deeper/leaf.txt"), "leaf\n"}}));

    // The whole snapshot, into a new subfolder of its own (the safe policy).
    screen->bar()->choosePolicy(0); // "New Snapshot Subfolder (Safe)"
    const QString whole = restoreInto([&] { screen->bar()->restoreEntireSnapshot(); });
    const QStringList made = QDir(whole).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(ResticTestRepository::filesBelow(QDir(whole).filePath(made.first()) + shared->source), files);

    // A restore cancelled at once: the progress bar goes, no restored place and no error.
    environment.filePanels->answerNext(scratch.filePath(QStringLiteral("cancelled")));
    screen->bar()->restoreEntireSnapshot();
    ASSERT_TRUE(waitUntil([&] { return screen->bar()->showsProgress(); }));
    EXPECT_FALSE(screen->bar()->restoreEnabled());
    EXPECT_FALSE(screen->pane()->restoreEnabled());
    EXPECT_FALSE(screen->inspector()->restoreEnabled());
    screen->bar()->cancel();
    settle();
    EXPECT_FALSE(screen->bar()->showsProgress());
    EXPECT_FALSE(screen->bar()->showsRestoredLocation());
    EXPECT_FALSE(screen->browser()->showsErrorBanner());
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Snapshot restore cancelled."));
    EXPECT_TRUE(screen->bar()->restoreEnabled());
}

// A click on a button, a picker or a row leaves the keyboard with the screen: Space previews the
// selected file instead of pressing the clicked button again, and the arrow keys move the file
// selection instead of changing the conflict policy or the location.
TEST_F(SnapshotBrowserEndToEndTest, TheScreensKeysStillArriveAfterClicksOnItsControls)
{
    settle();
    QSignalSpy previews(viewModel->browser().quickLookController(), &FilePreviewController::presentRequested);
    const auto space = [&] {
        const qsizetype before = previews.size();
        QTest::keyClick(window, Qt::Key_Space);
        settle();
        return previews.size() == before + 1;
    };
    const auto selected = [&] { return viewModel->browser().selectedNode() ? viewModel->browser().selectedNode()->name : QString(); };

    // A click on the snapshot list's row, then on a file's row.
    click(rowItem("snapshotList", 1));
    settle();
    ASSERT_EQ(screen->list()->selectedIndex(), 1);
    click(rowItem("snapshotList", 0));
    settle();
    click(rowItem("nodeList", row(QStringLiteral("a.txt"))));
    settle();
    ASSERT_EQ(selected(), QStringLiteral("a.txt"));
    EXPECT_TRUE(space());
    EXPECT_EQ(screen->list()->selectedIndex(), 0);

    // The conflict policy chosen in its menu stays as the arrows move the selection.
    choose("conflictPolicy", 1);
    settle();
    ASSERT_EQ(viewModel->restores().restoreConflictPolicy(), RestoreOverwriteBehavior::skipExisting);
    const QString first = selected();
    QTest::keyClick(window, Qt::Key_Down);
    settle();
    EXPECT_NE(selected(), first);
    QTest::keyClick(window, Qt::Key_Up);
    settle();
    EXPECT_EQ(selected(), first);
    EXPECT_EQ(viewModel->restores().restoreConflictPolicy(), RestoreOverwriteBehavior::skipExisting);
    EXPECT_TRUE(space());

    // The location picker opened and closed with Escape: the location and the ticks stay.
    click(findItem(rowItem("nodeList", row(QStringLiteral("sub"))), QStringLiteral("tick")));
    settle();
    ASSERT_EQ(screen->bar()->restoreSelectedText(), QStringLiteral("Restore Selected (1)…"));
    QQuickItem *locations = named("locationPicker");
    click(locations);
    auto *menu = locations->property("popup").value<QObject *>();
    ASSERT_TRUE(menu && QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 5000));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 5000));
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Up})
        QTest::keyClick(window, key);
    settle();
    EXPECT_EQ(screen->browser()->pickerIndex(), 1);
    EXPECT_EQ(viewModel->browser().restoreRepository()->id, location.id);
    EXPECT_EQ(screen->bar()->restoreSelectedText(), QStringLiteral("Restore Selected (1)…"));

    // Compare, then "Restore File…" (whose panel is cancelled): Space previews each time.
    click(rowItem("nodeList", row(QStringLiteral("a.txt"))));
    settle();
    click(named("compare"));
    settle();
    ASSERT_EQ(screen->inspector()->versionContent(), QStringLiteral("list"));
    EXPECT_TRUE(space());
    EXPECT_EQ(screen->inspector()->versionContent(), QStringLiteral("list"));
    environment.filePanels->answerNext(std::nullopt);
    click(named("restoreFile"));
    settle();
    ASSERT_EQ(environment.filePanels->panelCount(), 1);
    EXPECT_TRUE(space());
    EXPECT_EQ(environment.filePanels->panelCount(), 1);

    // Up from a subfolder: Space does not go up again.
    click(findItem(rowItem("nodeList", row(QStringLiteral("sub"))), QStringLiteral("open")));
    settle();
    ASSERT_EQ(screen->pane()->inputs().currentDirectoryPath, path(QStringLiteral("sub")));
    click(named("up"));
    settle();
    ASSERT_EQ(screen->pane()->inputs().currentDirectoryPath, shared->source);
    ASSERT_TRUE(screen->pane()->upEnabled());
    QTest::keyClick(window, Qt::Key_Space);
    settle();
    EXPECT_EQ(screen->pane()->inputs().currentDirectoryPath, shared->source);

    // Typing in the search field keeps Space there; a click on a row gives the keys back.
    click(named("searchField"));
    QTest::keyClick(window, Qt::Key_X);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(screen->pane()->searchQuery(), QStringLiteral("x "));
    click(rowItem("nodeList", row(QStringLiteral("a.txt"))));
    settle();
    EXPECT_TRUE(space());
    EXPECT_EQ(screen->pane()->searchQuery(), QStringLiteral("x "));
}

} // namespace
} // namespace halvet::test
