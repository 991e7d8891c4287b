// Which screens a change of the view model wakes: each follows the parts it shows, so a backup's
// progress line, several times a second, wakes only what shows the progress.
#include "App/WorkbenchScreenParts.h"
#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/EventLoopProbe.h"
#include "Support/PartChanges.h"
#include "Support/ScriptedCoordinator.h"

#include "App/HalvetAppDelegate.h"
#include "Views/Components/ViewModelObserver.h"
#include "Views/Onboarding/OnboardingWizardState.h"
#include "Views/Settings/SettingsWindowContainer.h"
#include "Views/Shell/ContentViewState.h"
#include "Views/Shell/MenuBarViewState.h"
#include "Views/Shell/SidebarState.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace halvet {
namespace {

// How often the screen read the view model again: the calls of its own observer.
std::unique_ptr<QSignalSpy> spyOnWakesOfFollowers(const QObject &screen)
{
    const auto *observer = screen.findChild<ViewModelObserver *>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_NE(observer, nullptr);
    return std::make_unique<QSignalSpy>(observer, &ViewModelObserver::called);
}

// The screens that follow the view model, over one real view model whose coordinator the test
// scripts.
class ViewModelFollowersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewModel->settings().setAppLanguage(AppLanguage::en);
        coordinator->setWorkspace(test::workspaceOf({drive}, {work}));
        test::reloadWorkspace(*viewModel);
        sidebar.attach(test::partsOf<SidebarState>(*viewModel));
        popover.attach(test::partsOf<MenuBarViewState>(*viewModel), {}, {});
        // Every change of a part, and every line of the log: the screens' observers heard of
        // the change no later than this one.
        test::PartChanges::forEachPart(*viewModel, [this](auto &part) {
            reference.observe(&part, &std::remove_reference_t<decltype(part)>::changed);
        });
        reference.observe(&viewModel->activity(), &ActivityFeed::activityLogChanged);
    }

    test::ViewModelEnvironment environment;
    std::shared_ptr<test::ScriptedCoordinator> coordinator = std::make_shared<test::ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(coordinator);
    RepositoryProfile drive = test::localLocation(QStringLiteral("Drive"));
    BackupPlan work = test::backupPlan(QStringLiteral("Work"), {drive.id});

    SettingsWindowContainer settings{test::partsOf<SettingsWindowContainer>(*viewModel), nullptr, {}};
    SidebarState sidebar;
    ContentViewState content{WorkbenchScreenParts::of(*viewModel)};
    OnboardingWizardState onboarding{test::partsOf<OnboardingWizardState>(*viewModel)};
    MenuBarViewState popover;
    ViewModelObserver reference{[] {}};
};

TEST_F(ViewModelFollowersTest, AChangeWakesTheScreensThatShowIt)
{
    std::shared_ptr<test::ScriptedBackupRun> run;
    BackupPlan renamed = work;
    renamed.name = QStringLiteral("Office");

    struct Case
    {
        const char *what;
        std::function<void()> act;
        // The view model took the change.
        std::function<bool()> taken;
        // Which screens wake.
        bool settings, sidebar, content, onboarding, popover;
        // The screens that wake show the change.
        std::function<bool()> shown;
    };
    // In order, on one view model: a backup starts, shows its progress and ends.
    const Case cases[] = {
        {"a backup starts",
         [&] {
             if (viewModel->backups().startBackup(work.id, true))
                 run = coordinator->waitForBackupRun(0);
         },
         [&] { return run && viewModel->backups().isBackingUp(); },
         // The sidebar marks the running plan, and follows no more of the backup.
         false, true, false, false, true,
         [&] {
             return popover.showsProgress()
                 && sidebar.planRows().constFirst().toMap().value(QStringLiteral("running")).toBool();
         }},
        {"a progress line",
         [&] { run->send(test::statusLine(0.42, 42, 100, QStringLiteral("/home/ann/src/report.odt"))); },
         [&] { return viewModel->backups().backupCurrentFile() == QStringLiteral("/home/ann/src/report.odt"); },
         false, false, false, false, true,
         [&] { return popover.headline() == QStringLiteral("Backing up · 42%") && popover.subtitle().endsWith(QStringLiteral("report.odt")); }},
        {"a line of the log",
         [&] { viewModel->activity().appendLog(ActivityLogEntry::Level::info, QStringLiteral("a line")); },
         [] { return true; },
         false, false, false, false, false,
         [] { return true; }},
        {"the backup ends",
         [&] { run->finish(); },
         [&] { return !viewModel->backups().isBackingUp(); },
         false, true, false, false, true,
         [&] {
             return !popover.showsProgress()
                 && !sidebar.planRows().constFirst().toMap().value(QStringLiteral("running")).toBool();
         }},
        {"a pause",
         [&] { viewModel->scheduler().setPauseDuration(60); },
         [&] { return viewModel->scheduler().schedulerPausedUntil().has_value(); },
         true, false, false, false, true,
         [&] { return settings.windowState()->isPaused() && popover.globallyPaused(); }},
        {"a plan renamed",
         [&] {
             coordinator->setWorkspace(test::workspaceOf({drive}, {renamed}));
             test::reloadWorkspace(*viewModel);
         },
         [] { return true; },
         // The settings window's audit sheet shows the workspace, the wizard whether it has a
         // location.
         true, true, true, true, true,
         [&] {
             return sidebar.planRows().constFirst().toMap().value(QStringLiteral("title")) == QStringLiteral("Office")
                 && popover.planRows().constFirst().toMap().value(QStringLiteral("name")) == QStringLiteral("Office");
         }},
        {"the sheet shown",
         [&] { viewModel->navigation().showSheet(ActiveSheet::fdaGuide()); },
         [] { return true; },
         false, false, true, false, false,
         [&] { return content.sheetKind() == QStringLiteral("fdaGuide"); }},
        {"the settings page",
         [&] { viewModel->navigation().selectSettingsTab(SettingsTab::cache); },
         [] { return true; },
         true, false, true, false, false,
         [&] { return settings.windowState()->selectedPage() == QStringLiteral("cache"); }},
        {"the language",
         [&] { viewModel->settings().setAppLanguage(AppLanguage::zhHans); },
         [] { return true; },
         true, true, true, true, true,
         [&] {
             return settings.generalState()->languageTitle() == QStringLiteral("界面语言")
                 && sidebar.settingsText() == QStringLiteral("设置")
                 && content.welcomeTitle() == QStringLiteral("欢迎使用 Halvet")
                 && onboarding.texts().value(QStringLiteral("backToMain")) == QStringLiteral("返回主窗口")
                 && popover.settingsText() == QStringLiteral("设置…");
         }},
    };

    const auto wakesOfSettings = spyOnWakesOfFollowers(settings);
    const auto wakesOfSidebar = spyOnWakesOfFollowers(sidebar);
    const auto wakesOfContent = spyOnWakesOfFollowers(content);
    const auto wakesOfOnboarding = spyOnWakesOfFollowers(onboarding);
    const auto wakesOfPopover = spyOnWakesOfFollowers(popover);
    QSignalSpy heard(&reference, &ViewModelObserver::called);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // What the last case started has ended (but a running backup), and its wakes are behind.
        if (!viewModel->backups().isBackingUp()) {
            ASSERT_TRUE(test::drainWorkers(*viewModel));
        }
        ASSERT_TRUE(test::drainPostedEvents());
        for (QSignalSpy *spy : {wakesOfSettings.get(), wakesOfSidebar.get(), wakesOfContent.get(),
                                wakesOfOnboarding.get(), wakesOfPopover.get(), &heard})
            spy->clear();

        c.act();
        ASSERT_TRUE(QTest::qWaitFor(c.taken, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 10000));
        ASSERT_TRUE(test::drainPostedEvents());

        EXPECT_EQ(!wakesOfSettings->isEmpty(), c.settings) << "the settings window";
        EXPECT_EQ(!wakesOfSidebar->isEmpty(), c.sidebar) << "the sidebar";
        EXPECT_EQ(!wakesOfContent->isEmpty(), c.content) << "the main window's content";
        EXPECT_EQ(!wakesOfOnboarding->isEmpty(), c.onboarding) << "the first-run wizard";
        EXPECT_EQ(!wakesOfPopover->isEmpty(), c.popover) << "the tray's popover";
        EXPECT_TRUE(c.shown());
    }
}

} // namespace
} // namespace halvet
