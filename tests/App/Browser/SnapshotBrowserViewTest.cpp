/*
 * Loads the snapshot browser's QML into windows and checks that it draws, how it divides its
 * height and where its keys go. Three tests feed the view from a gallery that holds the state of
 * one scene; the last opens it in the application's main window, over a coordinator whose answers
 * the test supplies. The state is set up before the window shows, and bounded waits let the event
 * loop catch up wherever a check depends on it, so a view that never gets there fails instead of
 * hanging.
 */
#include "Support/Views/ShellHarness.h"
#include "Support/Views/SnapshotBrowserGallery.h"
#include "Support/Views/ViewHarness.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

using Scene = SnapshotBrowserGallery::Scene;

TEST(SnapshotBrowserViewTest, EverySceneLoadsWithoutWarningsInEveryVariant)
{
    // Written out by hand: a new scene is not covered until it is listed here.
    const Scene scenes[] = {Scene::unmounted, Scene::credentialsIncomplete, Scene::loading, Scene::connectionError,
                            Scene::noSnapshots, Scene::folder, Scene::restoring, Scene::searching,
                            Scene::restored};
    for (const auto &variant : ViewHarness::allVariants()) {
        // One harness serves all nine scenes of a variant, while the gallery is built afresh for
        // each, as it takes its scene at construction.
        ViewHarness harness(variant.language, variant.appearance);
        for (const Scene scene : scenes) {
            SnapshotBrowserGallery gallery(scene, variant.language);
            QQuickWindow *window = harness.loadWindowFromText(SnapshotBrowserGallery::windowQml(), gallery.properties());
            ASSERT_TRUE(window);
            ASSERT_TRUE(harness.show(window));
            // Drawn with its rows, whose texts are built off the GUI thread.
            ASSERT_TRUE(QTest::qWaitFor([&] { return gallery.pane.nodes()->nodes() == DirectoryPaneState::shownNodesOf(gallery.pane.inputs()); }, 5000));
            EXPECT_FALSE(window->grabWindow().isNull());
            // The window goes before the gallery leaves scope, since its QML was given the
            // gallery's properties.
            delete window;
        }
    }
}

// A file's version history takes the inspector's free height, down to its buttons: where that
// holds every row, each shows whole; where it does not, the list scrolls.
TEST(SnapshotBrowserViewTest, TheVersionHistoryTakesTheFreeHeight)
{
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        ViewHarness harness(language, AppAppearance::light);
        SnapshotBrowserGallery gallery(Scene::folder, language);
        const int rows = gallery.inspector.versionRows().size();
        // With too few versions the list would fit at both heights, and the lower one would say
        // nothing about scrolling.
        ASSERT_GE(rows, 4);
        QQuickWindow *window = harness.loadWindowFromText(SnapshotBrowserGallery::windowQml(), gallery.properties());
        ASSERT_TRUE(window && harness.show(window));
        // The tall case runs first, so its check of the scroll position sees a list that has not
        // yet overflowed.
        for (const int height : {700, 560}) {
            SCOPED_TRACE(rawValue(language).toStdString() + " " + std::to_string(height));
            window->resize(1120, height);
            // A resize reaches the content item through the event loop, so measuring straight
            // after it could read the old height.
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->contentItem()->height() == height; }, 5000));
            ASSERT_TRUE(ViewHarness::waitForLayoutSettled(window)); // laid out and at rest
            QQuickItem *versions = ViewHarness::findItem(window, QStringLiteral("versions"));
            QQuickItem *preview = ViewHarness::findItem(window, QStringLiteral("preview"));
            ASSERT_TRUE(versions && preview);
            // Each item's own coordinates start at its top left corner, so both are mapped to the
            // scene before they are compared. With the list's bottom at 500, a button top from 513
            // to 515 passes.
            const QRectF list = versions->mapRectToScene(QRectF(0, 0, versions->width(), versions->height()));
            const qreal buttonsTop = preview->mapToScene(QPointF(0, 0)).y();
            // Only the inspector's spacing lies between the list and the buttons.
            EXPECT_NEAR(buttonsTop - list.bottom(), 14, 1);
            const qreal contentHeight = versions->property("contentHeight").toReal();
            if (height == 700) {
                EXPECT_LE(contentHeight, versions->height());
                EXPECT_FALSE(versions->property("moving").toBool());
                // A list view's content need not start at zero; resting at the top means that
                // contentY equals originY.
                EXPECT_DOUBLE_EQ(versions->property("contentY").toReal(), versions->property("originY").toReal());
            } else {
                EXPECT_GT(contentHeight, versions->height());
            }
        }
        delete window;
    }
}

TEST(SnapshotBrowserViewTest, SpaceInTheScreenPreviewsTheSelectedFileButTypesInTheSearchField)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    SnapshotBrowserGallery gallery(Scene::folder, AppLanguage::en);
    QStringList previews;
    SnapshotBrowserViewState::Actions actions;
    // Records the path instead of opening anything, so the test can count previews and see which
    // file was asked for.
    actions.previewNode = [&](const ResticNode &node) { previews << node.path; };
    gallery.browser.setActions(actions);
    QQuickWindow *window = harness.loadWindowFromText(SnapshotBrowserGallery::windowQml(), gallery.properties());
    ASSERT_TRUE(window && harness.show(window));
    auto *browser = window->findChild<QQuickItem *>(QStringLiteral("browser"));
    ASSERT_TRUE(browser);
    browser->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Space);
    // No row is chosen first: the folder scene comes with this file selected.
    EXPECT_EQ(previews, QStringList{QStringLiteral("/home/ann/Documents/contract-signed.pdf")});

    auto *field = window->findChild<QQuickItem *>(QStringLiteral("searchField"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    // The browser state must know of the focus before the key is sent, and it may learn of it
    // later than the field does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gallery.browser.isSearchFieldFocused(); }, 2000));
    QTest::keyClick(window, Qt::Key_Space);
    // Still the one preview from before: the second Space went into the query alone, which keeps
    // it untrimmed.
    EXPECT_EQ(previews.size(), 1);
    EXPECT_EQ(gallery.pane.searchQuery(), QStringLiteral(" "));
    delete window;
}

TEST(SnapshotBrowserViewTest, TheMainWindowShowsTheBrowserOnTheRestoreSurfaceAndTheKeysReachIt)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ResticSnapshot snapshot;
    snapshot.id = QStringLiteral("a3f9c2e15e2c7d90");
    snapshot.shortID = QStringLiteral("a3f9c2e1");
    snapshot.paths = {QStringLiteral("/home/ann")};
    shell.coordinator().onListSnapshots = [&](const QUuid &, std::stop_token) { return QList<ResticSnapshot>{snapshot}; };
    // Answers the same five files whatever directory is asked for, so the row order is known: a,
    // b, c, d, e.
    shell.coordinator().onListSnapshotDirectory = [](const QUuid &, const QString &, const std::optional<QString> &, bool,
                                                     std::stop_token) {
        QList<ResticNode> nodes;
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
            ResticNode node;
            node.name = QString::fromLatin1(name);
            node.path = QStringLiteral("/home/ann/") + node.name;
            node.type = QStringLiteral("file");
            nodes.append(node);
        }
        return nodes;
    };
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    QUuid nas;
    for (const RepositoryProfile &location : shell.viewModel().workspace().workspaceState().repositories) {
        if (location.name == QLatin1String("NAS"))
            nas = location.id;
    }
    // The id starts null and stays so if no repository is named NAS.
    ASSERT_FALSE(nas.isNull());

    shell.viewModel().browser().openRestoreBrowser(nas);
    // Listing runs asynchronously. Once the rows arrive the first is selected without a key press,
    // and the later steps count from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("nodeList")) != nullptr
                                          && shell.viewModel().browser().selectedNode().has_value(); }, 5000));
    EXPECT_EQ(shell.viewModel().browser().selectedNode()->name, QStringLiteral("a.txt"));
    // The keys go where the focus is: wait until the browser holds it (a busy machine takes a while).
    const auto browserHasFocus = [&] {
        // The focus may sit on the list or on an item around it, so the walk climbs the parents.
        // While there is no list the loop does not run, and the wait goes on.
        for (QQuickItem *item = ViewHarness::findItem(main, QStringLiteral("nodeList")); item; item = item->parentItem()) {
            if (item->hasActiveFocus())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(browserHasFocus, 5000));
    // A person presses a key once the rows show.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QQuickItem *list = ViewHarness::findItem(main, QStringLiteral("nodeList"));
        return list && list->property("count").toInt() == 5;
    }, 5000));
    // Reads the selection without checking that there is one; the wait above established it.
    const auto selectedName = [&] { return shell.viewModel().browser().selectedNode()->name; };
    QTest::keyClick(main, Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return selectedName() == QLatin1String("b.txt"); }, 5000)) << selectedName().toStdString();

    // A held key repeats faster than a busy window redraws: two presses handled in one pass of the
    // event loop move the selection two rows.
    for (int press = 0; press < 2; ++press) {
        // The last argument marks the press as an auto-repeat. sendEvent handles it before
        // returning, so no pass of the event loop separates the two.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(main, &down);
    }
    // Checked without waiting: from b, the first press gives c and the second d. A handler that
    // started from the row last drawn would stop at c.
    EXPECT_EQ(selectedName().toStdString(), "d.txt");

    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("back")));
    EXPECT_EQ(shell.viewModel().navigation().surface(), WorkspaceSurface::main);
    // The surface changes at once, but the list's items may go later, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("nodeList")) == nullptr; }, 2000));
}

} // namespace
} // namespace halvet::test
