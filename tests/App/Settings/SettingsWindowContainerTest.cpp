/*
 * Checks the settings window's container joined to a real view model: its settings and status
 * reach the pages, and what is pressed on the pages reaches the view model, the coordinator or the
 * hooks. The fixture scripts the coordinator and keeps the tray icon setting and opened links in
 * its own members; one test runs the real coordinator and restic instead, and the last one runs
 * the build's install step. A press takes effect on the view model at once, but the pages follow
 * the view model's changes later, through the event loop. That is why the tests wait with
 * waitUntil before they read a page after such a change.
 */
#include "Views/Settings/SettingsWindowContainer.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/EventLoopProbe.h"
#include "Support/CoordinatorHarness.h"
#include "Support/ScriptedCoordinator.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include "Engine/ResticEngine.h"
#include "Views/Style/Theme.h"

#include "Views/Settings/ThirdPartyNotices.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdio>
#include <sys/stat.h>

namespace halvet {
namespace {

using test::waitUntil;

// 64 bits wide because the caps are multiplied out in bytes: 3 GB is already 3221225472, more than
// a 32-bit int holds.
constexpr qint64 kContainerGibibyte = qint64(1) << 30;

// The settings window's container over a real view model whose coordinator the test scripts.
class SettingsWindowContainerTest : public ::testing::Test
{
protected:
    // The coordinator gets its workspace before the view model is built, and the reload is
    // awaited, so a test starts with the location MySSD loaded. The language is pinned because the
    // tests compare texts.
    void SetUp() override
    {
        coordinator = std::make_shared<test::ScriptedCoordinator>();
        coordinator->setWorkspace(test::workspaceOf({test::localLocation(QStringLiteral("MySSD"), QStringLiteral("/media/ann/MySSD"))}, {}));
        viewModel = environment.makeViewModel(coordinator);
        viewModel->settings().setAppLanguage(AppLanguage::en);
        test::await(viewModel->workspace().reloadWorkspace());
    }

    // The hooks capture this fixture, so the container must not outlive it; the tests hold it in a
    // local variable.
    std::unique_ptr<SettingsWindowContainer> make(QStringList noticesPaths = {})
    {
        SettingsWindowContainer::Hooks hooks;
        hooks.showMenuBarIcon = [this] { return menuBarIconShown; };
        hooks.setShowMenuBarIcon = [this](bool shown) { menuBarIconShown = shown; };
        hooks.openURL = [this](const QUrl &url) { openedURLs << url; };
        // Without paths of its own a test gets one to a file that does not exist. The notices then
        // come from the built-in text and do not depend on what the machine has installed.
        hooks.noticesPaths = noticesPaths.isEmpty() ? QStringList{folder.filePath(QStringLiteral("missing.txt"))} : noticesPaths;
        return std::make_unique<SettingsWindowContainer>(
            test::partsOf<SettingsWindowContainer>(*viewModel), &updater, std::move(hooks));
    }

    // Members are destroyed from last to first, so the view model goes before the coordinator and
    // the environment it was made from.
    test::ViewModelEnvironment environment;
    std::shared_ptr<test::ScriptedCoordinator> coordinator;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
    SoftwareUpdater updater;
    QTemporaryDir folder;
    // The stored setting as the hooks see it. A test may also change it directly, as if it had
    // been changed outside the window.
    bool menuBarIconShown = true;
    QList<QUrl> openedURLs;
};

// The first values are there as soon as the container is built. After that several parts of the
// view model change in a row, and one wait covers them all.
TEST_F(SettingsWindowContainerTest, PagesShowTheViewModelsSettingsAndFollowItsChanges)
{
    auto container = make();
    EXPECT_EQ(container->windowState()->pageTitle(), QStringLiteral("General"));
    EXPECT_TRUE(container->generalState()->showsAutoUpdateRow());
    EXPECT_TRUE(container->aboutState()->showsCheckUpdates());
    // The folder restic really uses, not a fixed text.
    EXPECT_EQ(container->cacheState()->inputs().cacheFolder, coordinator->cacheDirectory());
    EXPECT_FALSE(container->cacheState()->cacheFolder().isEmpty());

    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    coordinator->setCacheSizeBytes(1'500'000);
    viewModel->settings().updateCacheCapGB(7);
    viewModel->navigation().selectSettingsTab(SettingsTab::cache);
    coordinator->onLoadEngineInfo = [](std::stop_token) {
        EngineBinaryInfo info;
        info.version = QStringLiteral("0.18.1");
        info.license = QStringLiteral("BSD-2-Clause");
        return info;
    };
    test::await(viewModel->systemStatus().loadEngineInfo());
    // The snapshot is copied and put back so that disk access is the only thing in it that
    // changes.
    SystemEnvironmentSnapshot snapshot = environment.systemGuard->currentSnapshot();
    snapshot.hasFullDiskAccess = true;
    environment.systemGuard->setSnapshot(snapshot);
    viewModel->systemStatus().refreshSystemSnapshot();
    // The pages read the view model once after its changes.
    ASSERT_TRUE(waitUntil([&] {
        // A setting, a size and the engine's details come from different parts of the view model,
        // so the condition asks for all three before the pages are checked one by one.
        return container->windowState()->pageTitle() == QStringLiteral("缓存")
            && container->cacheState()->inputs().cacheSizeBytes == viewModel->systemStatus().cacheSizeBytes()
            && container->aboutState()->resticLine() == QStringLiteral("restic v0.18.1 · BSD-2-Clause");
    }));
    EXPECT_EQ(container->windowState()->selectedPage(), QStringLiteral("cache"));
    EXPECT_EQ(container->generalState()->systemGroupTitle(), QStringLiteral("系统"));
    EXPECT_EQ(container->generalState()->fileAccessStatus(), QStringLiteral("✓ 已授权（可读取桌面、文档与全盘目录）"));
    EXPECT_EQ(container->cacheState()->capText(), QStringLiteral("7 GB"));
    EXPECT_EQ(container->cacheState()->inputs().cacheSizeBytes, 1'500'000);
    EXPECT_EQ(container->aboutState()->resticLine(), QStringLiteral("restic v0.18.1 · BSD-2-Clause"));
    EXPECT_EQ(container->textSheetState()->closeText(), QStringLiteral("关闭"));

    // A container without an updater offers no update controls.
    SettingsWindowContainer bare(test::partsOf<SettingsWindowContainer>(*viewModel), nullptr, {});
    // This container was also given empty hooks, so it has to be built without a hook to ask for
    // the tray icon setting.
    EXPECT_FALSE(bare.generalState()->showsAutoUpdateRow());
    EXPECT_FALSE(bare.aboutState()->showsCheckUpdates());
}

// The stored setting lives in a file: a change of the view model (a backup's progress, many
// times a second) does not read it again; a change of a setting does.
TEST_F(SettingsWindowContainerTest, TheStoredSettingIsReadOnlyWhenASettingChanges)
{
    int reads = 0;
    SettingsWindowContainer::Hooks hooks;
    hooks.showMenuBarIcon = [&] {
        ++reads;
        return menuBarIconShown;
    };
    SettingsWindowContainer container(test::partsOf<SettingsWindowContainer>(*viewModel), &updater, std::move(hooks));
    // The one read that fills the general page while the container is built.
    EXPECT_EQ(reads, 1);
    // Five progress events, from 0.1 to 0.5, stand for a running backup.
    for (int step = 1; step <= 5; ++step)
        viewModel->backups().handleBackupEvent(test::statusLine(step / 10.0), QUuid::createUuid());
    // The new cap gives the test something to wait for: once 9 GB shows, the container has
    // followed the view model, and the unchanged count proves it did so without asking the hook
    // again.
    viewModel->settings().updateCacheCapGB(9);
    ASSERT_TRUE(waitUntil([&] { return container.cacheState()->capText() == QStringLiteral("9 GB"); }));
    EXPECT_EQ(reads, 1);

    // The value changes without the view model knowing. It is picked up by refresh(), which asks
    // the hook a second time.
    menuBarIconShown = false;
    container.refresh();
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(container.generalState()->hideTrayIcon());
}

// The view model's values are checked right after each press, with no wait. Only what the pages
// show in answer, such as the title in the new language, has to be waited for.
TEST_F(SettingsWindowContainerTest, ControlsReachTheViewModelAndTheStoredMenuBarSetting)
{
    auto container = make();
    container->windowState()->selectPage(QStringLiteral("about"));
    EXPECT_EQ(viewModel->navigation().settingsTab(), SettingsTab::about);

    SettingsGeneralPageState &general = *container->generalState();
    general.chooseAppearance(2);
    EXPECT_EQ(viewModel->settings().appAppearance(), AppAppearance::dark);
    general.switchNotifyOnSuccess(true);
    general.switchNotifyOnFailure(false);
    EXPECT_TRUE(viewModel->settings().notifyOnSuccess());
    EXPECT_FALSE(viewModel->settings().notifyOnFailure());
    // The hook stores the new value and the page shows it at once, so no waitUntil stands between
    // the press and the check.
    general.switchHideTrayIcon(true);
    EXPECT_FALSE(menuBarIconShown);
    EXPECT_TRUE(general.hideTrayIcon());
    general.switchLaunchAtLogin(true);
    EXPECT_TRUE(viewModel->settings().launchAtLoginEnabled());
    // Both changes are accepted by the test environment, so no error may be left beside the
    // switch.
    general.switchLaunchAtLogin(false);
    EXPECT_FALSE(viewModel->settings().launchAtLoginEnabled());
    EXPECT_FALSE(general.showsLaunchAtLoginError());
    general.chooseLanguage(1);
    EXPECT_EQ(viewModel->settings().appLanguage(), AppLanguage::zhHans);
    ASSERT_TRUE(waitUntil([&] { return general.languageTitle() == QStringLiteral("界面语言"); }));

    general.openGuide();
    EXPECT_EQ(container->windowState()->sheet(), SettingsWindowState::Sheet::fdaGuide);
    ASSERT_NE(container->fdaGuide(), nullptr);
    // A QPointer turns null when its object is deleted, which is how the test sees that reopening
    // made a new guide. Comparing addresses would not do, since a new object can get the address
    // of the old one.
    QPointer<FullDiskAccessGuideViewState> guide = container->fdaGuide();
    guide->close();
    // The guide's own close has to reach the window: its sheet is gone although closeSheet was not
    // called.
    EXPECT_FALSE(container->windowState()->sheet());
    // Opened again, the guide starts afresh.
    general.openGuide();
    EXPECT_TRUE(guide.isNull());
    EXPECT_NE(container->fdaGuide(), nullptr);
    container->windowState()->closeSheet();

    container->aboutState()->openResticWebsite();
    EXPECT_EQ(openedURLs, QList<QUrl>{SettingsAboutPageState::resticWebsiteURL()});
    // Verify Binary compares with the checksum recorded at installation, so it needs one.
    coordinator->onLoadEngineInfo = [](std::stop_token) {
        EngineBinaryInfo info;
        info.sha256 = QString(64, QLatin1Char('a'));
        info.recordedSHA256 = info.sha256;
        return info;
    };
    test::await(viewModel->systemStatus().loadEngineInfo());
    ASSERT_TRUE(waitUntil([&] { return container->aboutState()->showsVerify(); }));
    // Counted after the load above has ended, so the one further call waited for below is the one
    // verifyBinary starts. Verifying is another run of loadEngineInfo.
    const int loads = int(coordinator->callCount(QStringLiteral("loadEngineInfo")));
    container->aboutState()->verifyBinary();
    EXPECT_TRUE(waitUntil([&] { return coordinator->callCount(QStringLiteral("loadEngineInfo")) == loads + 1; }));
    container->aboutState()->openSheet(QStringLiteral("diagnosticLogs"));
    ASSERT_NE(container->diagnosticLogs(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !container->diagnosticLogs()->isLoading(); }));
    // The log sheet exports with the filter of the moment, through the view model's save panel.
    ASSERT_TRUE(container->diagnosticLogs()->exportAvailable());
    QTemporaryDir exportFolder;
    const QString exported = exportFolder.filePath(QStringLiteral("halvet.log"));
    // The answer is set beforehand because exportReport asks the panel for a path, and nobody is
    // there to choose one.
    environment.filePanels->answerNext(exported);
    container->diagnosticLogs()->setErrorsOnly(true);
    container->diagnosticLogs()->exportReport();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(exported); }));
    // The file may exist before its contents are written, so it is opened and read again until the
    // filter line is in it.
    EXPECT_TRUE(waitUntil([&] {
        QFile file(exported);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("# Filter: warnings_and_errors_only");
    }));
}

// "Verify Binary" over the real coordinator and restic: the page states what the last reading
// found, a failed one as failed, never the details an earlier reading found.
TEST(SettingsAboutVerificationTest, TheAboutPageShowsWhatTheLastVerificationFound)
{
    if (!QFileInfo(test::TestPaths::resticExecutable()).isExecutable())
        HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A copy of restic in a temporary folder, so that the test can replace the program and put a
    // checksum beside it without touching the installed one.
    const QString restic = folder.filePath(QStringLiteral("restic"));
    QFile installed(test::TestPaths::resticExecutable());
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    const QByteArray program = installed.readAll();
    // A new file takes the executable's place in one rename, as an update does (the file that
    // ran may still be held open by the system for a moment).
    const auto install = [&](const QByteArray &bytes) {
        // Staged in the same folder, and so on the same file system, which rename needs to swap
        // the file in one step.
        const QString staged = restic + QStringLiteral(".new");
        QFile file(staged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        // Closing writes out the buffered bytes and gives up the writing handle; Linux refuses to
        // run a program that is still open for writing.
        file.close();
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // The C function is used because it replaces an existing file, whereas QFile::rename fails
        // when the target exists.
        ASSERT_EQ(::rename(QFile::encodeName(staged).constData(), QFile::encodeName(restic).constData()), 0);
    };
    install(program);
    // Computed from the bytes just installed, so the record fits whichever restic the machine has.
    const QByteArray checksum = QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex();
    {
        // The record lies beside the executable, named after it with .sha256 added, and holds the
        // checksum, two spaces and the file name, as sha256sum prints them.
        QFile record(restic + QStringLiteral(".sha256"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(checksum + "  restic\n");
    }

    test::CoordinatorHarness harness(std::make_shared<ResticEngine>(restic));
    test::ViewModelEnvironment environment;
    // The deleter does nothing because the harness keeps the coordinator; the shared pointer only
    // lends it to the view model. The harness is declared first and so is destroyed after the view
    // model.
    const auto viewModel = environment.makeViewModel(
        std::shared_ptr<CoordinatorService>(&harness.coordinator(), [](CoordinatorService *) {}));
    viewModel->settings().setAppLanguage(AppLanguage::en);
    SoftwareUpdater updater;
    SettingsWindowContainer::Hooks hooks;
    hooks.showMenuBarIcon = [] { return true; };
    hooks.setShowMenuBarIcon = [](bool) {};
    hooks.openURL = [](const QUrl &) {};
    hooks.noticesPaths = {folder.filePath(QStringLiteral("missing.txt"))};
    SettingsWindowContainer container(test::partsOf<SettingsWindowContainer>(*viewModel), &updater, std::move(hooks));
    SettingsAboutPageState &about = *container.aboutState();
    const QString matches = QStringLiteral("✓ Matches the checksum recorded at installation");
    // Real restic processes run here, so the waits on them get up to a minute.
    constexpr std::chrono::seconds kLimit(60);

    test::await(viewModel->systemStatus().loadEngineInfo(), kLimit);
    ASSERT_TRUE(waitUntil([&] { return about.checksumLine() == matches; })) << about.checksumLine().toStdString();
    EXPECT_EQ(about.sha256Line(), QStringLiteral("SHA-256: ") + QString::fromLatin1(checksum));
    // Ties the test to a restic of the 0.18 series; another series on the machine fails here.
    EXPECT_TRUE(about.resticLine().startsWith(QStringLiteral("restic v0.18"))) << about.resticLine().toStdString();
    ASSERT_TRUE(about.showsVerify());

    // The executable no longer runs: the page says the verification failed, and shows neither
    // the checksum nor the version it found before.
    install("not a program\n");
    about.verifyBinary();
    ASSERT_TRUE(waitUntil([&] { return about.checksumLine().startsWith(QStringLiteral("✗ Verification failed: ")); },
                          kLimit))
        << about.checksumLine().toStdString();
    // The line carries the view model's own error text, not merely a general sentence.
    EXPECT_TRUE(about.checksumLine().contains(*viewModel->systemStatus().engineLoadError()));
    EXPECT_EQ(about.checksumColor(), Theme::shared()->red());
    // After a failure the checksum line stays, in red, while the SHA-256 line goes and the restic
    // line shrinks to the bare name, without version or licence.
    EXPECT_TRUE(about.showsChecksumLine());
    EXPECT_FALSE(about.showsSha256Line());
    EXPECT_EQ(about.resticLine(), QStringLiteral("restic"));
    EXPECT_TRUE(about.hasBinaryInfo());

    // Tried again once it is the installed program again: it matches.
    install(program);
    // A failed reading must leave Verify on offer, or the page would give no way to try again.
    ASSERT_TRUE(about.showsVerify());
    about.verifyBinary();
    ASSERT_TRUE(waitUntil([&] { return about.checksumLine() == matches; }, kLimit)) << about.checksumLine().toStdString();
    EXPECT_EQ(about.checksumColor(), Theme::shared()->green());
    EXPECT_TRUE(about.showsSha256Line());
    viewModel->prepareForTermination();
}

// The pause card reads the view model's clock: its 24-hour pause shows as paused, and the second
// press resumes.
TEST_F(SettingsWindowContainerTest, PauseButtonPausesForADayAndResumes)
{
    auto container = make();
    SettingsWindowState &window = *container->windowState();
    EXPECT_FALSE(window.isPaused());
    window.togglePause();
    ASSERT_TRUE(viewModel->scheduler().schedulerPausedUntil().has_value());
    // Both times come from the environment's clock, so they can be compared exactly: 24 * 3600 is
    // 86400 seconds after now.
    EXPECT_EQ(*viewModel->scheduler().schedulerPausedUntil(), environment.clock->now().addSecs(24 * 3600));
    ASSERT_TRUE(waitUntil([&] { return window.isPaused(); }));
    EXPECT_EQ(window.pauseText(), QStringLiteral("Paused"));
    // The window plans a refresh for the moment the pause ends, when no press or changed setting
    // would prompt one.
    EXPECT_EQ(window.pendingRefreshAt(), viewModel->scheduler().schedulerPausedUntil());
    window.togglePause();
    EXPECT_FALSE(viewModel->scheduler().schedulerPausedUntil().has_value());
    ASSERT_TRUE(waitUntil([&] { return !window.isPaused(); }));
    EXPECT_EQ(window.pauseText(), QStringLiteral("Running"));
}

// Dragging 10 → 1 → 10 trims nothing on the way; the release applies the cap once.
TEST_F(SettingsWindowContainerTest, TheCapIsAppliedOnceWhenTheSliderIsReleased)
{
    // Setting the cap before the container exists leaves one known entry in the list, so whatever
    // is added later is the slider's doing.
    viewModel->settings().updateCacheCapGB(10);
    ASSERT_TRUE(waitUntil([&] { return coordinator->maintainedCacheCaps().size() == 1; }));
    auto container = make();
    SettingsCachePageState &cache = *container->cacheState();
    for (double value : {9.0, 5.0, 2.0, 1.0, 3.0, 8.0, 10.0})
        cache.sliderMoved(value);
    // Released at 10, the cap already in force, so this drag adds no entry.
    cache.sliderReleased(10.0);
    for (double value : {6.0, 3.0})
        cache.sliderMoved(value);
    // The 6 was only passed on the way. The release at 3 differs from 10 and is the one change
    // that reaches the coordinator.
    cache.sliderReleased(3.0);
    ASSERT_TRUE(waitUntil([&] { return coordinator->maintainedCacheCaps().size() == 2; }));
    // Two entries could be seen while a further call was still on its way. Draining the workers
    // first makes the comparison of the whole list final.
    ASSERT_TRUE(test::drainWorkers(*viewModel));
    EXPECT_EQ(coordinator->maintainedCacheCaps(), (QList<std::optional<qint64>>{10 * kContainerGibibyte, 3 * kContainerGibibyte}));
    EXPECT_EQ(viewModel->settings().cacheCapGB(), 3);
    EXPECT_EQ(cache.capText(), QStringLiteral("3 GB"));
}

// The GUI thread waits on no disk: the purge runs on a worker, and the notices are read on one,
// even when reading them blocks (a pipe that nobody writes yet).
TEST_F(SettingsWindowContainerTest, PurgeAndNoticesRunOffTheGuiThread)
{
    // Holds the purge on its worker until the test opens the gate, and tells through hasWaiter
    // that the purge has begun.
    test::Gate purge;
    coordinator->onPurgeCache = [&] { purge.wait({}); };
    // Opens the gate even when a failed ASSERT leaves the test early; a worker left waiting could
    // keep the test from ending. Opening it a second time has to be harmless, since the test also
    // opens it itself.
    const auto openGate = qScopeGuard([&] { purge.open(); });
    const QString pipe = folder.filePath(QStringLiteral("notices.fifo"));
    // Opening a pipe for reading blocks until somebody opens it for writing, so the notices stay
    // unread for as long as the test wants. 0600 lets only the owner read and write it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto container = make({pipe});

    container->cacheState()->clean();
    // clean() has returned while the purge still stands at the gate. Had it run on the GUI thread,
    // the test would not have got this far.
    EXPECT_TRUE(waitUntil([&] { return purge.hasWaiter(); }));
    purge.open();
    EXPECT_TRUE(waitUntil([&] {
        const auto &log = viewModel->activity().activityLog();
        return !log.isEmpty() && log.constFirst().message() == QStringLiteral("Purged local metadata cache.");
    }));

    container->aboutState()->openSheet(QStringLiteral("openSourceLicense"));
    EXPECT_EQ(container->textSheetState()->kind(), SettingsTextSheetState::Kind::openSourceLicense);
    // Not a matter of timing: nobody has opened the pipe for writing, so the reader cannot have
    // finished.
    EXPECT_FALSE(container->noticesLoaded());
    // Until the notices are read the sheet says so, and Copy has nothing to copy.
    EXPECT_EQ(container->textSheetState()->text(), QStringLiteral("Loading licenses and notices…"));
    EXPECT_FALSE(container->textSheetState()->canCopy());
    // Opening the writing end is what lets the blocked reader go on.
    QFile writer(pipe);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    writer.write("Halvet uses restic — BSD 2-Clause\n");
    // Closing gives the reader its end of file; before that it would go on waiting for more text.
    writer.close();
    ASSERT_TRUE(waitUntil([&] { return container->noticesLoaded(); }));
    EXPECT_EQ(container->textSheetState()->text(), QStringLiteral("Halvet uses restic — BSD 2-Clause\n"));
}

TEST_F(SettingsWindowContainerTest, SheetsShowTheAuditOfTheWorkspaceAndTheNoticesAndCopyThem)
{
    auto container = make();
    container->aboutState()->openSheet(QStringLiteral("configAudit"));
    // One sheet object serves the audit and later the notices, so this reference stays in use
    // after the sheet is closed and another is opened.
    SettingsTextSheetState &sheet = *container->textSheetState();
    EXPECT_EQ(sheet.text(), viewModel->sanitizedWorkspaceAuditJSON());
    // The audit's JSON writes each slash as \/, so the path is looked for in that form; the C++
    // literal doubles the backslash.
    EXPECT_TRUE(sheet.text().contains(QStringLiteral("\\/media\\/ann\\/MySSD")));
    sheet.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), viewModel->sanitizedWorkspaceAuditJSON());
    // While open, the audit follows the workspace as the view model reloads it.
    coordinator->setWorkspace(test::workspaceOf({}, {}));
    test::await(viewModel->workspace().reloadWorkspace());
    // The new workspace has no locations, so the name MySSD leaving the text shows that the open
    // sheet was filled again.
    EXPECT_TRUE(waitUntil([&] { return !sheet.text().contains(QStringLiteral("MySSD")); }));
    EXPECT_EQ(sheet.text(), viewModel->sanitizedWorkspaceAuditJSON());
    sheet.close();
    EXPECT_FALSE(container->windowState()->sheet());

    // No notices file: restic's own notice, shown and copied.
    container->aboutState()->openSheet(QStringLiteral("openSourceLicense"));
    // Loading also counts as finished when no file could be read and the built-in notice was taken
    // instead.
    ASSERT_TRUE(waitUntil([&] { return container->noticesLoaded(); }));
    EXPECT_EQ(sheet.text(), ThirdPartyNotices::builtInNotice());
    sheet.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ThirdPartyNotices::builtInNotice());
}

// The notices file the build installs lies where the installed application looks for it.
TEST(ThirdPartyNoticesInstallTest, TheInstalledApplicationFindsItsNotices)
{
    QTemporaryDir prefix;
    QProcess install;
    // Runs the build's real install rules, limited to the notices component and with a temporary
    // folder as prefix. It needs cmake on the path and a configured build folder.
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), test::TestPaths::buildDirectory(),
                                            QStringLiteral("--prefix"), prefix.path(), QStringLiteral("--component"),
                                            QStringLiteral("notices")});
    // Also false when cmake could not be started, so the exit code is looked at only after a run
    // that ended within 60 seconds.
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString installed = prefix.filePath(QStringLiteral("share/halvet/THIRD_PARTY_NOTICES.txt"));
    ASSERT_TRUE(QFile::exists(installed));
    // The executable's folder, where the installed application runs from.
    const QString binDir = prefix.filePath(QStringLiteral("bin"));
    // Only the notices were installed, so this folder has to be made. A path that goes through it,
    // such as bin/../share, resolves only if bin exists.
    ASSERT_TRUE(QDir().mkpath(binDir));
    // What the installed executable reads: its own share folder, first among the candidates.
    QStringList candidates = ThirdPartyNotices::candidatePaths(binDir);
    ASSERT_FALSE(candidates.isEmpty());
    // Canonical paths, because the same file can be reached through dots or symbolic links. They
    // are empty for a file that does not exist, so the check above that the installed file is
    // there keeps two empty strings from passing as equal.
    EXPECT_EQ(QFileInfo(candidates.constFirst()).canonicalFilePath(), QFileInfo(installed).canonicalFilePath());
    QFile source(test::TestPaths::sourceFile(QStringLiteral("packaging/THIRD_PARTY_NOTICES.txt")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Compared with the source file, so the text has to come through both the installation and the
    // reading unchanged.
    EXPECT_EQ(ThirdPartyNotices::text(candidates), QString::fromUtf8(source.readAll()));
}

} // namespace
} // namespace halvet
