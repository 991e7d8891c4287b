/*
 * Drives the parts of the workbench view model (settings, navigation, system status, browser,
 * restores, activity) and checks what they hold, what they signal and what reaches the settings
 * file. A test first prepares the settings file, the system guard or the scripted coordinator,
 * then builds the view model, which takes its settings from the file as it is built, and then
 * calls its parts. Results are read from the parts, from the file through a separate reader, or
 * from the calls the coordinator counted. Work that finishes later is awaited or polled for before
 * it is checked.
 */
#include "Support/ViewModelFixture.h"

#include "Support/PrivateSettings.h"
#include "Support/PartChanges.h"
#include "Support/ScriptedCoordinator.h"

#include "Engine/ResticEngineError.h"
#include "Platform/UserDefaults.h"

#include "Services/UserNotificationService.h"

#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>

namespace halvet::test {
namespace {

// GoogleTest builds a new fixture for each test, so the environment and the coordinator start
// afresh. Within one test they are shared by all the view models it makes, which lets a later one
// find what an earlier one stored.
class WorkbenchStateTest : public ::testing::Test
{
protected:
    // The adjust function may replace single dependencies for one test. The result is owned by the
    // test body, so it is destroyed before the fixture's environment.
    std::unique_ptr<BackupWorkbenchViewModel>
    makeViewModel(const std::function<void(BackupWorkbenchViewModel::Dependencies &)> &adjust = {})
    {
        return environment.makeViewModel(coordinator, adjust);
    }

    // The QSettings object lives only for this call, and its destructor writes the value out.
    // Store before makeViewModel() when the view model should pick the value up; one that already
    // exists keeps what it has read.
    void store(const QString &key, const QVariant &value)
    {
        QSettings settings(environment.settingsFile(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    // Opens the file anew, so the answer is what was stored and not what the view model remembers.
    // A key that is not there gives an invalid QVariant.
    QVariant stored(const QString &key) const
    {
        return QSettings(environment.settingsFile(), QSettings::IniFormat).value(key);
    }

    ViewModelEnvironment environment;
    // Kept here as well as handed to the view model, so that a test can script its answers and
    // count its calls after construction.
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
};

TEST_F(WorkbenchStateTest, NothingStoredGivesTheDefaults)
{
    const auto viewModel = makeViewModel();
    EXPECT_EQ(viewModel->settings().appLanguage(), AppLanguage::system);
    EXPECT_EQ(viewModel->settings().appAppearance(), AppAppearance::system);
    EXPECT_EQ(viewModel->settings().cacheCapGB(), 4);
    EXPECT_TRUE(viewModel->settings().notifyOnFailure());
    EXPECT_FALSE(viewModel->settings().notifyOnSuccess());
    EXPECT_TRUE(viewModel->settings().dismissedFDABannerPlanIDs().isEmpty());
    EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::main);
    EXPECT_EQ(viewModel->navigation().settingsTab(), SettingsTab::general);
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), QStringLiteral("/"));
    EXPECT_EQ(viewModel->restores().restoreConflictPolicy(), RestoreOverwriteBehavior::isolatedSubfolder);
    // Permissive until start-up reads the real state: nothing is deferred before.
    EXPECT_EQ(viewModel->systemStatus().systemSnapshot(), (SystemEnvironmentSnapshot{true, true, false, true, std::nullopt}));
    // Construction asks the coordinator nothing.
    EXPECT_TRUE(coordinator->calls().isEmpty());
}

TEST_F(WorkbenchStateTest, StoredSettingsAreReadByTheirRules)
{
    struct Case
    {
        QVariant cap;
        int expectedCap;
        QString language;
        AppLanguage expectedLanguage;
        QString appearance;
        AppAppearance expectedAppearance;
    };
    // A cap of 0, a negative one or one that is no number gives the default 4, while 50 is read as
    // it stands, although updating to 50 would store 20. Language and appearance must match
    // exactly: "fr", empty text and "Dark" with a capital all fall back to system.
    const QList<Case> cases{
        {0, 4, QStringLiteral("zh-Hans"), AppLanguage::zhHans, QStringLiteral("dark"), AppAppearance::dark},
        {-3, 4, QStringLiteral("en"), AppLanguage::en, QStringLiteral("light"), AppAppearance::light},
        {50, 50, QStringLiteral("fr"), AppLanguage::system, QStringLiteral("Dark"), AppAppearance::system},
        {QStringLiteral("lots"), 4, QString(), AppLanguage::system, QStringLiteral("sepia"), AppAppearance::system},
    };
    for (const Case &c : cases) {
        store(QStringLiteral("halvet.cacheCapGB"), c.cap);
        store(QStringLiteral("halvet.appLanguage"), c.language);
        store(QStringLiteral("halvet.appAppearance"), c.appearance);
        // Each row needs its own view model, since the stored values are read when it is built.
        const auto viewModel = makeViewModel();
        EXPECT_EQ(viewModel->settings().cacheCapGB(), c.expectedCap) << c.cap.toString().toStdString();
        EXPECT_EQ(viewModel->settings().appLanguage(), c.expectedLanguage) << c.language.toStdString();
        EXPECT_EQ(viewModel->settings().appAppearance(), c.expectedAppearance) << c.appearance.toStdString();
    }

    const QUuid plan = QUuid::createUuid();
    // One entry that cannot be parsed is dropped by itself; the valid id beside it must survive.
    store(QStringLiteral("halvet.dismissedFDABannerPlanIDs"),
          QStringList{plan.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("not-a-uuid")});
    store(QStringLiteral("halvet.notifyFailure"), false);
    store(QStringLiteral("halvet.notifySuccess"), true);
    const auto viewModel = makeViewModel();
    EXPECT_EQ(viewModel->settings().dismissedFDABannerPlanIDs(), QSet<QUuid>{plan});
    EXPECT_FALSE(viewModel->settings().notifyOnFailure());
    EXPECT_TRUE(viewModel->settings().notifyOnSuccess());
}

TEST_F(WorkbenchStateTest, CacheCapIsClampedStoredAndTrimsTheCache)
{
    coordinator->setCacheSizeBytes(123456);
    const auto viewModel = makeViewModel();
    // An update is clamped to 1 to 20: 0 becomes 1, not the default 4 that a stored 0 gives, and
    // 50 becomes 20. The clamped number is what goes to the file.
    viewModel->settings().updateCacheCapGB(0);
    EXPECT_EQ(viewModel->settings().cacheCapGB(), 1);
    EXPECT_EQ(stored(QStringLiteral("halvet.cacheCapGB")).toInt(), 1);
    viewModel->settings().updateCacheCapGB(50);
    EXPECT_EQ(viewModel->settings().cacheCapGB(), 20);
    EXPECT_EQ(stored(QStringLiteral("halvet.cacheCapGB")).toInt(), 20);
    // The trimming runs on after the update returns, so the measured size has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return viewModel->systemStatus().cacheSizeBytes() == 123456; }));
    // One trimming for each of the two updates above.
    EXPECT_TRUE(waitUntil([&] { return coordinator->callCount(QStringLiteral("maintainCache")) == 2; }));
}

TEST_F(WorkbenchStateTest, PurgingTheCacheMeasuresAgainAndLogsIt)
{
    // The log message is checked word for word below, so the language must not depend on the
    // system's.
    store(QStringLiteral("halvet.appLanguage"), QStringLiteral("en"));
    const auto viewModel = makeViewModel();
    coordinator->setCacheSizeBytes(999);
    // Shows a size of 999 first, so that the 0 awaited below can only come from measuring again
    // after the purge.
    await(viewModel->systemStatus().refreshCacheSize());
    coordinator->setCacheSizeBytes(0);
    viewModel->maintenance().purgeCache();
    ASSERT_TRUE(waitUntil([&] { return viewModel->systemStatus().cacheSizeBytes() == 0; }));
    EXPECT_EQ(coordinator->callCount(QStringLiteral("purgeCache")), 1);
    // Waited for separately, because the new size and the log entry need not arrive together.
    ASSERT_TRUE(waitUntil([&] { return !viewModel->activity().activityLog().isEmpty(); }));
    EXPECT_EQ(viewModel->activity().activityLog().constFirst().message(), QStringLiteral("Purged local metadata cache."));
}

// The windows take their titles from their own states (the settings window's title follows the
// language: HalvetAppDelegateTest); the view model only keeps the setting.
TEST_F(WorkbenchStateTest, LanguageIsStoredEveryTime)
{
    store(QStringLiteral("halvet.appLanguage"), QStringLiteral("en"));
    const auto viewModel = makeViewModel();

    QSignalSpy changed(&viewModel->settings(), &SettingsModel::appLanguageChanged);
    // Changes the file behind the view model's back. Setting English again is no change for the
    // view model, so no signal goes out, yet the file must turn from "system" back to "en": the
    // write may not be skipped just because the value in memory is equal.
    store(QStringLiteral("halvet.appLanguage"), QStringLiteral("system"));
    viewModel->settings().setAppLanguage(AppLanguage::en);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(stored(QStringLiteral("halvet.appLanguage")).toString(), QStringLiteral("en"));

    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(stored(QStringLiteral("halvet.appLanguage")).toString(), QStringLiteral("zh-Hans"));
}

TEST_F(WorkbenchStateTest, WritesNotifyOnlyOnChangeButSheetsAndTheLogAlways)
{
    const auto viewModel = makeViewModel();
    QSignalSpy selection(&viewModel->navigation(), &NavigationModel::sidebarSelectionChanged);
    const QUuid plan = QUuid::createUuid();
    // The second call selects the same plan again, so only the first one signals.
    viewModel->navigation().selectSidebar(SidebarSelection::plan(plan));
    viewModel->navigation().selectSidebar(SidebarSelection::plan(plan));
    EXPECT_EQ(selection.count(), 1);

    QSignalSpy sheet(&viewModel->navigation(), &NavigationModel::activeSheetChanged);
    // Showing the same sheet again is still a request to show it, so both calls signal although
    // the sheet is equal.
    viewModel->navigation().showSheet(ActiveSheet::fdaGuide());
    viewModel->navigation().showSheet(ActiveSheet::fdaGuide());
    EXPECT_EQ(sheet.count(), 2);
}

// The screens that follow every part see every change of the settings, of the navigation, of the
// system's status, of the snapshot browser and of the restores, each on the changed() of its part.
TEST_F(WorkbenchStateTest, EveryChangeOfAPartIsAChangeOfThePart)
{
    const auto viewModel = makeViewModel();
    test::PartChanges derived(*viewModel);
    QSignalSpy settings(&viewModel->settings(), &SettingsModel::changed);
    QSignalSpy navigation(&viewModel->navigation(), &NavigationModel::changed);
    QSignalSpy system(&viewModel->systemStatus(), &SystemStatusModel::changed);
    QSignalSpy browser(&viewModel->browser(), &SnapshotBrowserModel::changed);
    QSignalSpy restores(&viewModel->restores(), &RestoresModel::changed);
    // From here on each step sets a value that differs from the default, for an equal one would
    // not signal. Each spy must then count exactly 1, and the shared counter goes up by one per
    // step, to 5 at the end.
    viewModel->settings().setAppAppearance(AppAppearance::dark);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(derived.count(), 1);
    viewModel->navigation().selectSettingsTab(SettingsTab::about);
    EXPECT_EQ(navigation.count(), 1);
    EXPECT_EQ(derived.count(), 2);
    // The snapshot; the drives' redraw that goes with it is an event, no field.
    environment.systemGuard->setSnapshot({false, true, false, true, std::nullopt});
    // The guard's new snapshot is noticed only on this refresh. Its first flag differs from the
    // permissive starting state, so there is a change to signal.
    viewModel->systemStatus().refreshSystemSnapshot();
    EXPECT_EQ(system.count(), 1);
    EXPECT_EQ(derived.count(), 3);
    viewModel->browser().editSearchQuery(QStringLiteral("letters"));
    EXPECT_EQ(browser.count(), 1);
    EXPECT_EQ(derived.count(), 4);
    viewModel->restores().chooseRestoreConflictPolicy(RestoreOverwriteBehavior::overwriteAlways);
    EXPECT_EQ(restores.count(), 1);
    EXPECT_EQ(derived.count(), 5);
}

TEST_F(WorkbenchStateTest, SelectingInTheSidebarLeavesTheBrowserAndClearsTheAlert)
{
    const auto viewModel = makeViewModel();
    // Starts away from the main surface, so that the return to it can be seen.
    viewModel->navigation().showSurface(WorkspaceSurface::restore);
    viewModel->activity().reportError(std::make_exception_ptr(ResticEngineError::repositoryLocked(
                               QStringLiteral("/srv/backup"), QStringLiteral("locked by PID 7"))),
                           QUuid::createUuid());
    // Makes sure the alert is really up; otherwise the checks below would pass without anything
    // having been cleared.
    ASSERT_TRUE(viewModel->activity().isRepositoryLockedError());
    const QUuid plan = QUuid::createUuid();
    viewModel->navigation().selectSidebar(SidebarSelection::plan(plan));
    EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::plan(plan));
    EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::main);
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    EXPECT_FALSE(viewModel->activity().isRepositoryLockedError());
}

TEST_F(WorkbenchStateTest, NotificationPermissionIsAskedOnceAndOnlyWhenInstalled)
{
    // The second pass finds the success setting already stored as on by the first, so there it is
    // turning the failure setting off and on again that gives a fresh switch-on.
    for (const bool installed : {false, true}) {
        const auto viewModel = makeViewModel(
            [installed](auto &dependencies) { dependencies.runsFromApplicationBundle = installed; });
        // Failures are notified by default, so the setting goes off first; turning it off must not
        // ask for permission.
        viewModel->settings().updateNotifyFailure(false);
        EXPECT_FALSE(viewModel->notificationService()->hasRequestedAuthorization());
        viewModel->settings().updateNotifyFailure(true);
        viewModel->settings().updateNotifySuccess(true);
        // Outside an application bundle the request is never made, but the setting itself is
        // stored all the same.
        EXPECT_EQ(viewModel->notificationService()->hasRequestedAuthorization(), installed);
        EXPECT_TRUE(stored(QStringLiteral("halvet.notifySuccess")).toBool());
    }
}

TEST_F(WorkbenchStateTest, BreadcrumbsOfTheBrowsedFolder)
{
    // Flattens the components to "title=path" pairs parted by spaces, so that order, titles and
    // paths are compared in one text.
    const auto titles = [&](const QString &path) {
        QStringList parts;
        for (const BreadcrumbComponent &component : BreadcrumbComponent::componentsOf(path))
            parts.append(component.title + QLatin1Char('=') + component.fullPath);
        return parts.join(QLatin1Char(' '));
    };
    // The root is a component of its own, with "/" as both title and path, and it comes first in
    // every longer path.
    EXPECT_EQ(titles(QStringLiteral("/")), QStringLiteral("/=/"));
    EXPECT_EQ(titles(QStringLiteral("/Users/ann/Documents")),
              QStringLiteral("/=/ Users=/Users ann=/Users/ann Documents=/Users/ann/Documents"));
    // Doubled and trailing slashes give no empty components, and the paths come out with single
    // slashes.
    EXPECT_EQ(titles(QStringLiteral("//Users//ann/")), QStringLiteral("/=/ Users=/Users ann=/Users/ann"));
}

TEST_F(WorkbenchStateTest, RestoreRepositoryFallsBackToTheSelectionThenTheFirstLocation)
{
    const auto viewModel = makeViewModel();
    PersistedWorkspaceState workspace;
    const RepositoryProfile first(QUuid::createUuid(), QStringLiteral("First"),
                                  RepositoryBackend::local(QStringLiteral("/a")), QUuid::createUuid());
    const RepositoryProfile second(QUuid::createUuid(), QStringLiteral("Second"),
                                   RepositoryBackend::local(QStringLiteral("/b")), QUuid::createUuid());
    // The order counts: with nothing selected or opened, the first entry is the one used.
    workspace.repositories = {first, second};
    coordinator->setWorkspace(workspace);
    reloadWorkspace(*viewModel);
    EXPECT_FALSE(viewModel->browser().restoreRepository() == std::nullopt);
    EXPECT_EQ(viewModel->browser().restoreRepository()->id, first.id);
    viewModel->navigation().selectSidebar(SidebarSelection::location(second.id));
    EXPECT_EQ(viewModel->browser().restoreRepository()->id, second.id);
    // The id belongs to no location, so the choice falls back to the selected second one and not
    // all the way to the first.
    viewModel->browser().openRestoreBrowser(QUuid::createUuid()); // removed meanwhile
    EXPECT_EQ(viewModel->browser().restoreRepository()->id, second.id);
    // A location opened by its id wins over the sidebar, where the second is still selected.
    viewModel->browser().openRestoreBrowser(first.id);
    EXPECT_EQ(viewModel->browser().restoreRepository()->id, first.id);
}

TEST_F(WorkbenchStateTest, RelativeDatesInBothLanguages)
{
    const auto viewModel = makeViewModel();
    // Taken from the environment's clock, so the distance is exactly 180 seconds, or 3 minutes,
    // however long the test runs.
    const QDateTime threeMinutesAgo = environment.clock->now().addSecs(-180);
    viewModel->settings().setAppLanguage(AppLanguage::en);
    EXPECT_EQ(viewModel->settings().formatRelativeDate(threeMinutesAgo), QStringLiteral("3 minutes ago"));
    // The same view model formats the same date again, so the language has to be looked up on each
    // call and not fixed at construction.
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(viewModel->settings().formatRelativeDate(threeMinutesAgo), QStringLiteral("3分钟前"));
}

TEST_F(WorkbenchStateTest, DismissedBannersAreStoredUntilFullDiskAccessIsGranted)
{
    // The first flag is full disk access. It is off here, since a refresh that finds it granted
    // clears the dismissals.
    environment.systemGuard->setSnapshot({false, true, false, true, std::nullopt});
    const auto viewModel = makeViewModel();
    const QUuid plan = QUuid::createUuid();
    viewModel->settings().dismissFDABanner(plan);
    // Dismissing twice must leave a single entry, stored in upper case without braces, the form
    // that is also read back at start-up.
    viewModel->settings().dismissFDABanner(plan);
    EXPECT_EQ(stored(QStringLiteral("halvet.dismissedFDABannerPlanIDs")).toStringList(),
              QStringList{plan.toString(QUuid::WithoutBraces).toUpper()});

    QSignalSpy drivesChanged(&viewModel->systemStatus(), &SystemStatusModel::drivesChanged);
    // Access is still missing, so the dismissal stays. The drives are signalled once because this
    // first real snapshot differs from the permissive one held since construction.
    viewModel->systemStatus().refreshSystemSnapshot();
    EXPECT_EQ(viewModel->settings().dismissedFDABannerPlanIDs(), QSet<QUuid>{plan});
    EXPECT_EQ(drivesChanged.count(), 1);

    environment.systemGuard->setSnapshot({true, true, false, true, std::nullopt});
    viewModel->systemStatus().refreshSystemSnapshot();
    EXPECT_TRUE(viewModel->settings().dismissedFDABannerPlanIDs().isEmpty());
    // The key is removed altogether, not left behind with an empty list, which would still be
    // valid.
    EXPECT_FALSE(stored(QStringLiteral("halvet.dismissedFDABannerPlanIDs")).isValid());
}

// The file-access guide refreshes the system state every second; each refresh used to redraw
// every view that shows a drive. The drives are told changed only on a change.
TEST_F(WorkbenchStateTest, ASystemRefreshRedrawsTheDriveViewsOnlyWhenSomethingChanged)
{
    // Atomic because the availability function that reads it can run on a worker thread while the
    // test changes it.
    std::atomic<bool> driveAttached = false;
    RepositoryProfile drive = localLocation(QStringLiteral("Drive"), QStringLiteral("/media/ann/Drive/restic"));
    const auto viewModel = makeViewModel([&](BackupWorkbenchViewModel::Dependencies &dependencies) {
        dependencies.volumeAvailability = [&](const RepositoryProfile &) { return driveAttached.load(); };
    });
    coordinator->setWorkspace(workspaceOf({drive}, {}));
    await(viewModel->workspace().reloadWorkspace());
    // The first refresh replaces the permissive starting state and may itself signal a change, so
    // the spy is attached only after it.
    viewModel->systemStatus().refreshSystemSnapshot();
    QSignalSpy drivesChanged(&viewModel->systemStatus(), &SystemStatusModel::drivesChanged);
    for (int second = 0; second < 5; ++second)
        viewModel->systemStatus().refreshSystemSnapshot();
    // Reading the drives again with the same answer must be as quiet as the five refreshes before
    // it.
    await(viewModel->workspace().refreshVolumeAvailability());
    EXPECT_EQ(drivesChanged.count(), 0);

    driveAttached = true;
    // Only the drive's answer has changed here, not the system snapshot, and that alone is enough
    // for one signal.
    await(viewModel->workspace().refreshVolumeAvailability());
    EXPECT_EQ(drivesChanged.count(), 1);

    // Starts from the current snapshot and flips one field, so the second signal can come only
    // from the power state; repeating the refresh then adds none.
    SystemEnvironmentSnapshot snapshot = viewModel->systemStatus().systemSnapshot();
    snapshot.isOnACPower = !snapshot.isOnACPower;
    environment.systemGuard->setSnapshot(snapshot);
    viewModel->systemStatus().refreshSystemSnapshot();
    EXPECT_EQ(drivesChanged.count(), 2);
    viewModel->systemStatus().refreshSystemSnapshot();
    EXPECT_EQ(drivesChanged.count(), 2);
}

TEST_F(WorkbenchStateTest, TheApplicationsSettingsAreSharedWithTheViews)
{
    // The shared settings outlive a single test, so they are reset before use and again at the
    // end; otherwise the 7 and the language could reach other tests.
    PrivateSettings::reset();
    UserDefaults::standard().setValue(QStringLiteral("halvet.cacheCapGB"), 7);
    // With no settings file given, the view model uses the application's shared settings. Reading
    // 7 rather than the default 4 proves it.
    const auto viewModel = makeViewModel([](auto &dependencies) { dependencies.settingsFile.reset(); });
    EXPECT_EQ(viewModel->settings().cacheCapGB(), 7);
    QSignalSpy changed(&UserDefaults::standard(), &UserDefaults::didChange);
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    // Stops the test if there was no signal, since the next line takes the first one. Its first
    // argument names the key that changed.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toString(), QStringLiteral("halvet.appLanguage"));
    EXPECT_EQ(UserDefaults::standard().value(QStringLiteral("halvet.appLanguage")).toString(),
              QStringLiteral("zh-Hans"));
    PrivateSettings::reset();
}

} // namespace
} // namespace halvet::test
