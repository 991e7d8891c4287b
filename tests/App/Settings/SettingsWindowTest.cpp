/*
 * Drives the settings window with clicks, keys and drags and compares what it shows with the view
 * model and container state behind it. Except for the licence sheet test, which builds the
 * containers and loads the QML itself, the tests launch a ShellHarness and use the window its
 * delegate makes. The order matters: the view harness comes first, then the shell, then files the
 * launch must find, then the launch, and the window last. State behind a click is often checked at
 * once, while items that the window still has to create or redraw are polled for with a time
 * limit.
 */
#include "Support/Views/PartsOf.h"
#include "Support/EventLoopProbe.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "Support/Views/ViewModelSandbox.h"
#include "Views/Settings/SettingsWindowContainer.h"
#include "Views/Settings/SettingsWindowState.h"
#include "Views/Shell/RootContainerState.h"
#include "Services/LoginItemManager.h"
#include "ViewModels/SchedulerLoop.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet::test {
namespace {

// The shift is done in 64 bits because the caps compared below do not fit in 32: 10 * kGibibyte is
// 10,737,418,240.
constexpr qint64 kGibibyte = qint64(1) << 30;

// The settings window as the application makes it, opened over the showcase workspace.
QQuickWindow *openSettings(ShellHarness &shell)
{
    // Gives null both when the delegate has no window and when the window is not exposed in time,
    // so callers check the result before they use it.
    shell.delegate().openSettingsWindow();
    QQuickWindow *window = shell.delegate().settingsWindow();
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

TEST(SettingsWindowTest, TheApplicationsSettingsWindowShowsEveryPageAndSheetWithoutWarnings)
{
    struct Page
    {
        SettingsTab tab;
        const char *item; // an item only that page shows
    };
    const Page pages[] = {{SettingsTab::general, "languagePicker"}, {SettingsTab::cache, "capSlider"}, {SettingsTab::about, "versionBadge"}};
    // Two of the sheets share the item sheetText. Finding it shows that a text sheet is up, not
    // which one, and the sheet before has to be closed first for the check to mean anything.
    const std::pair<const char *, const char *> sheets[] = {
        {"fdaGuide", "fdaDone"}, {"openSourceLicense", "sheetText"}, {"diagnosticLogs", "logReport"}, {"configAudit", "sheetText"}};

    for (const auto &variant : ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        ShellHarness shell(ShellHarness::showcaseWorkspace(), variant.language, variant.appearance);
        ASSERT_TRUE(shell.launch(false));
        QQuickWindow *window = openSettings(shell);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->minimumSize(), QSize(700, 500));
        SettingsWindowContainer &settings = shell.delegate().settingsContainer();
        // Looked up once and read again after each page change, so the title item has to stay the
        // same object while the pages below it are exchanged.
        QQuickItem *title = ViewHarness::findItem(window, QStringLiteral("pageTitle"));
        ASSERT_NE(title, nullptr);

        for (const Page &page : pages) {
            // Goes through the view model rather than a page button, so this also checks that the
            // window follows a page chosen elsewhere.
            shell.viewModel().navigation().selectSettingsTab(page.tab);
            EXPECT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(window, QString::fromUtf8(page.item)) != nullptr; }, 2000))
                << page.item;
            EXPECT_EQ(title->property("text").toString(), page.tab.title(variant.language));
        }
        for (const auto &[sheet, item] : sheets) {
            settings.windowState()->openSheet(QString::fromUtf8(sheet));
            EXPECT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(window, QString::fromUtf8(item)) != nullptr; }, 2000))
                << sheet;
            // Escape closes every sheet, whichever shows it.
            QTest::keyClick(window, Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !settings.windowState()->sheet().has_value(); }, 2000)) << sheet;
        }
        // Closed and drained inside the loop, so events still posted for this window run while its
        // shell and harness exist, before the next variant builds its own.
        window->close();
        ASSERT_TRUE(drainPostedEvents());
    }
}

TEST(SettingsWindowTest, PageButtonsThePauseCardAndASheetLeftOpenWhenTheWindowCloses)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch(false));
    QQuickWindow *window = openSettings(shell);
    ASSERT_NE(window, nullptr);

    // Without an update controller (the package manager updates the application) the
    // automatic-check switch is disabled and drawn off, the stored choice (on) stays, and its
    // caption says why.
    QQuickItem *autoUpdate = ViewHarness::findItem(window, QStringLiteral("autoUpdate"));
    ASSERT_NE(autoUpdate, nullptr);
    EXPECT_FALSE(autoUpdate->property("checked").toBool());
    EXPECT_FALSE(autoUpdate->isEnabled());
    // The click is expected to be delivered although the switch is disabled; the checks after it
    // are what show that it changed nothing.
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("autoUpdate")));
    EXPECT_FALSE(autoUpdate->property("checked").toBool());
    // The stored choice and the drawn switch differ on purpose here: the updater still answers
    // true while the switch is drawn off, because it cannot check for updates at all.
    EXPECT_TRUE(shell.delegate().settingsContainer().updater()->automaticallyChecksForUpdates());
    EXPECT_FALSE(shell.delegate().settingsContainer().updater()->canCheckForUpdates());
    QQuickItem *autoUpdateCaption = ViewHarness::findItem(window, QStringLiteral("autoUpdateRowCaption"));
    ASSERT_NE(autoUpdateCaption, nullptr);
    EXPECT_TRUE(autoUpdateCaption->isVisible());
    EXPECT_EQ(drawnText(autoUpdateCaption), QStringLiteral("Unavailable on Linux: your package manager updates Halvet"));
    // The language changes while the window is open, and the caption item found earlier has to be
    // redrawn in place.
    shell.viewModel().settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return drawnText(autoUpdateCaption) == QStringLiteral("Linux 上不可用：由系统的软件包管理器更新 Halvet"); }, 2000))
        << drawnText(autoUpdateCaption).toStdString();
    // Back to English, since the texts compared further down ("Running", "Paused") are the English
    // ones.
    shell.viewModel().settings().setAppLanguage(AppLanguage::en);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawnText(autoUpdateCaption).startsWith(QStringLiteral("Unavailable")); }, 2000));

    // The click reaches the navigation at once, so the tab is compared without waiting; the items
    // of the new page may appear later and are polled for.
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("page-cache")));
    EXPECT_EQ(shell.viewModel().navigation().settingsTab(), SettingsTab::cache);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(window, QStringLiteral("capSlider")) != nullptr; }, 2000));
    QQuickItem *folder = ViewHarness::findItem(window, QStringLiteral("cacheFolder"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->property("text").toString(), shell.delegate().settingsContainer().cacheState()->cacheFolder());

    QQuickItem *pauseText = ViewHarness::findItem(window, QStringLiteral("pauseText"));
    ASSERT_NE(pauseText, nullptr);
    EXPECT_EQ(pauseText->property("text").toString(), QStringLiteral("Running"));
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("pauseButton")));
    // The scheduler holds the pause as soon as the click returns. The label gets there by way of
    // the window state, hence the wait on the next line.
    EXPECT_TRUE(shell.viewModel().scheduler().schedulerPausedUntil().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pauseText->property("text").toString() == QStringLiteral("Paused"); }, 2000));
    // The same button resumes: with a pause in force, the click ends it and the label goes back to
    // "Running".
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("pauseButton")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pauseText->property("text").toString() == QStringLiteral("Running"); }, 2000));

    // Without an update controller the check button is shown but disabled.
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("page-about")));
    QQuickItem *checkUpdates = nullptr;
    // The condition also stores what it finds, so the pointer is set once the wait has succeeded.
    // The assertion ends the test before a null pointer could be used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (checkUpdates = ViewHarness::findItem(window, QStringLiteral("checkUpdates"))) != nullptr; }, 2000));
    EXPECT_FALSE(checkUpdates->isEnabled());

    // Reopened, the window shows no sheet.
    // Clicked where the laid-out page shows it.
    ASSERT_NE(ViewHarness::waitForItem(window, QStringLiteral("open-openSourceLicense")), nullptr);
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("open-openSourceLicense")));
    EXPECT_EQ(shell.delegate().settingsContainer().windowState()->activeSheet(), QStringLiteral("openSourceLicense"));
    // Closed with the sheet still open. The sheet belongs to the window state, which outlives the
    // closing, so it has to be cleared there or it would be back at the next opening.
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.delegate().settingsContainer().windowState()->activeSheet().isEmpty(); }, 2000));
    ASSERT_NE(openSettings(shell), nullptr);
    // Still looks in the first window pointer, which holds because closing hides the window and
    // opening shows the same object again.
    EXPECT_EQ(ViewHarness::findItem(window, QStringLiteral("sheetText")), nullptr);
}

// Escape closes what is open over the window first (a list, a sheet), then the window; Ctrl+W
// closes the window at once.
TEST(SettingsWindowTest, EscapeAndCtrlWCloseTheWindowAfterWhatIsOpenOverIt)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch(false));
    QQuickWindow *window = openSettings(shell);
    ASSERT_NE(window, nullptr);
    // Keyboard shortcuts and focus work in the active window, so being exposed is not enough
    // before keys are sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QQuickItem *picker = ViewHarness::waitForItem(window, QStringLiteral("languagePicker"));
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("languagePicker")));
    auto *list = picker->property("popup").value<QObject *>();
    ASSERT_NE(list, nullptr);
    // A popup's opened turns true when its opening transition has finished, whereas visible is
    // true from the start. Waiting for opened sends Escape to a list that is fully up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("opened").toBool(); }, 5000));
    QTest::keyClick(window, Qt::Key_Escape);
    // Here visible is the one to watch: it turns false only when the closing transition is over,
    // so the list is gone before the next step.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->property("visible").toBool(); }, 5000));
    EXPECT_TRUE(window->isVisible());

    SettingsWindowState &frame = *shell.delegate().settingsContainer().windowState();
    frame.openSheet(SettingsWindowState::Sheet::diagnosticLogs);
    ASSERT_NE(ViewHarness::waitForItem(window, QStringLiteral("logReport")), nullptr);
    // The second Escape takes the sheet and leaves the window. The state is read without a wait,
    // so the key has to clear the sheet before keyClick returns.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(frame.sheet().has_value());
    EXPECT_TRUE(window->isVisible());

    // With neither list nor sheet left, the third Escape reaches the window itself.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());

    // Opening again has to give the same window object, shown again, and not a second one. It also
    // has to become active again before it gets Ctrl+W.
    ASSERT_EQ(openSettings(shell), window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}

// A refused change of launch at login: the switch, turned on by the click, shows the state read
// back (still off), and the settings window says why.
TEST(SettingsWindowTest, ARefusedLaunchAtLoginLeavesTheSwitchOffAndSaysWhy)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    // A file where the autostart folder should be: the entry cannot be written.
    QFile blocker(shell.environment().folder.filePath(QStringLiteral("autostart")));
    // Opening for writing creates the file, and empty is enough: while a plain file has this name,
    // no folder can be made there and no entry written below it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(shell.launch(false));
    QQuickWindow *window = openSettings(shell);
    ASSERT_NE(window, nullptr);

    QQuickItem *toggle = ViewHarness::findItem(window, QStringLiteral("launchAtLogin"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->property("checked").toBool());
    // The folder is blocked already, yet there is no message: it comes from a refused attempt, not
    // from opening the window.
    EXPECT_EQ(ViewHarness::findItem(window, QStringLiteral("launchAtLoginError")), nullptr);
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("launchAtLogin")));
    // The setting is what was read back after the attempt, so it is still off right after the
    // click.
    EXPECT_FALSE(shell.viewModel().settings().launchAtLoginEnabled());
    QQuickItem *error = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (error = ViewHarness::findItem(window, QStringLiteral("launchAtLoginError"))); }, 2000));
    // Only the start of the message is compared; what follows it is left open.
    EXPECT_TRUE(error->property("text").toString().startsWith(QStringLiteral("Could not write the autostart entry ")));
    EXPECT_FALSE(toggle->property("checked").toBool());
    // Refused again for the same reason: nothing the window reads changes, the switch is off all
    // the same.
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("launchAtLogin")));
    // Lets background work finish first, so that a late result cannot turn the switch on after the
    // check.
    ASSERT_TRUE(drainWorkers(shell.viewModel()));
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_TRUE(error->isVisible());

    // Once the folder can be written, the next click turns it on and the message goes.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // The launch is not repeated: the same running program has to try the write anew at each click
    // and not remember the refusal.
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("launchAtLogin")));
    EXPECT_TRUE(shell.viewModel().settings().launchAtLoginEnabled());
    // The message item has to go altogether, not just become empty, since findItem is expected to
    // give null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(window, QStringLiteral("launchAtLoginError")) == nullptr; }, 2000));
    EXPECT_TRUE(toggle->property("checked").toBool());
}

// An autostart entry left behind by a copy of the program that is gone starts nothing: the switch
// is off and the window says why; turning it on writes the entry for this program.
TEST(SettingsWindowTest, AnAutostartEntryOfAProgramThatIsGoneShowsOffAndIsMendedByTurningItOn)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    const QString entryPath = shell.environment().folder.filePath(QStringLiteral("autostart/app.halvet.Halvet.desktop"));
    // QFile does not create missing folders, so the autostart folder has to exist before the entry
    // is opened.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entryPath).absolutePath()));
    QFile entry(entryPath);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The entry is well formed and marked as enabled, and the path in Exec is one the test does
    // not create. What makes the switch show off is therefore the missing program, not the entry's
    // own flag.
    entry.write("[Desktop Entry]\nType=Application\nName=Halvet\nExec=\""
                + shell.environment().folder.filePath(QStringLiteral("Downloads/halvet-old/halvet")).toUtf8()
                + "\"\nX-GNOME-Autostart-enabled=true\n");
    entry.close();
    // Launched after the entry was written, so the program meets it at its start, as it would at a
    // login.
    ASSERT_TRUE(shell.launch(false));
    QQuickWindow *window = openSettings(shell);
    ASSERT_NE(window, nullptr);

    QQuickItem *toggle = ViewHarness::findItem(window, QStringLiteral("launchAtLogin"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->property("checked").toBool());
    QQuickItem *note = nullptr;
    // The note uses the same item as a refused change does, but here it appears without any click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (note = ViewHarness::findItem(window, QStringLiteral("launchAtLoginError"))); }, 2000));
    EXPECT_EQ(note->property("text").toString(),
              QStringLiteral("The autostart entry starts a program that no longer exists, so Halvet does not start at "
                             "login. Turn this on to start this copy of Halvet."));

    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("launchAtLogin")));
    EXPECT_TRUE(shell.viewModel().settings().launchAtLoginEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(window, QStringLiteral("launchAtLoginError")) == nullptr; }, 2000));
    EXPECT_TRUE(toggle->property("checked").toBool());
    // The QFile object is opened anew on the same path, so it reads what the program has written
    // there since.
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The line breaks at both ends make the whole Exec line match: nothing may come before the
    // program or after --autostart. The program is this test's own executable, as that is the one
    // running.
    EXPECT_TRUE(entry.readAll().contains("\nExec=" + LoginItemManager::execLineFor(QCoreApplication::applicationFilePath()).toUtf8() + " --autostart\n"));
}

// The licence sheet says it is loading, with Copy disabled, until the notices have been read
// (here from a pipe that nobody writes yet); then it shows them and Copy copies them.
TEST(SettingsWindowTest, TheLicenceSheetShowsItIsLoadingUntilTheNoticesAreRead)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ViewModelSandbox sandbox(AppLanguage::en);
    sandbox.viewModel->navigation().selectSettingsTab(SettingsTab::about);
    QTemporaryDir folder;
    // Opening a named pipe for reading blocks until someone opens it for writing. This holds the
    // loading state for as long as the test wants, with no race against a fast disk.
    const QString pipe = folder.filePath(QStringLiteral("notices.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Declared before root and settings, which are both given its address, so it is destroyed
    // after them.
    SoftwareUpdater updater;
    RootContainerState root(test::partsOf<RootContainerState>(*sandbox.viewModel), &updater, {});
    SettingsWindowContainer::Hooks hooks;
    // Does nothing, so that no link can start a browser during the test.
    hooks.openURL = [](const QUrl &) {};
    hooks.noticesPaths = {pipe};
    SettingsWindowContainer settings(test::partsOf<SettingsWindowContainer>(*sandbox.viewModel), &updater, hooks);
    // However the test ends, a reader still waiting gets its writer and its worker ends.
    const auto release = qScopeGuard([&] {
        // Without blocking, opening for writing fails when nobody is reading, which is the normal
        // case once the notices were read. If a reader does wait, the open succeeds and wakes it,
        // and the close gives it the end of the file. The guard is declared after settings and
        // folder, so it runs while both still exist.
        const int end = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (end >= 0)
            ::close(end);
    });
    QQuickWindow *window = harness.loadWindow(QStringLiteral("Views/Settings/SettingsWindow.qml"),
                                              {{QStringLiteral("root"), QVariant::fromValue<QObject *>(&root)},
                                               {QStringLiteral("settings"), QVariant::fromValue<QObject *>(&settings)}});
    ASSERT_TRUE(harness.show(window));

    // Clicked where the laid-out page shows it.
    ASSERT_NE(ViewHarness::waitForItem(window, QStringLiteral("open-openSourceLicense")), nullptr);
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("open-openSourceLicense")));
    QQuickItem *text = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = ViewHarness::findItem(window, QStringLiteral("sheetText"))); }, 2000));
    // Stable without a wait: nothing has been written to the pipe yet, so the text cannot have
    // moved on.
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Loading licenses and notices…"));
    QQuickItem *copy = ViewHarness::findItem(window, QStringLiteral("copyButton"));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isEnabled());
    // A known text goes in first, so that a copy made by the disabled button would show as a
    // change. The result of the click is not checked; the clipboard decides.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ViewHarness::click(window, QStringLiteral("copyButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    QFile writer(pipe);
    // Opening the write end lets the waiting reader go on. It can tell that the notices are
    // complete only at the end of the file, which comes with close, so the text is expected after
    // that.
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    writer.write("restic — BSD 2-Clause\n");
    writer.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->property("text").toString() == QStringLiteral("restic — BSD 2-Clause\n"); }, 5000));
    EXPECT_TRUE(copy->isEnabled());
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("copyButton")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("restic — BSD 2-Clause\n"));
    // Deleted by hand while root and settings exist, because the window was given pointers to both
    // and they are destroyed when the test returns.
    delete window;
}

// The view model's openSettings chooses the page before the window opens.
TEST(SettingsWindowTest, OpeningOnAPageShowsThatPageWithItsButtonSelected)
{
    ViewHarness harness(AppLanguage::zhHans, AppAppearance::dark);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::zhHans, AppAppearance::dark);
    ASSERT_TRUE(shell.launch(false));
    shell.viewModel().navigation().openSettings(SettingsTab::about);
    // Read directly from the delegate and not through the openSettings helper, which would open
    // the window itself and so hide a navigation call that did not.
    QQuickWindow *window = shell.delegate().settingsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->title(), QStringLiteral("设置"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(window, QStringLiteral("versionBadge")) != nullptr; }, 2000));
    const QVariantList pages = shell.delegate().settingsContainer().windowState()->pages();
    // The pages come in the order general, cache, about, so index 2 is the page asked for.
    EXPECT_TRUE(pages.at(2).toMap().value(QStringLiteral("selected")).toBool());
    EXPECT_EQ(ViewHarness::findItem(window, QStringLiteral("pageTitle"))->property("text").toString(), QStringLiteral("关于"));
}

// A drag of the slider from 10 down to 1 and back trims the cache once, to 10 GB, at the release.
TEST(SettingsWindowTest, DraggingTheCacheSliderAppliesTheCapOnlyWhenReleased)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch(false));
    // Sets a known start of 10 and waits for the one trim it causes, so that the entries counted
    // later can be told apart from it.
    shell.viewModel().settings().updateCacheCapGB(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.coordinator().maintainedCacheCaps().size() == 1; }, 2000));
    shell.viewModel().navigation().selectSettingsTab(SettingsTab::cache);
    QQuickWindow *window = openSettings(shell);
    ASSERT_NE(window, nullptr);
    QQuickItem *slider = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (slider = ViewHarness::findItem(window, QStringLiteral("capSlider"))) != nullptr; }, 2000));
    QQuickItem *handle = slider->property("handle").value<QQuickItem *>();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(window)); // at rest where a person would drag

    // Where the slider's value would be `value`, on the handle's line.
    const auto pointAt = [&](double value) {
        // The slider runs from 1 to 20, so 19 steps span its length: 1 gives 0, 4 gives 3/19 or
        // about 0.158, 10 gives 9/19 or about 0.474, and 20 gives 1.
        const double position = (value - 1) / 19;
        // The handle's centre cannot reach the slider's ends; it stays half a handle away from the
        // padding on each side. With a width of 200, no padding and a handle of 20, left is 10 and
        // span is 180, so the value 10 lies at about 95.
        const double left = slider->property("leftPadding").toDouble() + handle->width() / 2;
        const double span = slider->width() - slider->property("leftPadding").toDouble()
                          - slider->property("rightPadding").toDouble() - handle->width();
        // Mouse events take window coordinates, so the point is mapped out of the slider's own.
        return slider->mapToScene(QPointF(left + position * span, handle->y() + handle->height() / 2)).toPoint();
    };
    QQuickItem *capText = ViewHarness::findItem(window, QStringLiteral("capText"));
    ASSERT_NE(capText, nullptr);
    // Pressed at the handle's centre, so the drag starts from the current value and not with a
    // jump.
    QTest::mousePress(window, Qt::LeftButton, {}, centreOf(handle));
    for (double value = 10; value >= 1; value -= 1)
        QTest::mouseMove(window, pointAt(value), 5);
    // The label follows the handle while the button is still down, although the cap is not applied
    // yet.
    EXPECT_EQ(capText->property("text").toString(), QStringLiteral("1 GB"));
    for (double value = 2; value <= 10; value += 1)
        QTest::mouseMove(window, pointAt(value), 5);
    QTest::mouseRelease(window, Qt::LeftButton, {}, pointAt(10));
    // Waits for the workers, so that a trim started by a value passed on the way would be in the
    // list by now.
    ASSERT_TRUE(drainWorkers(shell.viewModel()));
    // The list still has the single entry from updateCacheCapGB(10): neither the values passed on
    // the way nor the release back at 10 added another.
    EXPECT_EQ(shell.coordinator().maintainedCacheCaps(), QList<std::optional<qint64>>{10 * kGibibyte});
    EXPECT_EQ(capText->property("text").toString(), QStringLiteral("10 GB"));

    // A drag that ends elsewhere applies that cap once.
    QTest::mousePress(window, Qt::LeftButton, {}, centreOf(handle));
    // Passes 9, 8, 7, 6, 5 and 4. If moves applied the cap, the list would grow by more than the
    // one entry expected below.
    for (double value = 9; value >= 4; value -= 1)
        QTest::mouseMove(window, pointAt(value), 5);
    QTest::mouseRelease(window, Qt::LeftButton, {}, pointAt(4));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.coordinator().maintainedCacheCaps().size() == 2; }, 2000));
    // The new entry is the cap in bytes, 4 * 1,073,741,824 = 4,294,967,296, while the setting on
    // the next line keeps it in whole gigabytes.
    EXPECT_EQ(shell.coordinator().maintainedCacheCaps().constLast(), 4 * kGibibyte);
    EXPECT_EQ(shell.viewModel().settings().cacheCapGB(), 4);
}

} // namespace
} // namespace halvet::test
