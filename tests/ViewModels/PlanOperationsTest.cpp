#include "Support/ViewModelFixture.h"

#include "Support/CoordinatorHarness.h"
#include "Support/ScriptedCoordinator.h"
#include "Support/TestPaths.h"

#include "Engine/ResticEngine.h"
#include "Engine/ResticEngineError.h"

#include <gtest/gtest.h>

namespace halvet::test {
namespace {

class PlanOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewModel->settings().setAppLanguage(AppLanguage::en);
        work.tags = {QStringLiteral("halvet"), QStringLiteral("work")};
        work.lastRunAt = QDateTime(QDate(2026, 3, 9), QTime(22, 0), Qt::UTC);
        work.pausedDestinationIDs = {drive.id, nas.id};
        coordinator->setWorkspace(workspaceOf({drive, nas}, {work}));
        await(viewModel->workspace().reloadWorkspace());
    }

    PlanDraft newDraft() const
    {
        PlanDraft draft(std::nullopt, drive.id, QString());
        draft.sources = {QStringLiteral("  /home/ann/docs \n"), QStringLiteral("   ")};
        return draft;
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(coordinator);
    RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    RepositoryProfile nas = localLocation(QStringLiteral("NAS"), QStringLiteral("/srv/nas"));
    BackupPlan work = backupPlan(QStringLiteral("Work"), {drive.id, nas.id});
};

TEST_F(PlanOperationsTest, UnusableDraftsAreRefusedWithoutSaving)
{
    PlanDraft blank = newDraft();
    blank.sources = {QStringLiteral(" "), QString()};
    EXPECT_FALSE(await(viewModel->plans().savePlanDraft(blank)));
    PlanDraft nowhere = newDraft();
    nowhere.destinationIDs.clear();
    EXPECT_FALSE(await(viewModel->plans().savePlanDraft(nowhere)));
    EXPECT_EQ(coordinator->callCount(QStringLiteral("saveBackupPlan")), 0);
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
}

TEST_F(PlanOperationsTest, NewPlanFromADraft)
{
    PlanDraft draft = newDraft();
    draft.name = QStringLiteral("   ");
    draft.customGlobsText = QStringLiteral("  *.log  \r\n\r\nnode_modules\n\n") + QChar(0x2028)
        + QStringLiteral("build/\rtmp ");
    ASSERT_TRUE(await(viewModel->plans().savePlanDraft(draft)));
    const BackupPlan saved = coordinator->workspace().plans.last();
    EXPECT_EQ(saved.name, QStringLiteral("Code & Developer Configs"));
    EXPECT_EQ(saved.sourcePaths, QStringList{QStringLiteral("/home/ann/docs")});
    EXPECT_EQ(saved.customExcludes,
              (QStringList{QStringLiteral("*.log"), QStringLiteral("node_modules"), QStringLiteral("build/"),
                           QStringLiteral("tmp")}));
    EXPECT_EQ(saved.tags, QStringList{QStringLiteral("halvet")});
    EXPECT_EQ(saved.createdAt, environment.clock->now());
    EXPECT_FALSE(saved.lastRunAt);
    EXPECT_TRUE(saved.excludeCaches);
    EXPECT_EQ(saved.repositoryID(), drive.id);
    EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::plan(saved.id));
    EXPECT_EQ(viewModel->workspace().workspaceState(), coordinator->workspace());

    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    ASSERT_TRUE(await(viewModel->plans().savePlanDraft(draft)));
    EXPECT_EQ(coordinator->workspace().plans.last().name, QStringLiteral("代码工程与个人配置"));
}

TEST_F(PlanOperationsTest, EditedPlanKeepsWhatTheDraftDoesNotHold)
{
    PlanDraft draft(work, std::nullopt, work.name);
    draft.destinationIDs = {nas.id};
    draft.name = QStringLiteral("Work renamed");
    ASSERT_TRUE(await(viewModel->plans().savePlanDraft(draft)));
    ASSERT_EQ(coordinator->workspace().plans.size(), 1);
    const BackupPlan saved = coordinator->workspace().plans.first();
    EXPECT_EQ(saved.id, work.id);
    EXPECT_EQ(saved.name, QStringLiteral("Work renamed"));
    EXPECT_EQ(saved.tags, work.tags);
    EXPECT_EQ(saved.createdAt, work.createdAt);
    EXPECT_EQ(saved.lastRunAt, work.lastRunAt);
    EXPECT_EQ(saved.pausedDestinationIDs, QList<QUuid>{nas.id});
}

// Saved through the real coordinator and its workspace file: a destination the user paused stays
// paused through every edit that keeps it, and only a destination taken out of the plan loses it.
TEST(PlanOperationsOverTheCoordinatorTest, EditsKeepTheDestinationsThatStayPaused)
{
    CoordinatorHarness harness(std::make_shared<ResticEngine>(TestPaths::resticExecutable()),
                               CoordinatorHarness::Workspace::jsonFile);
    ViewModelEnvironment environment;
    // The harness outlives the view model, which only borrows its coordinator.
    const std::shared_ptr<CoordinatorService> borrowed(std::shared_ptr<void>(), &harness.coordinator());
    const std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(borrowed);
    const auto location = [&](const QString &name) {
        return harness.addLocation(name, RepositoryBackend::local(harness.makeFolder(name)), std::nullopt).id;
    };
    const QUuid drive = location(QStringLiteral("drive"));
    const QUuid nas = location(QStringLiteral("nas"));
    const QUuid cloud = location(QStringLiteral("cloud"));
    BackupPlan work = harness.addPlan(QStringLiteral("Work"), {drive, nas, cloud}, {harness.makeFolder(QStringLiteral("source"))});
    work.pausedDestinationIDs = {drive, cloud};
    harness.storePlan(work);
    await(viewModel->workspace().reloadWorkspace());

    struct Case
    {
        const char *edit;
        QString name;
        QList<QUuid> destinations;
        QList<QUuid> paused;
    };
    const Case cases[] = {
        {"renamed", QStringLiteral("Work renamed"), {drive, nas, cloud}, {drive, cloud}},
        {"cloud taken out", QStringLiteral("Work renamed"), {drive, nas}, {drive}},
        {"cloud back in", QStringLiteral("Work renamed"), {drive, nas, cloud}, {drive}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        PlanDraft draft(viewModel->workspace().workspaceState().plans.first(), std::nullopt, QString());
        draft.name = c.name;
        draft.destinationIDs = c.destinations;
        ASSERT_TRUE(await(viewModel->plans().savePlanDraft(draft)));
        const BackupPlan stored = harness.workspace().plans.first();
        EXPECT_EQ(stored.name, c.name);
        EXPECT_EQ(stored.pausedDestinationIDs, c.paused);
        EXPECT_EQ(viewModel->workspace().workspaceState(), harness.workspace());
    }
}

// A run the coordinator recorded after the editor opened on the view model's copy of the plan is
// not undone by the save: the newer last run stays.
TEST(PlanOperationsOverTheCoordinatorTest, ASaveKeepsARunRecordedAfterTheEditorOpened)
{
    CoordinatorHarness harness(std::make_shared<ResticEngine>(TestPaths::resticExecutable()));
    ViewModelEnvironment environment;
    const std::shared_ptr<CoordinatorService> borrowed(std::shared_ptr<void>(), &harness.coordinator());
    const std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(borrowed);
    const RepositoryProfile location = harness.coordinator().createStorageLocation(
        QStringLiteral("Drive"), RepositoryBackend::local(harness.makeFolder(QStringLiteral("drive")) + QStringLiteral("/repo")),
        RepositorySecrets{QStringLiteral("correct-horse-battery-staple"), {}, {}, {}, {}}, std::stop_token());
    const BackupPlan work
        = harness.addPlan(QStringLiteral("Work"), {location.id}, {harness.makeFolder(QStringLiteral("source"))});
    await(viewModel->workspace().reloadWorkspace());

    PlanDraft draft(*viewModel->workspace().planWithID(work.id), std::nullopt, QString());
    EventStream<BackupProgressEvent> run = harness.coordinator().runBackup(work.id);
    while (run.next(std::stop_token())) {
    }
    const std::optional<QDateTime> ranAt = harness.workspace().plans.first().lastRunAt;
    ASSERT_TRUE(ranAt);
    ASSERT_FALSE(viewModel->workspace().planWithID(work.id)->lastRunAt);

    draft.name = QStringLiteral("Work renamed");
    ASSERT_TRUE(await(viewModel->plans().savePlanDraft(draft)));
    const BackupPlan stored = harness.workspace().plans.first();
    EXPECT_EQ(stored.name, QStringLiteral("Work renamed"));
    EXPECT_EQ(stored.lastRunAt, ranAt);
    EXPECT_EQ(viewModel->workspace().planWithID(work.id)->lastRunAt, ranAt);
}

TEST_F(PlanOperationsTest, EditorsOpenOnTheRightDraft)
{
    viewModel->plans().openEditPlanEditor(work, PlanEditorTab::policy);
    ASSERT_TRUE(viewModel->navigation().activeSheet());
    EXPECT_EQ(viewModel->navigation().activeSheet()->kind(), ActiveSheet::Kind::planEditor);
    EXPECT_EQ(viewModel->navigation().activeSheet()->draft()->activeTab, PlanEditorTab::policy);
    EXPECT_EQ(viewModel->navigation().activeSheet()->draft()->existingPlanID, work.id);

    viewModel->plans().openNewPlanEditor();
    EXPECT_EQ(viewModel->navigation().activeSheet()->draft()->destinationIDs, QList<QUuid>{drive.id});
    coordinator->setWorkspace(workspaceOf({}, {}));
    await(viewModel->workspace().reloadWorkspace());
    viewModel->plans().openNewPlanEditor();
    EXPECT_TRUE(viewModel->navigation().activeSheet()->draft()->destinationIDs.isEmpty());
}

TEST_F(PlanOperationsTest, DeletingThePlanThatBacksUpIsRefused)
{
    const BackupPlan other = backupPlan(QStringLiteral("Other"), {drive.id});
    coordinator->saveBackupPlan(other);
    await(viewModel->workspace().reloadWorkspace());
    // Other's last run failed.
    ASSERT_TRUE(viewModel->backups().startBackup(other.id, true));
    coordinator->waitForBackupRun(0)->fail(ResticEngineError::commandFailed(1, QStringLiteral("failed")));
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
    ASSERT_TRUE(viewModel->backups().lastBackupErrorByPlanID().contains(other.id));
    viewModel->activity().dismissError();

    ASSERT_TRUE(viewModel->backups().startBackup(work.id, true));
    await(viewModel->plans().deletePlan(work.id));
    EXPECT_EQ(viewModel->activity().activeErrorMessage(), QStringLiteral("Cancel the active backup before deleting this plan."));
    EXPECT_EQ(coordinator->callCount(QStringLiteral("deleteBackupPlan")), 0);

    viewModel->navigation().selectSidebar(SidebarSelection::plan(other.id));
    await(viewModel->plans().deletePlan(other.id));
    EXPECT_EQ(coordinator->workspace().plans.size(), 1);
    EXPECT_TRUE(viewModel->backups().lastBackupErrorByPlanID().isEmpty());
    EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::plan(work.id));
    coordinator->waitForBackupRun(1)->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
}

TEST_F(PlanOperationsTest, SwitchChangesOnlyTheFlagOfTheStoredPlan)
{
    const BackupPlan staleCopy = work;
    BackupPlan edited = work;
    edited.name = QStringLiteral("Edited meanwhile");
    coordinator->saveBackupPlan(edited);

    viewModel->plans().togglePlanEnabled(staleCopy);
    ASSERT_TRUE(waitUntil([&] { return !coordinator->workspace().plans.first().isEnabled; }));
    EXPECT_EQ(coordinator->workspace().plans.first().name, QStringLiteral("Edited meanwhile"));
    ASSERT_TRUE(waitUntil([&] { return viewModel->workspace().workspaceState() == coordinator->workspace(); }));

    // A plan deleted meanwhile does not come back.
    coordinator->deleteBackupPlan(work.id);
    viewModel->plans().togglePlanEnabled(staleCopy);
    ASSERT_TRUE(waitUntil([&] { return viewModel->activity().activeErrorMessage().has_value(); }));
    EXPECT_TRUE(coordinator->workspace().plans.isEmpty());
}

TEST_F(PlanOperationsTest, OnboardingPassThroughs)
{
    const BackupPlan first = backupPlan(QStringLiteral("First"), {drive.id});
    const PersistedWorkspaceState saved = await(viewModel->plans().saveBackupPlan(first));
    EXPECT_EQ(saved.plans.size(), 2);
    EXPECT_EQ(viewModel->workspace().workspaceState().plans.size(), 1);
    await(viewModel->plans().setOnboardingCompleted(true));
    EXPECT_TRUE(viewModel->workspace().workspaceState().onboardingCompleted);
    EXPECT_EQ(viewModel->workspace().workspaceState().plans.size(), 2);
}

} // namespace
} // namespace halvet::test
