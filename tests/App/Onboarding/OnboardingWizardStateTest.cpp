// The first-run wizard's way through its steps and its finish.
#include "Support/Views/OnboardingWizardFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "ViewModels/BackupRunsModel.h"

#include <QTest>
#include <functional>

namespace halvet {
namespace {

using P = StorageProviderPreset;
using test::waitUntil;

// What the coordinator's plan save does, for a handler that replaces it.
PersistedWorkspaceState storePlan(test::ScriptedCoordinator &coordinator, const BackupPlan &plan)
{
    // Works on a copy and sets it back as a whole; the changed workspace is also what the save
    // handler has to return.
    PersistedWorkspaceState workspace = coordinator.workspace();
    // Removing a plan with the same id first makes a second save replace it. The retry tests rely
    // on this when they expect one stored plan.
    workspace.plans.removeIf([&](const BackupPlan &stored) { return stored.id == plan.id; });
    workspace.plans.append(plan);
    coordinator.setWorkspace(workspace);
    return workspace;
}

QList<bool> reachablePills(const OnboardingWizardState &state)
{
    // One entry per pill in step order, so index 0 is step 1. A pill without the value would read
    // as not reachable.
    QList<bool> reachable;
    for (const QVariant &pill : state.pills())
        reachable.append(pill.toMap().value(QStringLiteral("reachable")).toBool());
    return reachable;
}

class OnboardingWizardStateTest : public test::OnboardingWizardFixture
{
};

// Checks the defaults first, then that step 1 leads on and that a change of language reaches an
// open wizard.
TEST_F(OnboardingWizardStateTest, AFreshWizardStartsAtDiskAccessWithAGeneratedKey)
{
    const auto wizard = open();
    EXPECT_EQ(wizard->step(), 1);
    EXPECT_FALSE(wizard->modeIsImport());
    EXPECT_EQ(wizard->location()->form()->draft().preset, P::cloudflareR2);
    EXPECT_TRUE(wizard->key()->useRandomKey());
    EXPECT_TRUE(wizard->key()->masterKey().startsWith(QStringLiteral("HALV-")));
    // The prefix and thirteen groups, joined by dashes, split into 14 parts.
    EXPECT_EQ(wizard->key()->masterKey().split(QLatin1Char('-')).size(), 14);
    EXPECT_FALSE(wizard->key()->confirmed());
    EXPECT_EQ(wizard->plan()->schedule(), PlanSchedule::daily22);
    EXPECT_TRUE(wizard->plan()->devExcludes());
    EXPECT_TRUE(wizard->plan()->cloudExcludes());
    EXPECT_FALSE(wizard->showsBackToMain());
    EXPECT_EQ(wizard->focusToken(), QStringLiteral("1-false-cloudflare_r2-ssh_key"));
    EXPECT_EQ(text(*wizard, "title"), QStringLiteral("Welcome to Halvet — Setup"));
    // A second wizard must generate a key of its own.
    EXPECT_NE(open()->key()->masterKey(), wizard->key()->masterKey());

    // Both buttons of step 1 lead on, whatever the file access.
    wizard->continueFromDiskAccess();
    EXPECT_EQ(wizard->step(), 2);
    // The token starts with the step, so moving from step 1 to 2 changes it while the rest stays
    // the same.
    EXPECT_EQ(wizard->focusToken(), QStringLiteral("2-false-cloudflare_r2-ssh_key"));

    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(text(*wizard, "finish"), QStringLiteral("完成配置并开始首次备份 →"));
    // The wizard's own texts change at once, but the form takes over the language a little later,
    // hence the wait.
    EXPECT_TRUE(waitUntil([&] { return wizard->location()->form()->language() == AppLanguage::zhHans; }));
}

TEST_F(OnboardingWizardStateTest, PillsReachAsFarAsTheFormAndTheKeyAllow)
{
    const auto wizard = open();
    // Steps 1 and 2 are open from the start. Step 3 needs a complete location, and step 4 a
    // confirmed key as well, as the next lines show one at a time.
    EXPECT_EQ(reachablePills(*wizard), (QList<bool>{true, true, false, false}));
    wizard->location()->pickPreset(QStringLiteral("local"));
    wizard->location()->form()->setLocalPath(QStringLiteral("/srv/backup"));
    EXPECT_EQ(reachablePills(*wizard), (QList<bool>{true, true, true, false}));
    wizard->key()->setConfirmed(true);
    EXPECT_EQ(reachablePills(*wizard), (QList<bool>{true, true, true, true}));

    // An unreachable pill changes nothing, not even the banner; a reachable one clears it.
    wizard->selectPill(4);
    EXPECT_EQ(wizard->step(), 4);
    // A relative path makes the location incomplete. Both later pills close, although the key is
    // still confirmed and the wizard is standing on step 4 itself.
    wizard->location()->form()->setLocalPath(QStringLiteral("relative/path"));
    EXPECT_EQ(reachablePills(*wizard), (QList<bool>{true, true, false, false}));
    // Raises the banner by hand, so the two presses below can show which of them clears it.
    viewModel->activity().showError(QStringLiteral("boom"), QStringLiteral("boom"));
    wizard->selectPill(3);
    EXPECT_EQ(wizard->step(), 4);
    EXPECT_TRUE(wizard->hasError());
    wizard->selectPill(2);
    EXPECT_EQ(wizard->step(), 2);
    EXPECT_FALSE(wizard->hasError());

    // The step-3 pill names the mode.
    EXPECT_EQ(wizard->pills().at(2).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("3. Encryption Key"));
    wizard->setModeIsImport(true);
    EXPECT_EQ(wizard->pills().at(2).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("3. Unlock Key"));
}

// A local folder inside what the first plan will back up ("~/Documents", the wizard's default
// source) is warned of at the location step, and follows the sources ticked later.
TEST_F(OnboardingWizardStateTest, ALocalFolderInsideTheFirstPlansSourcesIsWarnedOf)
{
    const auto wizard = open();
    wizard->location()->pickPreset(QStringLiteral("local"));
    ProviderFormFieldsViewState *form = wizard->location()->form();
    form->setLocalPath(QStringLiteral("~/Documents/Halvet"));
    EXPECT_EQ(form->localPathWarning(),
              QStringLiteral("This folder lies inside '~/Documents', which the first plan backs up: its backups leave the "
                             "repository's folder out."));
    form->setLocalPath(QStringLiteral("/media/ann/SSD/Halvet"));
    EXPECT_EQ(form->localPathWarning(), QString());
    // The source folder itself counts as inside, and a path written in full is matched with a
    // source written with a tilde.
    form->setLocalPath(QDir::homePath() + QStringLiteral("/Documents"));
    EXPECT_FALSE(form->localPathWarning().isEmpty());
    for (const QString &source : wizard->plan()->checkedSources())
        wizard->plan()->setSourceChecked(source, false);
    // Nothing is typed here: the form still holds the Documents folder, and the warning goes
    // because only Desktop is ticked now.
    wizard->plan()->setSourceChecked(QStringLiteral("~/Desktop"), true);
    EXPECT_EQ(form->localPathWarning(), QString());
}

// The first plan's "~/Documents" is a link to another folder: a repository folder typed through
// the folder it leads to, through a link to that link, or through a second name of its parent
// (a drive mounted twice) lies inside it all the same, and the run leaves it out; the step says
// so once the disk has told where the links lead.
TEST_F(OnboardingWizardStateTest, ALocalFolderReachedThroughLinksIsWarnedOf)
{
    // The temporary folder may itself be reached through a link; the canonical path leaves the
    // three links made below as the only ones.
    const QString root = QFileInfo(home.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/drive/Docs")));
    // Documents leads to drive/Docs, Hop leads to Documents, and media is a second name for drive.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/drive/Docs"), root + QStringLiteral("/Documents")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Documents"), root + QStringLiteral("/Hop")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/drive"), root + QStringLiteral("/media")));
    const auto wizard = open();
    // The linked folder has to be a ticked source; otherwise no path below could bring up the
    // warning.
    ASSERT_TRUE(wizard->plan()->checkedSources().contains(QStringLiteral("~/Documents")));
    wizard->location()->pickPreset(QStringLiteral("local"));
    ProviderFormFieldsViewState *form = wizard->location()->form();
    const QString inside = QStringLiteral("This folder lies inside '~/Documents', which the first plan backs up: its "
                                          "backups leave the repository's folder out.");
    // "/media/Docs" resolves to "/drive/Docs", the source itself, and is warned of.
    // "/media/Halvet" resolves to "/drive/Halvet", which lies beside the source. "/drive/Docs-2"
    // merely begins with the same letters, so the comparison has to go by whole path parts.
    const struct
    {
        QString typed;
        QString warning;
    } cases[] = {
        {root + QStringLiteral("/drive/Docs/Halvet"), inside},
        {QStringLiteral("~/Hop/Halvet"), inside},
        {root + QStringLiteral("/media/Docs"), inside},
        {root + QStringLiteral("/media/Halvet"), QString()},
        {root + QStringLiteral("/drive/Docs-2"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        form->setLocalPath(c.typed);
        EXPECT_TRUE(waitUntil([&] { return form->localPathWarning() == c.warning; })) << form->localPathWarning().toStdString();
    }
}

TEST_F(OnboardingWizardStateTest, BackToMainOnlyWithALocation)
{
    const auto wizard = open();
    EXPECT_FALSE(wizard->showsBackToMain());
    coordinator->setWorkspace(test::workspaceOf({test::localLocation(QStringLiteral("NAS"))}, {}, false));
    // The wizard is already open: the view model has to read the changed workspace again before
    // the way back can appear.
    test::reloadWorkspace(*viewModel);
    EXPECT_TRUE(wizard->showsBackToMain());
    wizard->backToMain();
    EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::main);
    // Leaving this way must not save the half-made plan.
    EXPECT_TRUE(coordinator->calls().isEmpty() || !coordinator->calls().contains(QStringLiteral("saveBackupPlan")));
}

// Tests the last step: what finish asks of the coordinator and in what order, what it stores, and
// how a second press after a failure picks up. They script a failure through the coordinator's
// handlers, press finish, and end the backup run they started before the next case begins.
class OnboardingFinishTest : public OnboardingWizardStateTest
{
protected:
    // A new coordinator and view model, as in a fresh start, for a case of a table.
    void startAfresh()
    {
        // The view model is built on the new coordinator, so it must be made second. Call this
        // before opening a wizard and before setting handlers, which would otherwise belong to the
        // old coordinator.
        coordinator = std::make_shared<test::ScriptedCoordinator>();
        viewModel = environment.makeViewModel(coordinator);
        viewModel->settings().setAppLanguage(AppLanguage::en);
        viewModel->navigation().showSurface(WorkspaceSurface::onboarding);
    }

    // A wizard on step 4 that lacks nothing but the press. The location and the key have to come
    // first, because selecting pill 4 does nothing while it is out of reach.
    std::unique_ptr<OnboardingWizardState> readyWizard()
    {
        auto wizard = open();
        completeLocationAndKey(*wizard);
        wizard->selectPill(4);
        return wizard;
    }

    // The coordinator's log cut down to the calls that matter for a finish, in their order. It
    // covers the coordinator's whole life, so a test that finishes more than once on one
    // coordinator has to take the end of the list.
    QStringList finishCalls() const
    {
        static const QStringList relevant{
            QStringLiteral("createStorageLocation"), QStringLiteral("importStorageLocation"),
            QStringLiteral("updateRepository"),      QStringLiteral("loadWorkspaceState"),
            QStringLiteral("saveBackupPlan"),        QStringLiteral("setOnboardingCompleted"),
            QStringLiteral("runBackup"),
        };
        QStringList calls;
        for (const QString &call : coordinator->calls()) {
            if (relevant.contains(call))
                calls.append(call);
        }
        return calls;
    }
};

TEST_F(OnboardingFinishTest, ANewRepositoryCallsInOrderAndStartsTheFirstBackup)
{
    // Both rounds use one coordinator. Its workspace is emptied for each round, but its logs of
    // calls and runs go on growing.
    for (const bool autoBackupOnMount : {false, true}) {
        SCOPED_TRACE(autoBackupOnMount);
        coordinator->setWorkspace({});
        const qsizetype before = coordinator->calls().size();
        const auto wizard = readyWizard();
        wizard->location()->form()->setAutoBackupOnMount(autoBackupOnMount);
        // A name of nothing but spaces counts as none, so the stored plan gets the default name
        // checked below.
        wizard->plan()->setPlanName(QStringLiteral("   "));
        wizard->plan()->setScheduleIndex(3);
        wizard->plan()->setDevExcludes(false);
        // Ticked in reverse order, to show that the stored sources are sorted: "/a", "/b", then
        // the two tilde paths.
        wizard->plan()->setSourceChecked(QStringLiteral("/b"), true);
        wizard->plan()->setSourceChecked(QStringLiteral("/a"), true);
        finish(*wizard);
        // Runs are counted over the coordinator's life: the first round starts run 0 and the
        // second run 1.
        const auto run = coordinator->waitForBackupRun(autoBackupOnMount ? 1 : 0);
        ASSERT_TRUE(run);

        // Switching on the backup at mount costs one more call, placed between the creation and
        // the reload; without it the location is not updated.
        QStringList expected{QStringLiteral("createStorageLocation")};
        if (autoBackupOnMount)
            expected.append(QStringLiteral("updateRepository"));
        expected += {QStringLiteral("loadWorkspaceState"), QStringLiteral("saveBackupPlan"),
                     QStringLiteral("setOnboardingCompleted"), QStringLiteral("runBackup")};
        // Takes as many calls from the end as are expected, five in the first round and six in the
        // second, so the first round's calls do not count in the second.
        EXPECT_EQ(finishCalls().mid(finishCalls().size() - expected.size()), expected);
        EXPECT_GT(coordinator->calls().size(), before);

        const PersistedWorkspaceState stored = coordinator->workspace();
        ASSERT_EQ(stored.repositories.size(), 1);
        ASSERT_EQ(stored.plans.size(), 1);
        EXPECT_TRUE(stored.onboardingCompleted);
        EXPECT_EQ(stored.repositories.first().autoBackupOnMount, autoBackupOnMount);
        const BackupPlan &plan = stored.plans.first();
        EXPECT_EQ(plan.name, QStringLiteral("Primary Computer Backup"));
        // The plan has to point to the location that this finish created, whose id did not exist
        // before.
        EXPECT_EQ(plan.destinationIDs, QList<QUuid>{stored.repositories.first().id});
        EXPECT_EQ(plan.sourcePaths, (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("~/Desktop"),
                                                 QStringLiteral("~/Documents")}));
        EXPECT_EQ(plan.schedule, PlanSchedule::hourly);
        EXPECT_FALSE(plan.useDeveloperExcludes);
        EXPECT_TRUE(plan.excludeCloudFiles);
        // From here on, values the test did not set: the defaults a first plan is stored with.
        EXPECT_EQ(plan.maxFileSizeGB, 5);
        EXPECT_EQ(plan.tags, QStringList{QStringLiteral("halvet")});
        EXPECT_EQ(plan.retentionPreset, RetentionPreset::keepAll);
        EXPECT_TRUE(plan.guards.preventSleepDuringBackup && plan.guards.pauseOnPersonalHotspot && plan.guards.pauseOnLowBattery20);

        // The view model must hold the same state as the coordinator, without the test asking for
        // a reload.
        EXPECT_EQ(viewModel->workspace().workspaceState(), stored);
        EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::plan(plan.id));
        EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::main);
        EXPECT_TRUE(std::any_of(viewModel->activity().activityLog().begin(), viewModel->activity().activityLog().end(), [](const ActivityLogEntry &entry) {
            return entry.message() == QStringLiteral("Initialized storage location 'Drive'.");
        }));
        EXPECT_EQ(run->planID(), plan.id);
        // Ends the scripted run, so the next round starts with no backup in progress.
        run->finish();
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
        // Back to the wizard's surface; otherwise the next round would find the main surface
        // already showing and its check would prove nothing.
        viewModel->navigation().showSurface(WorkspaceSurface::onboarding);
    }
}

TEST_F(OnboardingFinishTest, AnImportUsesTheImportOperationAndThePassphraseAsTyped)
{
    const auto wizard = readyWizard();
    wizard->setModeIsImport(true);
    // Spaces may be part of an existing repository's key, so they must reach the secrets
    // untrimmed.
    wizard->key()->setImportPassphrase(QStringLiteral(" spaced key "));
    wizard->key()->setConfirmed(true);
    wizard->plan()->setPlanName(QStringLiteral(" Mine "));
    finish(*wizard);
    ASSERT_TRUE(coordinator->waitForBackupRun(0));
    // This test finishes once, so the whole list can be compared. An import calls
    // importStorageLocation where a new repository calls createStorageLocation; the other calls
    // are the same.
    EXPECT_EQ(finishCalls(), (QStringList{QStringLiteral("importStorageLocation"), QStringLiteral("loadWorkspaceState"),
                                          QStringLiteral("saveBackupPlan"), QStringLiteral("setOnboardingCompleted"),
                                          QStringLiteral("runBackup")}));
    EXPECT_EQ(wizard->finishInputs().secrets.repositoryPassword, QStringLiteral(" spaced key "));
    // Spaces around a name are kept as well; only a name made of nothing else is replaced by the
    // default.
    EXPECT_EQ(coordinator->workspace().plans.first().name, QStringLiteral(" Mine "));
    EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::main);
}

// A double press starts one run: the flag is up before the first press returns.
TEST_F(OnboardingFinishTest, ADoublePressStartsOneRun)
{
    test::Gate creation;
    // Holds the creation until the gate opens, so the second press is sure to come while the first
    // run is still going.
    coordinator->onCreateStorageLocation = [&](const QString &, const RepositoryBackend &, const RepositorySecrets &) {
        creation.wait({});
    };
    const auto wizard = readyWizard();
    wizard->finish();
    EXPECT_TRUE(wizard->isFinishing());
    EXPECT_FALSE(wizard->finishEnabled());
    // Called directly, past the disabled button: finish itself has to turn the second call away.
    wizard->finish();
    creation.open();
    ASSERT_TRUE(waitUntil([&] { return !wizard->isFinishing(); }));
    EXPECT_EQ(coordinator->callCount(QStringLiteral("createStorageLocation")), 1);
    EXPECT_EQ(coordinator->workspace().plans.size(), 1);
}

// A retry after a failure resumes after the location already made, and replaces the plan
// already saved instead of adding another.
TEST_F(OnboardingFinishTest, ARetryAfterAFailureResumesWithoutMakingTheLocationAgain)
{
    // One row for each place where the finish can break off, with the number of creation calls to
    // expect after the retry. A failed creation has to be called again, which makes 2; in the
    // later cases the location already exists, so it stays at 1.
    const struct
    {
        const char *name;
        std::function<void(test::ScriptedCoordinator &, bool &fail)> arrange;
        int creations;
    } cases[] = {
        {"creation", [](test::ScriptedCoordinator &c, bool &fail) {
             c.onCreateStorageLocation = [&fail](const QString &, const RepositoryBackend &, const RepositorySecrets &) {
                 // exchange returns the old value and leaves false behind, so the first call
                 // throws and the retry goes through.
                 if (std::exchange(fail, false))
                     throw ResticEngineError::timedOut(30);
             };
         }, 2},
        {"plan save", [](test::ScriptedCoordinator &c, bool &fail) {
             // This handler takes the place of the coordinator's own save, so it has to store the
             // plan itself once it no longer throws.
             c.onSaveBackupPlan = [&c, &fail](const BackupPlan &plan) {
                 if (std::exchange(fail, false))
                     throw ResticEngineError::timedOut(30);
                 return storePlan(c, plan);
             };
         }, 1},
        {"onboarding flag", [](test::ScriptedCoordinator &c, bool &fail) {
             // Fails after the plan has been stored, so the retry saves a second time; the count
             // of one plan below shows that it replaced the first.
             c.onSetOnboardingCompleted = [&fail](bool) {
                 if (std::exchange(fail, false))
                     throw ResticEngineError::timedOut(30);
             };
         }, 1},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        startAfresh();
        // Lives in the loop and is captured by reference in the handlers, so each case has its own
        // single failure.
        bool fail = true;
        entry.arrange(*coordinator, fail);
        const auto wizard = readyWizard();
        finish(*wizard);
        EXPECT_EQ(viewModel->activity().activeErrorMessage(), ResticEngineError::timedOut(30).description());
        EXPECT_TRUE(wizard->hasError());
        // After a failure the wizard stays where it was, with the error showing and the button
        // ready for another press.
        EXPECT_EQ(wizard->step(), 4);
        EXPECT_TRUE(wizard->finishEnabled());
        EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::onboarding);

        // The same wizard is pressed again: what the first run has already made is remembered
        // there.
        finish(*wizard);
        EXPECT_FALSE(viewModel->activity().activeErrorMessage());
        // The coordinator is new in each case, so the count covers just the two presses of this
        // one.
        EXPECT_EQ(coordinator->callCount(QStringLiteral("createStorageLocation")), entry.creations);
        const PersistedWorkspaceState stored = coordinator->workspace();
        EXPECT_EQ(stored.repositories.size(), 1);
        EXPECT_EQ(stored.plans.size(), 1);
        EXPECT_TRUE(stored.onboardingCompleted);
        EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::main);
        // Run 0, because the failed press broke off before it came to the backup.
        const auto run = coordinator->waitForBackupRun(0);
        ASSERT_TRUE(run);
        run->finish();
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
    }
}

// As on the add-location sheet, a workspace that cannot be read again after the location was
// made only adds a warning: the location is stored, and the run goes on to the first backup.
TEST_F(OnboardingFinishTest, AReloadThatFailsAfterTheCreationOnlyWarns)
{
    bool fail = true;
    // Set after the view model was built, so the load that fails is the one that follows the
    // creation. Later loads return the real workspace.
    coordinator->onLoadWorkspaceState = [&] {
        if (std::exchange(fail, false))
            throw ResticEngineError::timedOut(30);
        return coordinator->workspace();
    };
    const auto wizard = readyWizard();
    finish(*wizard);
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    // Shows that the failing load really was called; without this the test could pass with nothing
    // having gone wrong.
    EXPECT_FALSE(fail);
    EXPECT_TRUE(std::any_of(viewModel->activity().activityLog().begin(), viewModel->activity().activityLog().end(), [](const ActivityLogEntry &entry) {
        // The warning begins with a fixed text and ends with the reason, so only its beginning is
        // compared.
        return entry.level() == ActivityLogEntry::Level::warning
            && entry.message().startsWith(QStringLiteral("Added storage location 'Drive', but the workspace could not be read again: "));
    }));
    EXPECT_EQ(coordinator->callCount(QStringLiteral("createStorageLocation")), 1);
    EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::main);
    const auto run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
}

// A location changed after a failed run is another location: it is made anew.
TEST_F(OnboardingFinishTest, AChangedLocationAfterAFailureIsMadeAnew)
{
    bool fail = true;
    // Failing at the plan save leaves a location already made, which the changed path must then
    // not reuse.
    coordinator->onSaveBackupPlan = [&](const BackupPlan &plan) {
        if (std::exchange(fail, false))
            throw ResticEngineError::timedOut(30);
        return storePlan(*coordinator, plan);
    };
    const auto wizard = readyWizard();
    finish(*wizard);
    wizard->location()->form()->setLocalPath(QStringLiteral("/srv/other"));
    finish(*wizard);
    // One creation for each path; the retry may not fall back on the location from the first
    // press.
    EXPECT_EQ(coordinator->callCount(QStringLiteral("createStorageLocation")), 2);
    const PersistedWorkspaceState stored = coordinator->workspace();
    ASSERT_EQ(stored.plans.size(), 1);
    // A single plan, pointing to the newest location and not to the one from the failed run.
    EXPECT_EQ(stored.plans.first().destinationIDs, QList<QUuid>{stored.repositories.last().id});
    const auto run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
}

// The name and the drive switch are no part of the address: a retry after they changed keeps the
// location made (or imported) before and writes them to it.
TEST_F(OnboardingFinishTest, ANewNameOrSwitchAfterAFailureIsWrittenToTheLocationMadeBefore)
{
    // Each row changes one thing between the two presses and gives the name and the switch that
    // must be stored afterwards. The value a row leaves alone keeps its first setting: "Drive" for
    // the name, off for the switch.
    const struct
    {
        const char *name;
        bool importing;
        std::function<void(OnboardingWizardState &)> edit;
        const char *storedName;
        bool autoBackupOnMount;
    } cases[] = {
        {"name", false, [](OnboardingWizardState &w) { w.location()->form()->setDisplayName(QStringLiteral("Renamed")); },
         "Renamed", false},
        {"switch", false, [](OnboardingWizardState &w) { w.location()->form()->setAutoBackupOnMount(true); }, "Drive", true},
        {"imported, name", true,
         [](OnboardingWizardState &w) { w.location()->form()->setDisplayName(QStringLiteral("Renamed")); }, "Renamed",
         false},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        startAfresh();
        bool fail = true;
        coordinator->onSaveBackupPlan = [&](const BackupPlan &plan) {
            if (std::exchange(fail, false))
                throw ResticEngineError::timedOut(30);
            return storePlan(*coordinator, plan);
        };
        const auto wizard = readyWizard();
        // An import needs a typed key and its confirmation; the generated key belongs to the other
        // mode.
        if (entry.importing) {
            wizard->setModeIsImport(true);
            wizard->key()->setImportPassphrase(QStringLiteral("existing key"));
            wizard->key()->setConfirmed(true);
        }
        finish(*wizard);
        // The first press has to fail, or the edit below would not be made between a failure and
        // its retry.
        ASSERT_TRUE(wizard->hasError());

        entry.edit(*wizard);
        finish(*wizard);
        EXPECT_FALSE(viewModel->activity().activeErrorMessage());
        // Counted over both presses: the location is made or imported once, depending on the mode,
        // and the retry adds no second call of either kind.
        EXPECT_EQ(coordinator->callCount(QStringLiteral("createStorageLocation")), entry.importing ? 0 : 1);
        EXPECT_EQ(coordinator->callCount(QStringLiteral("importStorageLocation")), entry.importing ? 1 : 0);
        const PersistedWorkspaceState stored = coordinator->workspace();
        ASSERT_EQ(stored.repositories.size(), 1);
        EXPECT_EQ(stored.repositories.first().name, QString::fromUtf8(entry.storedName));
        EXPECT_EQ(stored.repositories.first().autoBackupOnMount, entry.autoBackupOnMount);
        ASSERT_EQ(stored.plans.size(), 1);
        // The plan still points to the location from the first press, which was changed in place.
        EXPECT_EQ(stored.plans.first().destinationIDs, QList<QUuid>{stored.repositories.first().id});
        // The changed name or switch has to reach the view model too, not just the stored
        // workspace.
        EXPECT_EQ(viewModel->workspace().workspaceState().repositories, stored.repositories);
        const auto run = coordinator->waitForBackupRun(0);
        ASSERT_TRUE(run);
        run->finish();
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
    }
}

} // namespace
} // namespace halvet
