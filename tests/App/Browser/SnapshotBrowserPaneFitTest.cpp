// The snapshot browser's three panes in the main window's smallest and default sizes: whatever the
// restore bar shows, and however it came to show it (ticks made while the screen is up), nothing
// of the panes is pushed past the window's right edge.

#include "Support/Views/SnapshotBrowserGallery.h"
#include "Support/Views/ViewHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

using Scene = SnapshotBrowserGallery::Scene;

// The visible items with an object name whose right edge lies past the window's.
QStringList pastTheRightEdge(QQuickWindow *window)
{
    // Lists names rather than a count, so a failed comparison with an empty list prints which
    // items overflow.
    QStringList past;
    // A std::function because the lambda calls itself by name for the children.
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        // An invisible item ends the walk there, so its whole subtree is left out.
        if (!item->isVisible())
            return;
        // The right edge is mapped to scene coordinates, which makes it comparable with the
        // window's width at any depth. One pixel is allowed for fractional layout: in a 920 window
        // an edge at 921 passes and one at 921.5 is reported.
        if (!item->objectName().isEmpty() && item->width() > 0
            && item->mapToScene({item->width(), 0}).x() > window->width() + 1.0)
            past << item->objectName();
        // Children are visited even when their parent fits or has no name, since a child can stick
        // out of its parent.
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            visit(child);
    };
    visit(window->contentItem());
    return past;
}

TEST(SnapshotBrowserPaneFitTest, ThePanesFitTheWindowWhateverTheRestoreBarShows)
{
    struct BarState
    {
        const char *name;
        Scene scene;
        std::function<void(SnapshotBrowserInputs &)> change;
    };
    // Ticks the second and fourth entries, so a scene used here needs at least four directory
    // nodes.
    const auto tick = [](SnapshotBrowserInputs &inputs) {
        inputs.checkedNodePaths = {inputs.directoryNodes[1].path, inputs.directoryNodes[3].path};
    };
    const BarState states[] = {
        {"ticks made on screen, the safe policy", Scene::nothingSelected,
         [&](SnapshotBrowserInputs &inputs) {
             inputs.conflictPolicy = RestoreOverwriteBehavior::isolatedSubfolder;
             tick(inputs);
         }},
        {"ticks made on screen while a restore runs", Scene::restoring, tick},
        {"ticks made on screen after a restore", Scene::restored,
         [&](SnapshotBrowserInputs &inputs) {
             inputs.conflictPolicy = RestoreOverwriteBehavior::isolatedSubfolder;
             tick(inputs);
         }},
    };
    // Two languages, two widths and three bar states make twelve windows, since the text lengths
    // differ by language.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        ViewHarness harness(language, AppAppearance::light);
        for (const int width : {920, 1120}) {
            for (const BarState &state : states) {
                const std::string what = std::string(state.name) + " at " + std::to_string(width) + " in "
                    + rawValue(language).toStdString();
                // A new gallery for each state keeps the ticks and policy of one pass out of the
                // next.
                SnapshotBrowserGallery gallery(state.scene, language);
                // The screen comes up with nothing ticked.
                SnapshotBrowserInputs inputs = gallery.bar.inputs();
                inputs.checkedNodePaths.clear();
                gallery.pane.setInputs(inputs);
                gallery.bar.setInputs(inputs);
                // Rows arrive asynchronously; the window is loaded once there are some and no
                // build is pending.
                ASSERT_TRUE(QTest::qWaitFor([&] { return gallery.pane.nodes()->count() > 0 && !gallery.pane.nodes()->isBuildingRows(); }, 5000));
                QQuickWindow *window =
                    harness.loadWindowFromText(SnapshotBrowserGallery::windowQml(), gallery.properties());
                ASSERT_TRUE(window);
                window->setWidth(width);
                ASSERT_TRUE(harness.show(window));
                // This button may be missing from a scene, so it is checked further down only if
                // found; restoreEntire is required.
                QQuickItem *restoreFile = ViewHarness::findItem(window, QStringLiteral("restoreFile"));
                QQuickItem *restoreEntire = ViewHarness::findItem(window, QStringLiteral("restoreEntire"));
                ASSERT_TRUE(restoreEntire) << what;

                state.change(inputs);
                gallery.pane.setInputs(inputs);
                gallery.bar.setInputs(inputs);
                // Laid out as the change asks, and at rest.
                ASSERT_TRUE(ViewHarness::waitForLayoutSettled(window)) << what;
                // Proves that the ticks reached the bar. Without this button the width checks
                // would measure the narrower, unticked bar.
                ASSERT_TRUE(ViewHarness::findItem(window, QStringLiteral("restoreSelected"))) << what;
                EXPECT_EQ(pastTheRightEdge(window), QStringList()) << what;
                if (restoreFile) {
                    EXPECT_LE(restoreFile->mapToScene({restoreFile->width(), 0}).x(), width + 1.0) << what;
                }
                EXPECT_LE(restoreEntire->mapToScene({restoreEntire->width(), 0}).x(), width + 1.0) << what;
                // Deleted while the gallery whose properties it was loaded with is still alive.
                delete window;
            }
        }
    }
}

} // namespace
} // namespace halvet::test
