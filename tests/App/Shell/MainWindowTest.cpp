#include "Support/Views/ItemLookup.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Components/FullDiskAccessGuideViewState.h"
#include "Views/Shell/ContentViewState.h"

#include "Engine/ResticEngineError.h"
#include "Storage/StorageProviderPreset.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

TEST(MainWindowTest, EveryWindowLoadsInEveryLanguageAndAppearanceWithoutWarnings)
{
    for (const auto &variant : ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        ShellHarness shell(ShellHarness::showcaseWorkspace(), variant.language, variant.appearance);
        ASSERT_TRUE(shell.launch());
        QQuickWindow *main = shell.delegate().mainWindow();
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main));
        EXPECT_EQ(main->objectName(), QStringLiteral("main"));
        EXPECT_EQ(main->title(), QStringLiteral("Halvet"));
        // The content keeps its minimum of 920 by 590 under the header bar.
        const QQuickItem *header = main->property("header").value<QQuickItem *>();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(main->minimumSize(), QSize(920, 590 + qRound(header->height())));

        shell.delegate().openSettingsWindow();
        QQuickWindow *settings = shell.delegate().settingsWindow();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->title(), variant.language == AppLanguage::en ? QStringLiteral("Settings") : QStringLiteral("设置"));

        shell.delegate().togglePopover();
        ASSERT_NE(shell.delegate().popoverWindow(), nullptr);
        EXPECT_EQ(shell.delegate().popoverWindow()->width(), 356);

        const std::pair<ActiveSheet, const char *> sheets[] = {{ActiveSheet::fdaGuide(), "fdaGuide"},
                                                                {ActiveSheet::diagnosticLogs(), "diagnosticLogs"},
                                                                {ActiveSheet::addLocation(std::nullopt), "addLocation"}};
        for (const auto &[sheet, kind] : sheets) {
            shell.viewModel().navigation().showSheet(sheet);
            ASSERT_TRUE(QTest::qWaitFor([&] { return shell.delegate().contentState().sheetKind() == QLatin1String(kind)
                                                     && ViewHarness::findItem(main, QStringLiteral("sheetContent")); }, 5000))
                << kind;
            ASSERT_FALSE(main->grabWindow().isNull());
        }
        shell.viewModel().navigation().closeSheet();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("sheetContent")) == nullptr; }, 5000));
    }
}

TEST(MainWindowTest, WelcomePaneActionsAndSheetsThatCloseThemselves)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    // Set up once and emptied since: no first run, so the window opens on the welcome pane.
    ShellHarness shell(workspaceOf({}, {}, true), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    EXPECT_EQ(shell.delegate().contentState().detailKind(), QStringLiteral("welcome"));

    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("addLocation")));
    ASSERT_TRUE(shell.viewModel().navigation().activeSheet().has_value());
    EXPECT_EQ(shell.viewModel().navigation().activeSheet()->kind(), ActiveSheet::Kind::addLocation);
    EXPECT_FALSE(shell.viewModel().navigation().activeSheet()->draft().has_value());
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_FALSE(shell.viewModel().navigation().activeSheet().has_value());

    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("openSetupWizard")));
    EXPECT_EQ(shell.viewModel().navigation().surface(), WorkspaceSurface::onboarding);
}

// The main window's header holds the application's commands in its menu, each beside the keys
// that run it; the settings window opens at its own size and quits with the same keys as the
// main window.
TEST(MainWindowTest, TheHeaderMenuHoldsTheCommandsAndTheSettingsWindowQuitsToo)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));

    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("appMenuButton")));
    QQuickItem *settings = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (settings = ViewHarness::findItem(main, QStringLiteral("appMenuSettings"))); }, 2000));
    EXPECT_EQ(settings->property("text").toString(), QStringLiteral("Settings…"));
    QQuickItem *updates = ViewHarness::findItem(main, QStringLiteral("appMenuCheckForUpdates"));
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ(updates->property("text").toString(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(updates->isEnabled()); // no update framework on Linux
    EXPECT_EQ(ViewHarness::findItem(main, QStringLiteral("appMenuQuit"))->property("text").toString(), QStringLiteral("Quit Halvet"));
    // The keys each entry shows, drawn at its trailing edge.
    const auto shownKeys = [&](const char *entry) {
        QQuickItem *keys = findItem(ViewHarness::findItem(main, QString::fromLatin1(entry)), QStringLiteral("shortcutText"));
        return keys && keys->isVisible() ? keys->property("text").toString() : QString();
    };
    EXPECT_EQ(shownKeys("appMenuSettings"), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(shownKeys("appMenuCheckForUpdates"), QString());
    EXPECT_EQ(shownKeys("appMenuQuit"), QStringLiteral("Ctrl+Q"));
    QQuickItem *settingsKeys = findItem(settings, QStringLiteral("shortcutText"));
    ASSERT_NE(settingsKeys, nullptr);
    EXPECT_NEAR(settingsKeys->mapToScene({settingsKeys->width(), 0}).x(),
                settings->mapToScene({settings->width() - settings->property("rightPadding").toReal(), 0}).x(), 1);
    // The keys shown are the ones that work: Ctrl+, opens the settings window.
    QTest::keyClick(main, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->isVisible(); }, 2000));
    QTest::keyClick(main, Qt::Key_Comma, Qt::ControlModifier);
    QQuickWindow *settingsWindow = shell.delegate().settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settingsWindow->isVisible(); }, 5000));
    EXPECT_EQ(settingsWindow->size(), QSize(760, 560));

    QSignalSpy quitting(&shell.delegate().termination(), &TerminationController::quitting);
    ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow));
    QTest::keyClick(settingsWindow, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(quitting.count() == 1 || quitting.wait(5000));
}

// The menu button's tip is the one standard control of the window; Qt makes it, in the style, on
// the first hover.
TEST(MainWindowTest, TheMenuButtonNamesItselfUnderThePointer)
{
    ViewHarness harness(AppLanguage::zhHans, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::zhHans, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // The pointer goes where the button stands once the window is laid out.
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(main));
    QQuickItem *button = ViewHarness::findItem(main, QStringLiteral("appMenuButton"));
    ASSERT_NE(button, nullptr);

    const std::function<bool(QQuickItem *)> showsTip = [&](QQuickItem *item) {
        if (item->isVisible() && item->opacity() > 0 && qstrcmp(item->metaObject()->className(), "QQuickText") == 0
            && item->property("text").toString() == QStringLiteral("主菜单"))
            return true;
        const QList<QQuickItem *> children = item->childItems();
        return std::any_of(children.begin(), children.end(), showsTip);
    };
    EXPECT_FALSE(showsTip(main->contentItem()));
    // The pointer enters the button from elsewhere: an earlier test may have left it right there,
    // and a move to where it already is enters nothing.
    QTest::mouseMove(main, QPoint(main->width() / 2, main->height() - 2));
    QTest::mouseMove(main, centreOf(button));
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsTip(main->contentItem()); }, 5000));

    // A click opens the menu: the tip goes and, while the pointer rests on the button, does not
    // come back over the menu's first entry and its keys.
    QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier, centreOf(button));
    QQuickItem *settings = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (settings = ViewHarness::findItem(main, QStringLiteral("appMenuSettings"))) && settings->isVisible(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !showsTip(main->contentItem()); }, 2000));
    EXPECT_TRUE(button->property("hovered").toBool());
    EXPECT_FALSE(QTest::qWaitFor([&] { return showsTip(main->contentItem()); }, 1500));
}

TEST(MainWindowTest, TheHeaderMenusQuitAsksTheQuitGuard)
{
    ViewHarness harness(AppLanguage::zhHans, AppAppearance::dark);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::zhHans, AppAppearance::dark);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    QSignalSpy quitting(&shell.delegate().termination(), &TerminationController::quitting);
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("appMenuButton")));
    QQuickItem *quit = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (quit = ViewHarness::findItem(main, QStringLiteral("appMenuQuit"))); }, 2000));
    EXPECT_EQ(quit->property("text").toString(), QStringLiteral("退出 Halvet"));
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("appMenuQuit")));
    EXPECT_TRUE(quitting.count() == 1 || quitting.wait(5000));
}

// The file-access guide re-checks while it is on screen: not while its window is minimised or
// closed to the tray with the sheet still open.
TEST(MainWindowTest, TheFileAccessGuideReChecksOnlyWhileOnScreen)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    shell.viewModel().navigation().showSheet(ActiveSheet::fdaGuide());
    FullDiskAccessGuideViewState *guide = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (guide = shell.delegate().contentState().fdaGuide()) != nullptr; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guide->isRechecking(); }, 2000));

    main->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guide->isRechecking(); }, 2000));
    shell.delegate().openDashboardWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return guide->isRechecking(); }, 2000));
    main->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guide->isRechecking(); }, 2000));
    shell.delegate().openDashboardWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return guide->isRechecking(); }, 2000));
}

// The sidebar's footer names the restic that was read, "unknown" until one was, and opens the
// about page that shows its details.
TEST(MainWindowTest, TheSidebarFooterNamesTheResticThatWasRead)
{
    ViewHarness harness(AppLanguage::zhHans, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::zhHans, AppAppearance::light);
    shell.coordinator().onLoadEngineInfo = [](std::stop_token) -> EngineBinaryInfo {
        throw ResticEngineError::binaryNotFound({QStringLiteral("/usr/bin/restic")});
    };
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    QQuickItem *footer = ViewHarness::findItem(main, QStringLiteral("sidebarEngine"));
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->property("text").toString(), QStringLiteral("restic 版本未知"));

    shell.coordinator().onLoadEngineInfo = [](std::stop_token) {
        EngineBinaryInfo info;
        info.version = QStringLiteral("0.18.1");
        return info;
    };
    shell.viewModel().systemStatus().loadEngineInfo().detach();
    EXPECT_TRUE(QTest::qWaitFor([&] { return footer->property("text").toString() == QStringLiteral("restic 0.18.1"); }, 2000))
        << footer->property("text").toString().toStdString();
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("sidebarEngine")));
    EXPECT_EQ(shell.viewModel().navigation().settingsTab(), SettingsTab::about);
}

// An edit sheet for a location that no longer exists used to open empty; it closes instead.
TEST(MainWindowTest, AnEditSheetForAMissingLocationCloses)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    const QUuid existing = shell.viewModel().workspace().workspaceState().repositories.constFirst().id;
    shell.viewModel().navigation().showSheet(ActiveSheet::editLocation(existing));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.delegate().contentState().sheetKind() == QLatin1String("editLocation"); }, 5000));

    shell.viewModel().navigation().showSheet(ActiveSheet::editLocation(QUuid::createUuid()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.viewModel().navigation().activeSheet().has_value(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.delegate().contentState().sheetKind().isEmpty(); }, 5000));
}

// A location row of the sidebar shows its provider's badge, as the location screens do; a plan
// row has none.
TEST(MainWindowTest, SidebarLocationRowsDrawTheirProviderBadge)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const auto badgeOf = [&](const QUuid &id) -> QQuickItem * {
        QQuickItem *row = ViewHarness::findItem(main, QStringLiteral("sidebarRow-") + id.toString(QUuid::WithoutBraces));
        return row ? findItem(row, QStringLiteral("providerBadge")) : nullptr;
    };
    // The sidebar takes the loaded workspace on the event loop's next pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return badgeOf(shell.viewModel().workspace().workspaceState().repositories.constFirst().id); }, 2000));
    QSet<QString> presets;
    for (const RepositoryProfile &location : shell.viewModel().workspace().workspaceState().repositories) {
        SCOPED_TRACE(location.name.toStdString());
        QQuickItem *badge = badgeOf(location.id);
        ASSERT_NE(badge, nullptr);
        EXPECT_TRUE(badge->isVisible());
        EXPECT_EQ(badge->property("preset").toString(), rawValue(location.backend.preset()));
        presets.insert(badge->property("preset").toString());
    }
    EXPECT_GT(presets.size(), 1);
    // A plan row does not even make one.
    for (const BackupPlan &plan : shell.viewModel().workspace().workspaceState().plans)
        EXPECT_EQ(badgeOf(plan.id), nullptr);
}

// A change of a row (here the selection moving to another plan) changes that row in place: the
// other rows and the row itself stay the items they were, as after a backup's end, when a plan's
// subtitle changes.
TEST(MainWindowTest, SidebarRowsChangeInPlace)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const QList<BackupPlan> plans = shell.viewModel().workspace().workspaceState().plans;
    ASSERT_GE(plans.size(), 2);
    const auto rowOf = [&](const QUuid &id) {
        return ViewHarness::findItem(main, QStringLiteral("sidebarRow-") + id.toString(QUuid::WithoutBraces));
    };
    shell.viewModel().navigation().selectSidebar(SidebarSelection::plan(plans[0].id));
    const auto selected = [](const QQuickItem *row) { return row && row->property("row").toMap().value("selected").toBool(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return selected(rowOf(plans[0].id)); }, 2000));
    const QPointer<QQuickItem> first = rowOf(plans[0].id);
    const QPointer<QQuickItem> second = rowOf(plans[1].id);
    ASSERT_TRUE(second);

    shell.viewModel().navigation().selectSidebar(SidebarSelection::plan(plans[1].id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return selected(second); }, 2000));
    EXPECT_TRUE(first);
    EXPECT_EQ(rowOf(plans[0].id), first.data());
    EXPECT_EQ(rowOf(plans[1].id), second.data());
    EXPECT_FALSE(selected(first));
}

} // namespace
} // namespace halvet::test
