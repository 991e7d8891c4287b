/*
 * Loads the snapshot browser's window from QML text, backed by a gallery that sets up one scene,
 * and drives it through a view harness. One test shows nine scenes in each language and appearance
 * variant; the other sends real key presses and checks which part of the screen takes them.
 */
#include "Support/Views/SnapshotBrowserGallery.h"
#include "Support/Views/ViewHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

using Scene = SnapshotBrowserGallery::Scene;

TEST(SnapshotBrowserViewTest, EverySceneLoadsWithoutWarningsInEveryVariant)
{
    const Scene scenes[] = {Scene::unmounted, Scene::credentialsIncomplete, Scene::loading, Scene::connectionError,
                            Scene::noSnapshots, Scene::folder, Scene::restoring, Scene::searching,
                            Scene::restored};
    for (const auto &variant : ViewHarness::allVariants()) {
        ViewHarness harness(variant.language, variant.appearance);
        for (const Scene scene : scenes) {
            SnapshotBrowserGallery gallery(scene, variant.language);
            QQuickWindow *window = harness.loadWindowFromText(SnapshotBrowserGallery::windowQml(), gallery.properties());
            ASSERT_TRUE(window);
            ASSERT_TRUE(harness.show(window));
            QTest::qWait(20);
            // The window goes while the gallery whose properties it was loaded with still exists;
            // the gallery ends with this turn of the loop.
            delete window;
        }
    }
}

TEST(SnapshotBrowserViewTest, SpaceInTheScreenPreviewsTheSelectedFileButTypesInTheSearchField)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    SnapshotBrowserGallery gallery(Scene::folder, AppLanguage::en);
    QStringList previews;
    SnapshotBrowserViewState::Actions actions;
    actions.previewNode = [&](const ResticNode &node) { previews << node.path; };
    gallery.browser.setActions(actions);
    QQuickWindow *window = harness.loadWindowFromText(SnapshotBrowserGallery::windowQml(), gallery.properties());
    ASSERT_TRUE(window && harness.show(window));
    auto *browser = window->findChild<QQuickItem *>(QStringLiteral("browser"));
    ASSERT_TRUE(browser);
    browser->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(previews, QStringList{QStringLiteral("/home/ann/Documents/contract-signed.pdf")});

    auto *field = window->findChild<QQuickItem *>(QStringLiteral("searchField"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    // The browser's state learns of the focus through the event loop, so the key is sent only once
    // the state reports it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gallery.browser.isSearchFieldFocused(); }, 2000));
    QTest::keyClick(window, Qt::Key_Space);
    // Still the one preview from the first press: the second Space went into the query as a
    // character.
    EXPECT_EQ(previews.size(), 1);
    EXPECT_EQ(gallery.pane.searchQuery(), QStringLiteral(" "));
    delete window;
}

} // namespace
} // namespace halvet::test
