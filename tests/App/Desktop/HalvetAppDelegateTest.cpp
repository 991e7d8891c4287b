#include "App/SingleInstanceGuard.h"
#include "App/StatusItem.h"
#include "App/WindowRules.h"
#include "Engine/ResticEngineError.h"
#include "Services/FilePreviewController.h"
#include "Services/UserNotificationService.h"
#include "Support/CallHold.h"
#include "Support/DBusMockBus.h"
#include "Support/EventLoopProbe.h"
#include "Support/MockNotificationServer.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "ViewModels/TrayStatusModel.h"
#include "Views/Shell/ContentViewState.h"
#include "Views/Shell/MenuBarViewState.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

class HalvetAppDelegateTest : public ::testing::Test
{
protected:
    ViewHarness harness{AppLanguage::en, AppAppearance::light};
    ShellHarness shell{ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light};

    // Every destination of the showcase can take its backup (the cloud's secrets complete), so
    // the tray is idle at rest.
    void SetUp() override
    {
        shell.coordinator().setCredentialsComplete(ShellHarness::showcaseCloudID(), true);
        ASSERT_TRUE(shell.launch());
        ASSERT_FALSE(shell.viewModel().trayStatus().hasRecentOrActiveFailure());
    }

    // A backup of the first plan that runs until the test ends it.
    std::shared_ptr<ScriptedBackupRun> startBackup()
    {
        const QUuid plan = shell.viewModel().workspace().workspaceState().plans.constFirst().id;
        const qsizetype runs = shell.coordinator().backupRuns().size();
        if (!shell.viewModel().backups().startBackup(plan, true))
            return nullptr;
        auto run = shell.coordinator().waitForBackupRun(runs);
        if (run)
            (void)QTest::qWaitFor([&] { return shell.viewModel().hasAnyOperationInFlight(); }, 5000);
        return run;
    }
};

TEST_F(HalvetAppDelegateTest, QuittingWhileNothingRunsAsksNothing)
{
    QSignalSpy quitting(&shell.delegate().termination(), &TerminationController::quitting);
    EXPECT_TRUE(shell.delegate().requestQuit(TerminationController::Origin::user));
    EXPECT_EQ(shell.alertsShown, 0);
    // Start-up work that still runs is stopped and ends first.
    ASSERT_TRUE(quitting.count() == 1 || quitting.wait(5000));
    EXPECT_TRUE(quitting.constFirst().at(0).toBool());
    EXPECT_TRUE(shell.viewModel().didPrepareForTermination());
}

TEST_F(HalvetAppDelegateTest, QuittingDuringABackupAsksAndStopAndQuitEndsTheBackupFirst)
{
    auto run = startBackup();
    ASSERT_NE(run, nullptr);
    shell.delegate().mainWindow()->hide();

    // "Keep Running": the backup goes on, and the main window came to the front for the alert.
    EXPECT_FALSE(shell.delegate().requestQuit(TerminationController::Origin::user));
    EXPECT_EQ(shell.alertsShown, 1);
    EXPECT_TRUE(shell.delegate().mainWindow()->isVisible());
    EXPECT_FALSE(run->wasStopped());
    EXPECT_TRUE(shell.viewModel().backups().isBackingUp());

    // "Stop & Quit Anyway": the backup is stopped and has ended before the application quits.
    shell.answer = QuitGuard::Answer::stopAndQuit;
    QSignalSpy quitting(&shell.delegate().termination(), &TerminationController::quitting);
    EXPECT_TRUE(shell.delegate().requestQuit(TerminationController::Origin::user));
    EXPECT_EQ(shell.alertsShown, 2);
    ASSERT_TRUE(quitting.count() == 1 || quitting.wait(10000));
    EXPECT_TRUE(quitting.constFirst().at(0).toBool());
    EXPECT_TRUE(run->wasStopped());
    EXPECT_TRUE(run->hasEnded());
}

// "Stop & Quit Anyway" used to wait for the work on the GUI thread, the windows frozen; now the
// main window shows that Halvet is stopping while the event loop runs on, until the work ended.
TEST_F(HalvetAppDelegateTest, StopAndQuitWaitsForTheWorkWithoutFreezingTheWindows)
{
    auto run = startBackup();
    ASSERT_NE(run, nullptr);
    run->holdAfterStop();
    shell.answer = QuitGuard::Answer::stopAndQuit;
    QSignalSpy quitting(&shell.delegate().termination(), &TerminationController::quitting);
    EXPECT_TRUE(shell.delegate().requestQuit(TerminationController::Origin::user));
    EXPECT_TRUE(shell.viewModel().isStopping());
    QQuickWindow *main = shell.delegate().mainWindow();
    QQuickItem *overlay = ViewHarness::findItem(main, QStringLiteral("stoppingOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(ViewHarness::findItem(main, QStringLiteral("stoppingText"))->property("text").toString(),
              QStringLiteral("Stopping tasks and quitting…"));
    EXPECT_FALSE(shell.viewModel().didPrepareForTermination());

    // The event loop runs while the backup's restic stops; the application waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->wasStopped(); }, 5000));
    EXPECT_FALSE(run->hasEnded());
    EXPECT_EQ(quitting.count(), 0);
    run->finish();
    ASSERT_TRUE(quitting.count() == 1 || quitting.wait(10000));
    EXPECT_TRUE(quitting.constFirst().at(0).toBool());
    EXPECT_TRUE(run->hasEnded());
    EXPECT_TRUE(shell.viewModel().didPrepareForTermination());
}

TEST_F(HalvetAppDelegateTest, ATerminationSignalStopsTheBackupWithoutAsking)
{
    auto run = startBackup();
    ASSERT_NE(run, nullptr);
    QSignalSpy quitting(&shell.delegate().termination(), &TerminationController::quitting);
    EXPECT_TRUE(shell.delegate().requestQuit(TerminationController::Origin::system));
    ASSERT_TRUE(quitting.count() == 1 || quitting.wait(10000));
    EXPECT_EQ(shell.alertsShown, 0);
    EXPECT_TRUE(run->wasStopped());
}

TEST_F(HalvetAppDelegateTest, ASecondStartBringsTheMainWindowForward)
{
    QTemporaryDir runtime;
    SingleInstanceGuard first(runtime.path() + QStringLiteral("/app.halvet.Halvet"));
    ASSERT_TRUE(first.acquire());
    QObject::connect(&first, &SingleInstanceGuard::activationRequested, &shell.delegate(), &HalvetAppDelegate::handleReopen);
    QQuickWindow *main = shell.delegate().mainWindow();
    main->close();
    ASSERT_FALSE(main->isVisible());

    SingleInstanceGuard second(runtime.path() + QStringLiteral("/app.halvet.Halvet"));
    ASSERT_FALSE(second.acquire());
    auto answered = std::async(std::launch::async, [&second] { return second.activateRunningInstance(5000); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->isVisible(); }, 5000));
    EXPECT_TRUE(answered.get());
}

// A second start used to do nothing while a main or settings window was visible, even when the
// main window lay buried under others.
TEST_F(HalvetAppDelegateTest, ASecondStartBringsAnOpenMainWindowToTheFront)
{
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    shell.delegate().openSettingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.delegate().settingsWindow()));
    shell.delegate().handleReopen();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));

    // With the main window closed, the open settings window is the one that comes forward.
    main->close();
    shell.delegate().settingsWindow()->showMinimized();
    shell.delegate().settingsWindow()->showNormal();
    shell.delegate().handleReopen();
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(shell.delegate().settingsWindow()));
}

// On Wayland a window may take the focus only with a token the desktop gave; for a click on a
// notification, the notification server sends one just before the click. The main window comes
// forward with that token (on X11 the same token is the startup id).
TEST(HalvetAppDelegateNotificationTest, AClickOnANotificationBringsTheMainWindowForwardWithTheServersToken)
{
    DBusMockBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
    MockNotificationServer server(bus);
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light, bus.connection());
    ASSERT_TRUE(shell.launch(false));
    ASSERT_TRUE(!shell.delegate().mainWindow() || !shell.delegate().mainWindow()->isVisible());

    // The second goes out only once the application has heard the number of the first.
    for (int i = 0; i < 2; ++i)
        shell.viewModel().notificationService()->notifyFailure(QStringLiteral("Halvet Backup Error"), QStringLiteral("x"));
    ASSERT_TRUE(server.waitForNotifications(2));
    ASSERT_TRUE(server.invokeAction(server.notifications().constFirst().id, QStringLiteral("default"),
                                    QStringLiteral("wayland-token-7")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.activations.isEmpty(); }, 5000));
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    ASSERT_EQ(shell.activations.size(), 1);
    EXPECT_EQ(shell.activations.constFirst().window, main);
    EXPECT_EQ(shell.activations.constFirst().activationToken, QStringLiteral("wayland-token-7"));
    EXPECT_EQ(shell.activations.constFirst().startupID, QStringLiteral("wayland-token-7"));
}

TEST_F(HalvetAppDelegateTest, TheApplicationLivesInTheTrayOnceTheLastWindowClosed)
{
    QSignalSpy trayOnly(&shell.delegate(), &HalvetAppDelegate::becameTrayOnly);
    shell.delegate().openSettingsWindow();
    shell.delegate().mainWindow()->close();
    ASSERT_TRUE(drainPostedEvents());
    EXPECT_EQ(trayOnly.count(), 0); // the settings window is still open
    shell.delegate().settingsWindow()->close();
    EXPECT_TRUE(trayOnly.count() == 1 || trayOnly.wait(2000));
    EXPECT_FALSE(shell.viewModel().didPrepareForTermination()); // closing windows never quits

    // The main window comes back (it is found again, not built twice).
    QQuickWindow *main = shell.delegate().mainWindow();
    shell.delegate().openDashboardWindow();
    EXPECT_EQ(shell.delegate().mainWindow(), main);
    EXPECT_TRUE(main->isVisible());
}

// The tray follows a run from its start through its progress line to its end, and a failure.
TEST_F(HalvetAppDelegateTest, TheTrayItemFollowsTheViewModel)
{
    StatusItem &item = shell.delegate().statusItem();
    EXPECT_EQ(item.toolTip(), shell.viewModel().trayStatus().toolTip());
    const auto shows = [&](MenuBarIndicatorState state, const QString &toolTip) {
        return QTest::qWaitFor([&] { return item.dot().state() == state && item.toolTip() == toolTip; }, 5000);
    };
    auto run = startBackup();
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(shows(MenuBarIndicatorState::running, QStringLiteral("Halvet · Backing up (0%)")));
    run->send(statusLine(0.42));
    EXPECT_TRUE(shows(MenuBarIndicatorState::running, QStringLiteral("Halvet · Backing up (42%)")));
    run->finish();
    EXPECT_TRUE(shows(MenuBarIndicatorState::idle, QStringLiteral("Halvet")));

    run = startBackup();
    ASSERT_NE(run, nullptr);
    run->fail(ResticEngineError::commandFailed(1, QStringLiteral("Fatal: unable to open repository")));
    EXPECT_TRUE(shows(MenuBarIndicatorState::failed, QStringLiteral("Halvet · Last backup or check reported an issue")));
    EXPECT_EQ(item.toolTip(), shell.viewModel().trayStatus().toolTip());
}

// A pause runs out by the clock, with no change of its end: the tray's tooltip leaves it all the
// same, once the scheduler notices (its timer, or its next evaluation after a jump of the clock).
TEST_F(HalvetAppDelegateTest, TheTrayTooltipLeavesThePauseWhenItRunsOut)
{
    // Manual plans only: the evaluation starts no backup once the clock has moved on.
    PersistedWorkspaceState state = shell.coordinator().workspace();
    for (BackupPlan &plan : state.plans)
        plan.schedule = PlanSchedule::manual;
    shell.coordinator().setWorkspace(state);
    reloadWorkspace(shell.viewModel());

    StatusItem &item = shell.delegate().statusItem();
    shell.viewModel().scheduler().setPauseDuration(60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.toolTip() == QStringLiteral("Halvet · Auto-backup paused"); }, 5000));

    shell.environment().clock->advance(61 * 60);
    await(shell.viewModel().scheduler().evaluateDueSchedules(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item.toolTip() == QStringLiteral("Halvet"); }, 5000)) << item.toolTip().toStdString();
    EXPECT_EQ(item.dot().state(), MenuBarIndicatorState::idle);
}

TEST_F(HalvetAppDelegateTest, ThePopoverOpensAndClosesAndLeadsToTheMainWindow)
{
    shell.delegate().mainWindow()->close();
    shell.delegate().togglePopover();
    QQuickWindow *popover = shell.delegate().popoverWindow();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->objectName(), QStringLiteral("popover"));
    EXPECT_FALSE(WindowRules::isMainDashboardWindow(WindowTraits::of(*popover)));
    const auto headline = [&] {
        const QQuickItem *item = ViewHarness::findItem(popover, QStringLiteral("popoverHeadline"));
        return item ? item->property("text").toString() : QString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return headline() == QLatin1String("All Backups Up to Date"); }, 5000))
        << headline().toStdString();
    shell.delegate().togglePopover();
    EXPECT_FALSE(popover->isVisible());

    // Escape closes it, and the tray opens it again.
    shell.delegate().togglePopover();
    ASSERT_TRUE(QTest::qWaitForWindowActive(popover));
    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popover->isVisible(); }, 2000));
    shell.delegate().togglePopover();
    EXPECT_TRUE(popover->isVisible());

    ASSERT_TRUE(ViewHarness::click(popover, QStringLiteral("popoverOpenApp")));
    EXPECT_FALSE(popover->isVisible());
    EXPECT_TRUE(shell.delegate().mainWindow()->isVisible());
}

// The tray reports a double click as a click followed by the double click. The click opens the
// popover; the double click opens the main window instead of closing the popover again.
TEST_F(HalvetAppDelegateTest, ADoubleClickOnTheTrayItemOpensTheMainWindow)
{
    shell.delegate().mainWindow()->close();
    QSystemTrayIcon &tray = shell.delegate().statusItem().trayIcon();
    emit tray.activated(QSystemTrayIcon::Trigger);
    ASSERT_NE(shell.delegate().popoverWindow(), nullptr);
    EXPECT_TRUE(shell.delegate().popoverWindow()->isVisible());
    emit tray.activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(shell.delegate().popoverWindow()->isVisible());
    EXPECT_TRUE(shell.delegate().mainWindow()->isVisible());
}

TEST_F(HalvetAppDelegateTest, ALanguageChangeRenamesTheSettingsWindowButNotTheMainWindow)
{
    shell.delegate().openSettingsWindow();
    shell.delegate().togglePopover();
    const auto localeNames = [&] {
        QStringList names;
        for (QQuickWindow *window : {shell.delegate().mainWindow(), shell.delegate().settingsWindow(), shell.delegate().popoverWindow()})
            names << (window ? window->property("locale").toLocale().name() : QStringLiteral("<none>"));
        return names;
    };
    const auto titleWeight = [&] {
        QQuickItem *title = ViewHarness::findItem(shell.delegate().settingsWindow(), QStringLiteral("pageTitle"));
        return title ? title->property("font").value<QFont>().weight() : -1;
    };
    EXPECT_EQ(localeNames(), QStringList(3, QStringLiteral("en_US")));
    EXPECT_EQ(shell.delegate().settingsWindow()->title(), QStringLiteral("Settings"));
    EXPECT_EQ(titleWeight(), QFont::DemiBold);
    shell.viewModel().settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.delegate().settingsWindow()->title() == QStringLiteral("设置"); }, 2000));
    // Every window takes the locale of the chosen language, and its headings the weight that
    // makes Chinese text stand out.
    EXPECT_EQ(localeNames(), QStringList(3, QStringLiteral("zh_CN")));
    EXPECT_EQ(titleWeight(), QFont::Bold);
    EXPECT_EQ(shell.delegate().mainWindow()->title(), QStringLiteral("Halvet"));
    EXPECT_TRUE(WindowRules::isSettingsWindow(WindowTraits::of(*shell.delegate().settingsWindow())));
    EXPECT_TRUE(WindowRules::isMainDashboardWindow(WindowTraits::of(*shell.delegate().mainWindow())));
}

// A first start used to show the empty workspace while start-up read the workspace and restic's
// details (about a second), and a quick click landed on "+ Add Location".
TEST(HalvetAppDelegateFirstStartTest, TheFirstFrameOfAFirstStartIsTheWizard)
{
    ViewHarness views{AppLanguage::en, AppAppearance::light};
    ShellHarness shell{workspaceOf({}, {}, false), AppLanguage::en, AppAppearance::light};
    CallHold reading;
    reading.hold();
    shell.coordinator().onLoadWorkspaceState = [&] {
        reading.pass();
        return shell.coordinator().workspace();
    };
    const auto release = qScopeGuard([&] { reading.letGo(); });
    shell.delegate().applicationDidFinishLaunching();
    // The window is made once its files have compiled, whether or not the workspace was read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.delegate().mainWindow() != nullptr; }, 10000));
    QQuickWindow *main = shell.delegate().mainWindow();
    struct Frame
    {
        bool wizard;
        bool workspace;
        bool step;
    };
    std::optional<Frame> first;
    QObject::connect(main, &QQuickWindow::frameSwapped, main, [&] {
        if (!first)
            first = Frame{ViewHarness::findItem(main, QStringLiteral("onboardingFooter")) != nullptr,
                          ViewHarness::findItem(main, QStringLiteral("addLocation")) != nullptr,
                          ViewHarness::findItem(main, QStringLiteral("revealHomeFolder")) != nullptr};
    });

    // While start-up reads the workspace there is no window to click into.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reading.waitForWaiting(1, std::chrono::milliseconds(0)); }, 10000));
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(first.has_value());
    reading.letGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 10000));
    EXPECT_TRUE(first->wizard);
    EXPECT_FALSE(first->workspace);
    EXPECT_EQ(shell.viewModel().navigation().surface(), WorkspaceSurface::onboarding);
    // The first frame holds the wizard's header, steps and buttons; the step's own page, its
    // costliest part, comes in the frame after it.
    EXPECT_FALSE(first->step);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("revealHomeFolder")) != nullptr; }, 10000));
}

// The main window's first frame is chosen from the workspace file alone: the wizard of a first
// start, the workspace of a returning user with its plans. Start-up used to show the window only
// once it had read the keyring (a locked one waits on its unlock prompt) and the drives as well,
// and restic's details are read after the window shows.
TEST(HalvetAppDelegateFirstStartTest, TheFirstFrameComesFromTheWorkspaceFileWhileKeyringAndResticAreStillRead)
{
    ViewHarness views{AppLanguage::en, AppAppearance::light};
    const struct
    {
        const char *name;
        PersistedWorkspaceState workspace;
        bool wizard;
    } cases[] = {
        {"first start", workspaceOf({}, {}, false), true},
        {"returning user", ShellHarness::showcaseWorkspace(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The holds outlive the shell, whose workers may still wait at them.
        CallHold keyring;
        CallHold restic;
        ShellHarness shell{c.workspace, AppLanguage::en, AppAppearance::light};
        keyring.hold();
        restic.hold();
        shell.coordinator().onLoadRepositoryCredentialCompleteness = [&] {
            keyring.pass();
            return QHash<QUuid, bool>();
        };
        shell.coordinator().onLoadEngineInfo = [&](std::stop_token) {
            restic.pass();
            return EngineBinaryInfo();
        };
        // The workspace file waits until the first frame is watched for.
        CallHold reading;
        reading.hold();
        shell.coordinator().onLoadWorkspaceState = [&] {
            reading.pass();
            return shell.coordinator().workspace();
        };
        const auto release = qScopeGuard([&] {
            reading.letGo();
            keyring.letGo();
            restic.letGo();
        });
        shell.delegate().applicationDidFinishLaunching();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.delegate().mainWindow() != nullptr; }, 10000));
        QQuickWindow *main = shell.delegate().mainWindow();
        const QString planRow = c.workspace.plans.isEmpty()
            ? QString()
            : QStringLiteral("sidebarRow-") + c.workspace.plans.constFirst().id.toString(QUuid::WithoutBraces);
        struct Frame
        {
            bool wizard;
            bool workspace;
            bool planRow;
            bool planPage;
        };
        std::optional<Frame> first;
        QObject::connect(main, &QQuickWindow::frameSwapped, main, [&] {
            if (!first)
                first = Frame{ViewHarness::findItem(main, QStringLiteral("onboardingFooter")) != nullptr,
                              ViewHarness::findItem(main, QStringLiteral("sidebarSettings")) != nullptr,
                              !planRow.isEmpty() && ViewHarness::findItem(main, planRow) != nullptr,
                              ViewHarness::findItem(main, QStringLiteral("planPage")) != nullptr};
        });
        reading.letGo();

        // Drawn while the keyring has not answered (it answers nothing until let go).
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 10000));
        EXPECT_EQ(first->wizard, c.wizard);
        EXPECT_EQ(first->workspace, !c.wizard);
        EXPECT_EQ(first->planRow, !c.wizard);
        // The selected plan's page, the costliest part of the workspace to make, comes in the
        // frames after the first, still before the keyring answers.
        EXPECT_FALSE(first->planPage);
        if (!c.wizard) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("planPage")) != nullptr; }, 10000));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return keyring.waitForWaiting(1, std::chrono::milliseconds(0)); }, 10000));
    }
}

// The main window is made once its files have compiled; a second start in that moment makes it
// at once, shows it, and the launch makes no second window.
TEST(HalvetAppDelegateFirstStartTest, ASecondStartWhileTheWindowCompilesShowsTheOneMainWindow)
{
    ViewHarness views{AppLanguage::en, AppAppearance::light};
    ShellHarness shell{ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light};
    shell.delegate().applicationDidFinishLaunching();
    ASSERT_EQ(shell.delegate().mainWindow(), nullptr);
    shell.delegate().handleReopen();
    QPointer<QQuickWindow> main = shell.delegate().mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.viewModel().hasChosenStartingSurface(); }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const auto mainWindows = [] {
        int count = 0;
        for (QWindow *window : QGuiApplication::topLevelWindows())
            count += window->objectName() == QStringLiteral("main");
        return count;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.delegate().contentState().holdsDetailPage(); }, 10000));
    EXPECT_EQ(mainWindows(), 1);
    EXPECT_EQ(shell.delegate().mainWindow(), main.data());
}

// Under openbox the settings window opened where the window manager put it, its bottom below the
// screen's.
TEST_F(HalvetAppDelegateTest, TheSettingsWindowOpensCentredOnTheMainWindowInsideTheScreen)
{
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const QRect available = main->screen()->availableGeometry();
    const auto centreOf = [](const QRect &rect) { return rect.topLeft() + QPoint(rect.width() / 2, rect.height() / 2); };

    main->setGeometry(QRect(available.topLeft() + QPoint(40, 30), QSize(main->width(), main->height())));
    shell.delegate().openSettingsWindow();
    QQuickWindow *settings = shell.delegate().settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    // Level with it; across, as near its middle as the screen lets a window as wide as the main
    // window's (the test screen is narrower than the main window).
    EXPECT_LE(std::abs(centreOf(settings->geometry()).y() - centreOf(main->geometry()).y()), 2);
    EXPECT_TRUE(available.contains(settings->frameGeometry()));
    EXPECT_EQ(settings->frameGeometry().right(), available.right());

    // With the main window low on the screen, the settings window keeps inside it; it opens again
    // there after it was closed.
    settings->close();
    main->setPosition(available.bottomRight() - QPoint(main->width() / 2, main->height() / 3));
    shell.delegate().openSettingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    EXPECT_TRUE(available.contains(settings->frameGeometry()))
        << settings->x() << "," << settings->y() << " in " << available.width() << "x" << available.height();
}

TEST_F(HalvetAppDelegateTest, ThePreviewWindowIsMadeByTheFirstPreviewNotAtLaunch)
{
    EXPECT_EQ(shell.delegate().previewWindow(), nullptr);
    FilePreviewController &preview = *shell.viewModel().browser().quickLookController();
    const QString file = preview.prepareTargetURL(QStringLiteral("notes.txt"));
    {
        QFile content(file);
        ASSERT_TRUE(content.open(QIODevice::WriteOnly));
        content.write("first line\n");
    }
    preview.presentPreview(file);
    QQuickWindow *window = shell.delegate().previewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->property("language").toString(), QStringLiteral("en"));

    // It hides and comes back as the same window, in the language of the moment.
    preview.cleanup();
    EXPECT_FALSE(window->isVisible());
    shell.viewModel().settings().setAppLanguage(AppLanguage::zhHans);
    preview.presentPreview(preview.prepareTargetURL(QStringLiteral("other.txt")));
    EXPECT_EQ(shell.delegate().previewWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->property("language").toString(), QStringLiteral("zh-Hans"));
    preview.cleanup();
}

} // namespace
} // namespace halvet::test
