// The snapshot browser in a window over its states, the real view model, coordinator and restic,
// on a snapshot whose entries a careless screen gets wrong: names that look like markup, a
// symbolic link, and a location whose name does too. Each test drives the screen as the user does
// and checks what the window draws or what the click starts.

#include "Support/Views/PartsOf.h"
#include "Support/CoordinatorHarness.h"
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
#include "Services/FilePreviewController.h"
#include "Views/Browser/SnapshotBrowserScreenState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

// Builds one restic repository for the whole suite, then gives each test a fresh view model,
// screen states and window over it. A test acts by clicking items, pressing keys or calling the
// screen states, then calls settle() so that the view model, the states and the rows agree before
// it checks anything. Checks read both ends: what the view model holds and what the window's items
// show. The repository on disk is the state the tests share, so a test that moves it has to put it
// back.
const QString kEntity = QStringLiteral("Q3 &lt;final&gt;.xlsx");
// Read as markup the tag would vanish and leave "draft.txt", three characters short of the name.
const QString kBold = QStringLiteral("<b>draft.txt");
const QString kBreak = QStringLiteral("<br>notes.txt");
const QString kFolder = QStringLiteral("<i>folder");
// The name is plain; what is odd about this entry is that it is a symbolic link to kBold.
const QString kLink = QStringLiteral("latest");
const QString kLocation = QStringLiteral("<b>Drive</b> &amp; co");

// Fixture whose SetUp ends with the window open on the source folder and its rows loaded. The
// helpers below hold gtest assertions, and a fatal one returns only from the helper, not from the
// test that called it.
class SnapshotBrowserOddEntriesTest : public ResticWorkbenchTest
{
protected:
    static void SetUpTestSuite()
    {
        shared = TwoSnapshotRepository::make({{kEntity, "sheet\n"},
                                              {kBold, "draft\n"},
                                              {kBreak, "notes\n"},
                                              {kFolder + QStringLiteral("/inner.txt"), "inner\n"}},
                                             [](const ResticTestRepository &, const TwoSnapshotRepository &made) {
                                                 // The target is a bare name, so the link is relative
                                                 // and resolves in the folder that holds it.
                                                 QFile::link(kBold, QDir(made.source).filePath(kLink));
                                             });
    }
    static void TearDownTestSuite() { shared.reset(); }

    void SetUp() override
    {
        // The suite's setup cannot skip a test by itself, so an empty pointer is turned into a
        // skip here, before anything reads it.
        if (!shared)
            HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
        start({.workspace = CoordinatorHarness::Workspace::inMemory,
               .adjustViewModel = [this](BackupWorkbenchViewModel::Dependencies &dependencies) {
                   // The answer is read from the field at each call, so a test can unplug the
                   // drive by setting driveConnected and then refreshing the availability.
                   dependencies.volumeAvailability = [this](const RepositoryProfile &) { return driveConnected; };
               }});
        // A failure or skip raised inside start() ends only start(), so SetUp has to look before
        // it uses the harness.
        if (stopped())
            return;
        location = harness->addLocation(kLocation, RepositoryBackend::local(shared->copy.repositoryPath()),
                                        RepositorySecrets{shared->copy.password(), {}, {}, {}, {}});
        // The location was added through the harness, so the workspace is reloaded before the
        // browser is opened on it by id.
        await(viewModel->workspace().reloadWorkspace());
        screen = std::make_unique<SnapshotBrowserScreenState>(test::partsOf<SnapshotBrowserScreenState>(*viewModel));

        window = views.loadWindowFromText(SnapshotBrowserGallery::windowQml(),
                                          SnapshotBrowserGallery::propertiesOf(*screen));
        ASSERT_TRUE(window && views.show(window));
        viewModel->browser().openRestoreBrowser(location.id);
        // caughtUp() can also hold with an empty list and nothing loading, so the wait asks for
        // rows as well. The long limit leaves room for real restic runs.
        ASSERT_TRUE(waitUntil([&] { return caughtUp() && !viewModel->browser().directoryNodes().isEmpty(); },
                              std::chrono::seconds(60)));
        // The tests build full paths as source, slash, name, which fits the rows only if the
        // browser starts in this folder.
        ASSERT_EQ(viewModel->browser().currentDirectoryPath(), shared->source);
    }

    void TearDown() override
    {
        // The window goes first because its QML uses the screen's states, then the screen, which
        // is built on parts of the view model, and the base class last. After a skipped SetUp both
        // pointers are null and this does nothing.
        delete window;
        screen.reset();
        ResticWorkbenchTest::TearDown();
    }

    // The view model rests and the screen shows what it holds: the states took its values and the
    // list its rows.
    bool caughtUp() const
    {
        // Any running work counts as unrest, previews and restores included, so a preview that was
        // started by mistake is waited out rather than missed.
        if (viewModel->browser().isLoadingSnapshots() || viewModel->browser().isLoadingNodes() || viewModel->browser().isSearching()
            || viewModel->browser().isPreviewingQuickLook() || viewModel->restores().isRestoring())
            return false;
        // The inputs are worked out afresh from the view model and compared with the copies the
        // states hold; a difference means a state has yet to take the latest change.
        const SnapshotBrowserInputs now
            = SnapshotBrowserScreenState::inputsFrom(test::partsOf<SnapshotBrowserScreenState>(*viewModel));
        // The rows are compared on their own, because a click sent while the list still held the
        // former folder would land on the wrong entry.
        return screen->browser()->inputs() == now && screen->pane()->inputs() == now
            && screen->inspector()->inputs() == now
            && screen->pane()->nodes()->nodes() == DirectoryPaneState::shownNodesOf(now);
    }
    void settle() { ASSERT_TRUE(waitUntil([&] { return caughtUp(); }, std::chrono::seconds(60))); }

    // Gives the index among the rows shown now, the first one if a name occurs twice. In a search
    // these are the hits, not the folder's entries.
    int row(const QString &name) const
    {
        const QList<ResticNode> &nodes = screen->pane()->nodes()->nodes();
        for (qsizetype index = 0; index < nodes.size(); ++index) {
            if (nodes[index].name == name)
                return int(index);
        }
        // A function that returns a value cannot use a fatal assertion, so the failure is recorded
        // and -1 returned. Under waitUntil a missing name therefore fails the test at the first
        // poll; settle before asking for a row.
        ADD_FAILURE() << "no row " << name.toStdString();
        return -1;
    }
    QQuickItem *named(const QString &name) const { return ViewHarness::findItem(window, name); }
    // The delegate of the folder list's row, made when it is in sight.
    QQuickItem *rowItem(int index) const
    {
        QQuickItem *found = nullptr;
        // The list is reached by object name and called through the meta-object, since its C++
        // class is not public in Qt. The result stays null if the list is missing or has no
        // delegate for the index.
        if (QQuickItem *list = named(QStringLiteral("nodeList")))
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(int, index));
        return found;
    }
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible());
        // Sends a real mouse event to the item's centre in window coordinates: an item 40 by 20 is
        // hit at its own point (20, 10). Whatever lies on top there receives it.
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
    }
    void clickRow(const QString &name)
    {
        QQuickItem *item = nullptr;
        // The delegate may be made some time after the model has its row, so it is polled for and
        // the last poll's pointer is kept.
        ASSERT_TRUE(waitUntil([&] { return (item = rowItem(row(name))) != nullptr; }));
        click(item);
        settle();
        // Proves that the click reached the row meant, so later steps can rely on the selection.
        ASSERT_TRUE(viewModel->browser().selectedNode());
        ASSERT_EQ(viewModel->browser().selectedNode()->name, name);
    }

    static inline std::unique_ptr<TwoSnapshotRepository> shared;
    RepositoryProfile location;
    // Read by the availability callback set in SetUp; a change shows only after
    // refreshVolumeAvailability().
    bool driveConnected = true;
    std::unique_ptr<SnapshotBrowserScreenState> screen;
    // The language matters: one test compares a button's English text.
    ViewHarness views{AppLanguage::en, AppAppearance::light};
    // Owned by the fixture and deleted in TearDown.
    QQuickWindow *window = nullptr;
};

// The visible texts of the window's items (labels, buttons, pickers) that show the text.
QList<QQuickItem *> textsShowing(QQuickItem *root, const QString &text)
{
    // Walks the visual tree and drops a hidden item with all its children, so texts in closed
    // parts of the screen are not counted.
    QList<QQuickItem *> found;
    if (!root || !root->isVisible())
        return found;
    // The class is matched by name because QQuickText is private to Qt; labels derive from it and
    // match too. The text property holds the source string whatever the format, so a match does
    // not say how it is drawn. That is for expectDrawnAsWritten to check.
    if (root->metaObject()->inherits(&QQuickItem::staticMetaObject) && root->inherits("QQuickText")
        && root->property("text").toString() == text)
        found << root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        found += textsShowing(child, text);
    return found;
}

// A text drawn as written is one line as wide as its characters; drawn as markup it is narrower
// (an entity shows as one character, a tag as nothing) or breaks into two lines.
void expectDrawnAsWritten(QQuickItem *text, const QString &written)
{
    const QFontMetricsF metrics(text->property("font").value<QFont>());
    EXPECT_EQ(text->property("lineCount").toInt(), 1) << written.toStdString();
    const double width = text->property("contentWidth").toDouble();
    // Elided text fills its item instead of its full length, so it is measured against the item's
    // width. The tolerance of 2 leaves room for rounding, while a swallowed "<b>" would cost the
    // width of three characters.
    const double elided = text->property("truncated").toBool() ? text->width() : metrics.horizontalAdvance(written);
    EXPECT_NEAR(width, elided, 2.0) << written.toStdString();
}

TEST_F(SnapshotBrowserOddEntriesTest, NamesPathsAndTheLocationAreDrawnAsWritten)
{
    settle();
    // The rows, and for each file its inspector.
    for (const QString &name : {kEntity, kBold, kBreak}) {
        clickRow(name);
        QList<QQuickItem *> texts;
        // At least two, since the name has to appear both in the row and in the inspector; one
        // alone would leave the other undrawn or not yet updated.
        ASSERT_TRUE(waitUntil([&] { return (texts = textsShowing(window->contentItem(), name)).size() >= 2; }))
            << name.toStdString();
        for (QQuickItem *text : texts)
            expectDrawnAsWritten(text, name);
        const QString path = shared->source + QLatin1Char('/') + name;
        const QList<QQuickItem *> paths = textsShowing(window->contentItem(), path);
        ASSERT_FALSE(paths.isEmpty()) << path.toStdString();
    }

    // The folder in the breadcrumb trail, and the location in the picker.
    clickRow(kFolder);
    // Opening the folder replaces the rows by its contents, which makes its name part of the
    // trail.
    screen->pane()->openRow(row(kFolder));
    settle();
    QList<QQuickItem *> crumbs;
    ASSERT_TRUE(waitUntil([&] { return !(crumbs = textsShowing(window->contentItem(), kFolder)).isEmpty(); }));
    for (QQuickItem *text : crumbs)
        expectDrawnAsWritten(text, kFolder);
    // Looks inside the picker only, so the same name elsewhere in the window cannot satisfy the
    // check.
    const QList<QQuickItem *> picker = textsShowing(named(QStringLiteral("locationPicker")), kLocation);
    ASSERT_EQ(picker.size(), 1);
    expectDrawnAsWritten(picker.first(), kLocation);

    // A search shows each hit's path under its name.
    screen->pane()->setSearchQuery(QStringLiteral("*.txt"));
    screen->pane()->submitSearch();
    settle();
    ASSERT_TRUE(screen->pane()->showsPaths());
    // The search is started with kFolder open, yet this file lies in the folder above, so the hit
    // also shows that a search reaches beyond the open folder.
    const QString hit = shared->source + QLatin1Char('/') + kBreak;
    QList<QQuickItem *> hitPaths;
    ASSERT_TRUE(waitUntil([&] { return !(hitPaths = textsShowing(window->contentItem(), hit)).isEmpty(); }));
    // Taken as markup, the "<br>" in the path would start a second line.
    for (QQuickItem *text : hitPaths)
        EXPECT_EQ(text->property("lineCount").toInt(), 1);
}

TEST_F(SnapshotBrowserOddEntriesTest, ALinkOffersNoPreviewWhileAFileDoes)
{
    settle();
    QSignalSpy previews(viewModel->browser().quickLookController(), &FilePreviewController::presentRequested);
    // Looks the eye up anew at each call, because a delegate may have been replaced since the last
    // one.
    const auto eyeOf = [&](const QString &name) { return findItem(rowItem(row(name)), QStringLiteral("previewRow")); };

    // The link: no eye in its row, no preview button in the inspector, Space passes.
    clickRow(kLink);
    ASSERT_TRUE(viewModel->browser().selectedNode()->isSymlink());
    // The eye must exist and be hidden; without this check a renamed item would be told apart from
    // a hidden one only by a crash on the next line.
    ASSERT_NE(eyeOf(kLink), nullptr);
    EXPECT_FALSE(eyeOf(kLink)->isVisible());
    const QQuickItem *inspectorPreview = findItem(window->contentItem(), QStringLiteral("preview"));
    ASSERT_NE(inspectorPreview, nullptr);
    EXPECT_FALSE(inspectorPreview->isVisible());
    QTest::keyClick(window, Qt::Key_Space);
    settle();
    // settle() has waited for any running preview to end, so a request set off by Space would be
    // counted by now.
    EXPECT_EQ(previews.size(), 0);
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());

    // A file: its eye previews it.
    clickRow(kBold);
    // The counterpart to the link: the same lookups find visible items here, so the hidden ones
    // above were not hidden for every row.
    ASSERT_TRUE(eyeOf(kBold) && eyeOf(kBold)->isVisible());
    EXPECT_TRUE(findItem(window->contentItem(), QStringLiteral("preview"))->isVisible());
    click(eyeOf(kBold));
    ASSERT_TRUE(waitUntil([&] { return previews.size() == 1 && caughtUp(); }));
    ASSERT_TRUE(viewModel->browser().quickLookController()->previewURL());
    EXPECT_EQ(ResticTestRepository::readFile(*viewModel->browser().quickLookController()->previewURL()), "draft\n");
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
}

// The eye of a row previews its file and selects it: the inspector describes the file on show,
// with the tile of its kind.
TEST_F(SnapshotBrowserOddEntriesTest, TheEyeOfARowSelectsTheFileItPreviews)
{
    settle();
    QSignalSpy previews(viewModel->browser().quickLookController(), &FilePreviewController::presentRequested);
    QQuickItem *tile = nullptr;
    // Finds the tile again at each poll, so it keeps working if the inspector rebuilds its items
    // when the selection changes.
    const auto tileShows = [&](const char *symbol) {
        return waitUntil([&] { return (tile = named(QStringLiteral("inspectorSymbol"))) && tile->property("symbol").toString() == QLatin1String(symbol); });
    };
    clickRow(kFolder);
    EXPECT_TRUE(tileShows("folder.fill"));
    clickRow(kEntity);
    EXPECT_TRUE(tileShows("doc"));

    QQuickItem *eye = nullptr;
    ASSERT_TRUE(waitUntil([&] { return rowItem(row(kBreak)) && (eye = findItem(rowItem(row(kBreak)), QStringLiteral("previewRow"))); }));
    // kEntity is still selected at this point, so finding kBreak selected afterwards can only come
    // from the click on the eye.
    click(eye);
    ASSERT_TRUE(waitUntil([&] { return previews.size() == 1 && caughtUp(); }));
    ASSERT_TRUE(viewModel->browser().selectedNode());
    EXPECT_EQ(viewModel->browser().selectedNode()->name, kBreak);
    EXPECT_EQ(screen->inspector()->nameText(), kBreak);
    EXPECT_TRUE(tileShows("doc.text"));
    ASSERT_TRUE(viewModel->browser().quickLookController()->previewURL());
    EXPECT_EQ(ResticTestRepository::readFile(*viewModel->browser().quickLookController()->previewURL()), "notes\n");
}

TEST_F(SnapshotBrowserOddEntriesTest, ChoosingTheLocationOnShowKeepsTicksFolderAndSearch)
{
    settle();
    // The tick is set before the search, whose hits do not include this row. It has to survive as
    // a path, not as a row number.
    screen->pane()->toggleRow(row(kBold));
    screen->pane()->setSearchQuery(QStringLiteral("inner"));
    screen->pane()->submitSearch();
    settle();
    ASSERT_TRUE(viewModel->browser().searchResults());
    // Taken after the search has settled, as the state that choosing the same location must leave
    // untouched.
    const SnapshotBrowserInputs before
        = SnapshotBrowserScreenState::inputsFrom(test::partsOf<SnapshotBrowserScreenState>(*viewModel));
    const qsizetype listings = viewModel->browser().snapshots().size();
    ASSERT_EQ(listings, 2);

    // The picker opened with a click and its one entry, the location on show, clicked.
    QQuickItem *picker = named(QStringLiteral("locationPicker"));
    click(picker);
    auto *popup = picker->property("popup").value<QObject *>();
    // Waits for "opened", which a Qt popup sets once its opening transition is over, so that the
    // entry is in place when clicked.
    ASSERT_TRUE(popup && waitUntil([&] { return popup->property("opened").toBool(); }));
    QQuickItem *entries = popup->property("contentItem").value<QQuickItem *>();
    QQuickItem *entry = nullptr;
    ASSERT_TRUE(entries);
    ASSERT_TRUE(waitUntil([&] {
        QMetaObject::invokeMethod(entries, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, 0));
        return entry != nullptr;
    }));
    click(entry);
    ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
    settle();

    EXPECT_FALSE(viewModel->browser().isLoadingSnapshots());
    EXPECT_EQ(viewModel->browser().checkedNodePaths(), before.checkedNodePaths);
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), before.currentDirectoryPath);
    EXPECT_EQ(viewModel->browser().searchQuery(), QStringLiteral("inner"));
    EXPECT_EQ(viewModel->browser().searchResults(), before.searchResults);
    EXPECT_EQ(viewModel->browser().selectedNode(), before.selectedNode);
    // The 1 is the tick on kBold, still counted although the search hides its row.
    EXPECT_EQ(screen->bar()->restoreSelectedText(), QStringLiteral("Restore Selected (1)…"));
}

TEST_F(SnapshotBrowserOddEntriesTest, RowsOfTheSnapshotLeftAreGoneWhileTheNewOneLoadsOrFails)
{
    settle();
    clickRow(kBold);
    QSignalSpy previews(viewModel->browser().quickLookController(), &FilePreviewController::presentRequested);
    {
        // The drive's repository goes away; the older snapshot is picked and its listing fails.
        const QString repository = shared->copy.repositoryPath();
        const QString away = repository + QStringLiteral(".away");
        ASSERT_TRUE(QDir().rename(repository, away));
        // The other tests use this repository too, and a failed assertion leaves the block early,
        // so the rename is undone by a guard.
        const auto plugBackIn = qScopeGuard([&] { QDir().rename(away, repository); });
        // The two checks that follow run without a wait, so picking has to clear the rows and the
        // selection itself, before the new listing answers.
        screen->list()->pick(shared->older);
        // At once: nothing of the newer snapshot is left to tick, restore or preview.
        EXPECT_TRUE(viewModel->browser().directoryNodes().isEmpty());
        EXPECT_FALSE(viewModel->browser().selectedNode());
        ASSERT_TRUE(waitUntil([&] { return screen->pane()->inputs().selectedSnapshotID == shared->older; }));
        EXPECT_EQ(screen->pane()->nodes()->count(), 0);
        // Settles inside the block, so that the listing has failed before the guard brings the
        // repository back.
        settle();
    }
    EXPECT_TRUE(viewModel->activity().activeErrorMessage());
    EXPECT_EQ(viewModel->browser().selectedSnapshotID(), shared->older);
    EXPECT_EQ(screen->pane()->nodes()->count(), 0);
    EXPECT_EQ(rowItem(0), nullptr);
    EXPECT_FALSE(screen->inspector()->hasSelection());
    EXPECT_FALSE(screen->bar()->showsRestoreSelected());
    QTest::keyClick(window, Qt::Key_Space);
    settle();
    EXPECT_EQ(previews.size(), 0);

    // Back: the older snapshot's folder lists.
    screen->pane()->goHome();
    settle();
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), shared->source);
    EXPECT_FALSE(viewModel->browser().directoryNodes().isEmpty());
}

TEST_F(SnapshotBrowserOddEntriesTest, SpaceDoesNothingOnceTheDriveIsGone)
{
    settle();
    clickRow(kBold);
    QSignalSpy previews(viewModel->browser().quickLookController(), &FilePreviewController::presentRequested);
    driveConnected = false;
    // The field alone changes nothing on screen; the refresh asks the callback again.
    await(viewModel->workspace().refreshVolumeAvailability());
    settle();
    ASSERT_EQ(screen->browser()->contentName(), QStringLiteral("unmounted"));
    QTest::keyClick(window, Qt::Key_Space);
    settle();
    EXPECT_EQ(previews.size(), 0);
    EXPECT_FALSE(viewModel->browser().isPreviewingQuickLook());

    // Connected again, the panes and Space are back.
    driveConnected = true;
    await(viewModel->workspace().refreshVolumeAvailability());
    settle();
    ASSERT_EQ(screen->browser()->contentName(), QStringLiteral("panes"));
    // The selection outlived the disconnection, which gives Space a file to preview.
    ASSERT_TRUE(viewModel->browser().selectedNode());
    QTest::keyClick(window, Qt::Key_Space);
    // Exactly one request: the Space pressed while the drive was gone was dropped, not kept for
    // later.
    EXPECT_TRUE(waitUntil([&] { return previews.size() == 1 && caughtUp(); }));
}

} // namespace
} // namespace halvet::test
