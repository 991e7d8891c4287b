#include "Support/Views/ItemLookup.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Shell/ContentViewState.h"

#include "Engine/ResticEngineError.h"
#include "Storage/StorageProviderPreset.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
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
        EXPECT_EQ(main->minimumSize(), QSize(920, 590));

        shell.delegate().openSettingsWindow();
        QQuickWindow *settings = shell.delegate().settingsWindow();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->title(), variant.language == AppLanguage::en ? QStringLiteral("Settings") : QStringLiteral("设置"));

        shell.delegate().togglePopover();
        ASSERT_NE(shell.delegate().popoverWindow(), nullptr);
        EXPECT_EQ(shell.delegate().popoverWindow()->width(), 356);

        for (auto sheet : {ActiveSheet::fdaGuide(), ActiveSheet::diagnosticLogs(), ActiveSheet::addLocation(std::nullopt)}) {
            shell.viewModel().setActiveSheet(sheet);
            QTest::qWait(150);
        }
        shell.viewModel().setActiveSheet(std::nullopt);
        QTest::qWait(50);
    }
}

TEST(MainWindowTest, WelcomePaneActionsAndSheetsThatCloseThemselves)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(PersistedWorkspaceState{}, AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    EXPECT_EQ(shell.delegate().contentState().detailKind(), QStringLiteral("welcome"));

    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("addLocation")));
    ASSERT_TRUE(shell.viewModel().activeSheet().has_value());
    EXPECT_EQ(shell.viewModel().activeSheet()->kind(), ActiveSheet::Kind::addLocation);
    EXPECT_FALSE(shell.viewModel().activeSheet()->draft().has_value());
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_FALSE(shell.viewModel().activeSheet().has_value());

    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("openSetupWizard")));
    EXPECT_EQ(shell.viewModel().surface(), WorkspaceSurface::onboarding);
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
    shell.viewModel().loadEngineInfo().detach();
    EXPECT_TRUE(QTest::qWaitFor([&] { return footer->property("text").toString() == QStringLiteral("restic 0.18.1"); }, 2000))
        << footer->property("text").toString().toStdString();
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("sidebarEngine")));
    EXPECT_EQ(shell.viewModel().settingsTab(), SettingsTab::about);
}

// An edit sheet for a location that no longer exists used to open empty; it closes instead.
TEST(MainWindowTest, AnEditSheetForAMissingLocationCloses)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    const QUuid existing = shell.viewModel().workspaceState().repositories.constFirst().id;
    shell.viewModel().setActiveSheet(ActiveSheet::editLocation(existing));
    QTest::qWait(20);
    EXPECT_EQ(shell.delegate().contentState().sheetKind(), QStringLiteral("editLocation"));

    shell.viewModel().setActiveSheet(ActiveSheet::editLocation(QUuid::createUuid()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.viewModel().activeSheet().has_value(); }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(shell.delegate().contentState().sheetKind(), QString());
}

// A location row of the sidebar shows its provider's badge, as the location screens do; a plan
// row shows none.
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return badgeOf(shell.viewModel().workspaceState().repositories.constFirst().id); }, 2000));
    QSet<QString> presets;
    for (const RepositoryProfile &location : shell.viewModel().workspaceState().repositories) {
        SCOPED_TRACE(location.name.toStdString());
        QQuickItem *badge = badgeOf(location.id);
        ASSERT_NE(badge, nullptr);
        EXPECT_TRUE(badge->isVisible());
        EXPECT_EQ(badge->property("preset").toString(), rawValue(location.backend.preset()));
        presets.insert(badge->property("preset").toString());
    }
    EXPECT_GT(presets.size(), 1);
    for (const BackupPlan &plan : shell.viewModel().workspaceState().plans) {
        QQuickItem *badge = badgeOf(plan.id);
        ASSERT_NE(badge, nullptr);
        EXPECT_FALSE(badge->isVisible());
    }
}

} // namespace
} // namespace halvet::test
