// A first start of the real application window with an empty configuration: the wizard is
// clicked through to a local-folder location with a generated key and a first plan over a
// prepared folder; the first backup runs with restic, and one file restored from its snapshot
// has the original bytes.
#include "App/HalvetAppDelegate.h"
#include "Views/Shell/ContentViewState.h"

#include "Support/ViewModelFixture.h"

#include "Support/CoordinatorHarness.h"
#include "Support/EngineTimeBound.h"
#include "Support/MissingTestTool.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TestPaths.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ViewHarness.h"

#include "Engine/ResticEngine.h"
#include "ViewModels/WorkbenchSettingKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace halvet {
namespace {

using test::ViewHarness;
using test::waitUntil;

using test::kResticLimit;

// Waits until the item shows (a step's controls come with the step) and lies where a person
// would see it.
QQuickItem *shownItem(QQuickWindow *window, const char *objectName)
{
    return ViewHarness::waitForItem(window, QString::fromUtf8(objectName));
}

bool clickVisible(QQuickWindow *window, const char *objectName)
{
    QQuickItem *item = shownItem(window, objectName);
    if (!item || !item->isEnabled())
        return false;
    return ViewHarness::click(window, QString::fromUtf8(objectName));
}

void type(QQuickWindow *window, const char *objectName, const QString &text)
{
    QQuickItem *field = shownItem(window, objectName);
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, field->mapToScene({20, field->height() / 2}).toPoint());
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The real application's first start over the real coordinator and restic, with an empty
// workspace file and private settings (English, light), up to the wizard's first step.
struct FirstStart
{
    void launch()
    {
        {
            QSettings settings(environment.settingsFile(), QSettings::IniFormat);
            settings.setValue(WorkbenchSettingKeys::appLanguage(), rawValue(AppLanguage::en));
            settings.setValue(WorkbenchSettingKeys::appAppearance(), rawValue(AppAppearance::light));
        }
        HalvetAppDelegate::Options options;
        options.coordinator = std::shared_ptr<CoordinatorService>(&harness.coordinator(), [](CoordinatorService *) {});
        options.makeViewModel = [this](std::shared_ptr<CoordinatorService> coordinator) {
            return environment.makeViewModel(std::move(coordinator));
        };
        delegate = std::make_unique<HalvetAppDelegate>(std::move(options));
        delegate->applicationDidFinishLaunching();

        // The empty workspace opens the wizard.
        ASSERT_TRUE(waitUntil([&] {
            return delegate->viewModel().navigation().surface() == WorkspaceSurface::onboarding && delegate->mainWindow();
        }));
        main = delegate->mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        // Room for the longest step without scrolling.
        main->resize(1100, 1500);
        ASSERT_TRUE(waitUntil([&] { return ViewHarness::findItem(main, QStringLiteral("nextToLocationButton")); }));
        wizard = delegate->contentState().onboarding();
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->step(), 1);
    }

    // Ends the run: no secret left on disk, no QML warning.
    void finish()
    {
        delegate->viewModel().prepareForTermination();
        EXPECT_TRUE(runtime.secretFolders().isEmpty());
        const QStringList warnings = views.takeWarnings();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }

    test::PrivateRuntimeFolder runtime;
    test::CoordinatorHarness harness{std::make_shared<ResticEngine>(test::TestPaths::resticExecutable()),
                                     test::CoordinatorHarness::Workspace::jsonFile};
    test::ViewModelEnvironment environment;
    ViewHarness views{AppLanguage::en, AppAppearance::light};
    std::unique_ptr<HalvetAppDelegate> delegate;
    QQuickWindow *main = nullptr;
    OnboardingWizardState *wizard = nullptr;
};

TEST(OnboardingEndToEndTest, FromAnEmptyHomeToARestoredFile)
{
    if (!QFileInfo(test::TestPaths::resticExecutable()).isExecutable())
        HALVET_SKIP_WITHOUT_TOOL("restic is not installed");

    // An empty home with one prepared folder to back up.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    test::ScopedEnvironment homeVariable("HOME", home.path());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents/letters")));
    QByteArray original("Dear restic,\n");
    for (int i = 0; i < 2000; ++i)
        original.append(char(i * 7 % 256));
    {
        QFile file(home.filePath(QStringLiteral("Documents/letters/one.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }

    // A plan without a location, which another writer of the workspace file removes while the
    // wizard is open: what the view model kept of it must go when the location is added.
    FirstStart app;
    BackupPlan removedElsewhere(QUuid::createUuid(), QStringLiteral("Old"), QUuid());
    removedElsewhere.guards.pauseOnLowBattery20 = true;
    app.harness.coordinator().saveBackupPlan(removedElsewhere);
    ASSERT_NO_FATAL_FAILURE(app.launch());
    test::CoordinatorHarness &harness = app.harness;
    test::ViewModelEnvironment &environment = app.environment;
    BackupWorkbenchViewModel &viewModel = app.delegate->viewModel();
    QQuickWindow *main = app.main;
    OnboardingWizardState *wizard = app.wizard;
    SystemEnvironmentSnapshot lowBattery;
    lowBattery.isOnACPower = false;
    lowBattery.batteryPercentage = 10;
    environment.systemGuard->setSnapshot(lowBattery);
    EXPECT_FALSE(viewModel.backups().startBackup(removedElsewhere.id, false));
    EXPECT_TRUE(viewModel.scheduler().runtimeDeferralByPlanID().contains(removedElsewhere.id));
    environment.systemGuard->setSnapshot({});
    harness.coordinator().deleteBackupPlan(removedElsewhere.id);

    // Step 1 → 2: a local folder.
    ASSERT_TRUE(clickVisible(main, "nextToLocationButton"));
    ASSERT_EQ(wizard->step(), 2);
    ASSERT_TRUE(clickVisible(main, "tile-local"));
    EXPECT_EQ(wizard->location()->form()->draft().preset, StorageProviderPreset::local);
    const QString repository = harness.makeFolder(QStringLiteral("drive"));
    type(main, "displayNameField", QStringLiteral("Drive"));
    type(main, "localPathField", repository);
    EXPECT_EQ(wizard->location()->form()->draft().localPath, repository);
    ASSERT_TRUE(clickVisible(main, "testButton"));
    ASSERT_TRUE(waitUntil([&] { return !wizard->location()->isTesting(); }, kResticLimit));
    EXPECT_EQ(wizard->location()->verificationText(), QStringLiteral("✓ Reachable & ready to initialize"));

    // Step 3: the generated key, confirmed.
    ASSERT_TRUE(clickVisible(main, "nextToKeyButton"));
    ASSERT_EQ(wizard->step(), 3);
    QQuickItem *nextToPlan = shownItem(main, "nextToPlanButton");
    ASSERT_NE(nextToPlan, nullptr);
    EXPECT_FALSE(nextToPlan->isEnabled());
    const QString key = wizard->key()->masterKey();
    ASSERT_TRUE(clickVisible(main, "keyConfirmedBox"));
    EXPECT_TRUE(wizard->key()->confirmed());

    // Step 4: the prepared folder is ticked; Finish.
    ASSERT_TRUE(clickVisible(main, "nextToPlanButton"));
    ASSERT_EQ(wizard->step(), 4);
    EXPECT_EQ(wizard->plan()->sourceList(), QStringList{QStringLiteral("~/Documents")});
    type(main, "planNameField", QStringLiteral("Letters"));
    ASSERT_TRUE(clickVisible(main, "finishButton"));
    EXPECT_TRUE(wizard->isFinishing() || viewModel.navigation().surface() == WorkspaceSurface::main);

    // The workspace shows the new plan while its first backup runs to its end.
    ASSERT_TRUE(waitUntil([&] { return viewModel.navigation().surface() == WorkspaceSurface::main; }, kResticLimit));
    EXPECT_FALSE(viewModel.scheduler().runtimeDeferralByPlanID().contains(removedElsewhere.id));
    const PersistedWorkspaceState stored = harness.workspace();
    ASSERT_EQ(stored.repositories.size(), 1);
    ASSERT_EQ(stored.plans.size(), 1);
    EXPECT_TRUE(stored.onboardingCompleted);
    const RepositoryProfile location = stored.repositories.first();
    EXPECT_EQ(location.name, QStringLiteral("Drive"));
    EXPECT_EQ(harness.credentials().loadSecrets(location.credentialID).repositoryPassword, key);
    EXPECT_EQ(stored.plans.first().name, QStringLiteral("Letters"));
    EXPECT_EQ(stored.plans.first().sourcePaths, QStringList{QStringLiteral("~/Documents")});
    EXPECT_EQ(viewModel.navigation().sidebarSelection(), SidebarSelection::plan(stored.plans.first().id));
    ASSERT_TRUE(waitUntil([&] { return harness.workspace().plans.first().lastRunAt.has_value(); }, kResticLimit));
    ASSERT_TRUE(waitUntil([&] { return !viewModel.backups().isBackingUp(); }, kResticLimit));
    EXPECT_FALSE(viewModel.activity().activeErrorMessage()) << viewModel.activity().activeErrorMessage().value_or(QString()).toStdString();

    // The restore browser lists the snapshot; one file comes back with its bytes.
    viewModel.browser().openRestoreBrowser(location.id);
    EXPECT_EQ(viewModel.navigation().surface(), WorkspaceSurface::restore);
    ASSERT_TRUE(waitUntil([&] { return !viewModel.browser().snapshots().isEmpty(); }, kResticLimit));
    const ResticSnapshot snapshot = viewModel.browser().snapshots().first();
    EXPECT_EQ(snapshot.paths, QStringList{home.filePath(QStringLiteral("Documents"))});
    test::await(viewModel.browser().loadDirectory(snapshot.id, home.filePath(QStringLiteral("Documents/letters"))), kResticLimit);
    const QList<ResticNode> nodes = viewModel.browser().directoryNodes();
    const auto file = std::find_if(nodes.begin(), nodes.end(), [](const ResticNode &node) {
        return node.name == QLatin1String("one.bin");
    });
    ASSERT_NE(file, nodes.end());
    const QString restored = harness.makeFolder(QStringLiteral("restored")) + QStringLiteral("/one.bin");
    environment.filePanels->answerNext(restored);
    viewModel.restores().restoreSingleFileWithPanel(*file, snapshot.id);
    ASSERT_TRUE(waitUntil([&] { return !viewModel.restores().isRestoring() && QFileInfo::exists(restored); }, kResticLimit));
    QFile back(restored);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), original);

    app.finish();
}

// The wizard's import: an existing repository with a snapshot is found, unlocked with its
// password and added; its snapshots, the one made before and the wizard's first backup, are
// listed afterwards.
TEST(OnboardingEndToEndTest, AnExistingRepositoryIsImportedAndItsSnapshotsListed)
{
    const test::ResticRepositoryTemplate *repositories = test::ResticRepositoryTemplate::shared();
    if (!repositories)
        HALVET_SKIP_WITHOUT_TOOL(test::ResticRepositoryTemplate::unavailableReason().toStdString());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    test::ScopedEnvironment homeVariable("HOME", home.path());
    test::ResticTestRepository::writeFile(home.filePath(QStringLiteral("Documents/notes.txt")), "kept before\n");
    const test::ResticRepositoryTemplate::Copy existing = repositories->makeCopy();
    const QString earlier = test::ResticTestRepository(existing.repositoryPath(), existing.password(),
                                                       existing.cacheDirectory())
                                .backup({home.filePath(QStringLiteral("Documents"))});
    ASSERT_FALSE(earlier.isEmpty());

    FirstStart app;
    ASSERT_NO_FATAL_FAILURE(app.launch());
    BackupWorkbenchViewModel &viewModel = app.delegate->viewModel();
    QQuickWindow *main = app.main;
    OnboardingWizardState *wizard = app.wizard;

    // Step 2 in import mode: the local folder holds an encrypted repository.
    ASSERT_TRUE(clickVisible(main, "nextToLocationButton"));
    ASSERT_EQ(wizard->step(), 2);
    QQuickItem *importSegment = test::findItem(ViewHarness::findItem(main, QStringLiteral("modePicker")),
                                               QStringLiteral("segment1"));
    ASSERT_NE(importSegment, nullptr);
    QTest::mouseClick(main, Qt::LeftButton, {},
                      importSegment->mapToScene({importSegment->width() / 2, importSegment->height() / 2}).toPoint());
    ASSERT_TRUE(wizard->modeIsImport());
    ASSERT_TRUE(clickVisible(main, "tile-local"));
    QTest::qWait(20);
    type(main, "displayNameField", QStringLiteral("Archive"));
    type(main, "localPathField", existing.repositoryPath());
    ASSERT_TRUE(clickVisible(main, "testButton"));
    ASSERT_TRUE(waitUntil([&] { return !wizard->location()->isTesting(); }, kResticLimit));
    EXPECT_EQ(wizard->location()->verificationText(), QStringLiteral("✓ Encrypted repo detected (enter key next)"));

    // Step 3: the repository's password, as typed.
    ASSERT_TRUE(clickVisible(main, "nextToKeyButton"));
    ASSERT_EQ(wizard->step(), 3);
    QTest::qWait(20);
    type(main, "importPassphraseField", existing.password());
    EXPECT_EQ(wizard->key()->importPassphrase(), existing.password());
    if (!ViewHarness::findItem(main, QStringLiteral("nextToPlanButton"))->isEnabled()) {
        ASSERT_TRUE(clickVisible(main, "keyConfirmedBox"));
    }

    // Step 4: Finish imports the location and starts the plan's first backup.
    ASSERT_TRUE(clickVisible(main, "nextToPlanButton"));
    ASSERT_EQ(wizard->step(), 4);
    QTest::qWait(20);
    type(main, "planNameField", QStringLiteral("Notes"));
    ASSERT_TRUE(clickVisible(main, "finishButton"));
    ASSERT_TRUE(waitUntil([&] { return viewModel.navigation().surface() == WorkspaceSurface::main; }, kResticLimit));
    const PersistedWorkspaceState stored = app.harness.workspace();
    ASSERT_EQ(stored.repositories.size(), 1);
    const RepositoryProfile location = stored.repositories.first();
    EXPECT_EQ(location.name, QStringLiteral("Archive"));
    EXPECT_EQ(app.harness.credentials().loadSecrets(location.credentialID).repositoryPassword, existing.password());
    ASSERT_TRUE(waitUntil([&] { return app.harness.workspace().plans.value(0).lastRunAt.has_value(); }, kResticLimit));
    ASSERT_TRUE(waitUntil([&] { return !viewModel.backups().isBackingUp(); }, kResticLimit));
    EXPECT_FALSE(viewModel.activity().activeErrorMessage()) << viewModel.activity().activeErrorMessage().value_or(QString()).toStdString();

    // The repository's snapshots: the earlier one and the first backup's.
    viewModel.browser().openRestoreBrowser(location.id);
    ASSERT_TRUE(waitUntil([&] { return viewModel.browser().snapshots().size() == 2; }, kResticLimit));
    const QList<ResticSnapshot> snapshots = viewModel.browser().snapshots();
    EXPECT_TRUE(std::any_of(snapshots.begin(), snapshots.end(),
                            [&](const ResticSnapshot &snapshot) { return snapshot.id == earlier; }))
        << earlier.toStdString();
    app.finish();
}

// A workspace file that is not valid JSON is no first run: the real application opens its main
// window (not the wizard) with the welcome pane naming the file and what to do, in either
// language, and offering no setup; the file stays as it is, and adding a location fails before
// restic makes a repository that the workspace could not record.
TEST(OnboardingEndToEndTest, ADamagedWorkspaceFileOpensTheMainWindowAndWritesNoRepository)
{
    if (!QFileInfo(test::TestPaths::resticExecutable()).isExecutable())
        HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
    test::PrivateRuntimeFolder runtime;
    test::CoordinatorHarness harness{std::make_shared<ResticEngine>(test::TestPaths::resticExecutable()),
                                     test::CoordinatorHarness::Workspace::jsonFile};
    test::ViewModelEnvironment environment;
    ViewHarness views{AppLanguage::en, AppAppearance::light};
    const QByteArray damaged = "{\"repositories\": [";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(harness.workspaceFile()).absolutePath()));
    {
        QFile file(harness.workspaceFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    {
        QSettings settings(environment.settingsFile(), QSettings::IniFormat);
        settings.setValue(WorkbenchSettingKeys::appLanguage(), rawValue(AppLanguage::en));
        settings.setValue(WorkbenchSettingKeys::appAppearance(), rawValue(AppAppearance::light));
    }
    HalvetAppDelegate::Options options;
    options.coordinator = std::shared_ptr<CoordinatorService>(&harness.coordinator(), [](CoordinatorService *) {});
    options.makeViewModel = [&environment](std::shared_ptr<CoordinatorService> coordinator) {
        return environment.makeViewModel(std::move(coordinator));
    };
    auto delegate = std::make_unique<HalvetAppDelegate>(std::move(options));
    delegate->applicationDidFinishLaunching();
    BackupWorkbenchViewModel &viewModel = delegate->viewModel();
    ASSERT_TRUE(waitUntil([&] { return viewModel.hasChosenStartingSurface() && delegate->mainWindow(); }));
    EXPECT_EQ(viewModel.navigation().surface(), WorkspaceSurface::main);
    QQuickWindow *main = delegate->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));

    QQuickItem *description = shownItem(main, "welcomeDescription");
    ASSERT_NE(description, nullptr);
    // The path is drawn whole: the word joiners after its slashes are not read.
    const QString said = description->property("text").toString().remove(QChar(0x2060));
    EXPECT_TRUE(said.startsWith(QStringLiteral("Halvet cannot read its workspace file %1. The file is left as it is; "
                                               "until it can be read, no plan runs and no storage location can be "
                                               "added. Repair the file, or move it elsewhere to start afresh, then "
                                               "restart Halvet.\n\nThe workspace file %1 is not valid JSON: ")
                                    .arg(harness.workspaceFile())))
        << said.toStdString();
    const QQuickItem *wizardButton = ViewHarness::findItem(main, QStringLiteral("openSetupWizard"));
    EXPECT_TRUE(!wizardButton || !wizardButton->isVisible());
    EXPECT_EQ(delegate->contentState().welcomeTitle(), QStringLiteral("The Workspace File Cannot Be Read"));
    viewModel.settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(delegate->contentState().welcomeTitle(), QStringLiteral("无法读取工作区文件"));
    EXPECT_TRUE(delegate->contentState().welcomeDescription().startsWith(
        QStringLiteral("Halvet 无法读取其工作区文件 %1。该文件保持原样未被改动；").arg(harness.workspaceFile())));
    viewModel.settings().setAppLanguage(AppLanguage::en);

    // The sidebar's "+ New" and "+ Add" are disabled with the reason, and a click on them opens
    // no sheet.
    for (const char *section : {"sidebarPlans", "sidebarLocations"}) {
        SCOPED_TRACE(section);
        QQuickItem *action = test::findItem(shownItem(main, section), QStringLiteral("sectionAction"));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isVisible());
        EXPECT_FALSE(action->isEnabled());
        QTest::mouseClick(main, Qt::LeftButton, {}, test::centreOf(action));
        QCoreApplication::processEvents();
        EXPECT_FALSE(viewModel.navigation().activeSheet());
    }
    EXPECT_EQ(delegate->contentState().sidebar()->addBlockedReason(),
              QStringLiteral("The workspace file cannot be read: until it can, no plan or storage location can be added."));

    // Adding a location anyway (through the view model) makes no repository.
    const QString folder = harness.makeFolder(QStringLiteral("drive"));
    const std::optional<RepositoryProfile> added = test::await(
        viewModel.locations().createStorageLocation(QStringLiteral("Drive"), RepositoryBackend::local(folder),
                                                    RepositorySecrets{QStringLiteral("damaged workspace key"), {}, {}, {}, {}},
                                                    false, false),
        kResticLimit);
    EXPECT_FALSE(added);
    EXPECT_TRUE(QDir(folder).isEmpty());
    QFile file(harness.workspaceFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);

    viewModel.prepareForTermination();
    const QStringList warnings = views.takeWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace halvet
