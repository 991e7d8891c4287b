#include "Views/Plans/PlanDetailProgressCardState.h"
#include "Views/Plans/PlanDetailViewState.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::waitUntil;

// The plan page over a real view model whose coordinator the test scripts; a backup runs and the
// view model handles its status lines.
class PlanPageProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const RepositoryProfile location = test::localLocation(QStringLiteral("NAS"));
        plan = test::backupPlan(QStringLiteral("Work"), {location.id}, {QStringLiteral("/home/ann")});
        plan.schedule = PlanSchedule::manual;
        coordinator->setWorkspace(test::workspaceOf({location}, {plan}));
        viewModel = environment.makeViewModel(coordinator);
        viewModel->settings().setAppLanguage(AppLanguage::en);
        test::await(viewModel->bootstrap());
    }

    test::ViewModelEnvironment environment;
    std::shared_ptr<test::ScriptedCoordinator> coordinator = std::make_shared<test::ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
    BackupPlan plan;
};

// A status line moves several figures at once: the card reads them once after the burst, and
// shows the last of each.
TEST_F(PlanPageProgressTest, ABurstOfProgressIsReadOnceAndShowsTheLastFigures)
{
    PlanDetailViewState page;
    page.attach(test::partsOf<PlanDetailViewState>(*viewModel), plan.id);
    QSignalSpy progress(&page, &PlanDetailViewState::progressInputsChanged);

    ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
    const std::shared_ptr<test::ScriptedBackupRun> run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    ASSERT_TRUE(waitUntil([&] { return !progress.isEmpty(); }));
    QCoreApplication::processEvents();
    progress.clear();

    // Three status lines handled in one pass of the event loop.
    for (int line = 1; line <= 3; ++line)
        viewModel->backups().handleBackupEvent(
            test::statusLine(line / 4.0, line * 10, 40, QStringLiteral("/home/ann/file-%1").arg(line)), plan.id);
    ASSERT_TRUE(waitUntil([&] { return !progress.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(progress.size(), 1);
    EXPECT_EQ(page.progress()->fileCounterText(), QStringLiteral("30 / 40 files"));
    EXPECT_DOUBLE_EQ(page.progress()->barValue(), 0.75);
    EXPECT_EQ(page.progress()->currentFileText(), QStringLiteral("File: /home/ann/file-3"));

    // The end of the run, read at once, brings the figures of the last line with it.
    QString counterAtEnd;
    QObject::connect(&viewModel->backups(), &BackupRunsModel::isBackingUpChanged, &page,
                     [&] { counterAtEnd = page.progress()->fileCounterText(); });
    run->send(test::statusLine(1.0, 40, 40));
    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
    EXPECT_EQ(counterAtEnd, QStringLiteral("40 / 40 files"));
}

} // namespace
} // namespace halvet
