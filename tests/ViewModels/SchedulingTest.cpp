/*
 * Drives the scheduler of a view model by hand and checks which plan an evaluation starts, defers
 * or leaves alone. A scripted coordinator plays the backup work, while a fake clock and a fake
 * system guard supply the time and the machine's state. A typical test publishes a workspace,
 * awaits one evaluation, looks at the active plan and ends the run, since a run in progress keeps
 * a later evaluation from starting another. The loop test instead bootstraps the view model and
 * lets the timer make the passes.
 */
#include "Support/ViewModelFixture.h"

#include "Support/EventLoopProbe.h"
#include "Support/ScriptedCoordinator.h"

#include "Engine/ResticEngineError.h"

#include <gtest/gtest.h>

namespace halvet::test {
namespace {

class SchedulingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewModel->settings().setAppLanguage(AppLanguage::en);
        first.schedule = PlanSchedule::hourly;
        second.schedule = PlanSchedule::hourly;
        // With this guard off, a low battery holds back the first plan alone, so a test can tell
        // one deferred plan from an evaluation that gives up altogether.
        second.guards.pauseOnLowBattery20 = false;
        useWorkspace({drive, cloud}, {first, second});
    }

    void useWorkspace(const QList<RepositoryProfile> &locations, const QList<BackupPlan> &plans)
    {
        // This changes just what the coordinator serves; the view model keeps working on what it
        // read last until the reload has been awaited.
        coordinator->setWorkspace(workspaceOf(locations, plans));
        await(viewModel->workspace().reloadWorkspace());
    }

    void evaluate(bool isWakeCatchUp = false) { await(viewModel->scheduler().evaluateDueSchedules(isWakeCatchUp)); }

    // The plan of the run the evaluation started, or none.
    std::optional<QUuid> startedPlan()
    {
        if (!viewModel->backups().isBackingUp())
            return std::nullopt;
        return viewModel->backups().activeBackupPlanID();
    }

    // Ends the next run the view model started.
    void finishRun(bool failing = false)
    {
        // The coordinator numbers its runs from 0 in the order they start, and the counter picks
        // the next one. A test that ended a run without this helper would make the following call
        // fetch that old run.
        const std::shared_ptr<ScriptedBackupRun> run = coordinator->waitForBackupRun(finishedRuns++);
        ASSERT_TRUE(run);
        if (failing)
            run->fail(ResticEngineError::commandFailed(1, QStringLiteral("Fatal: unable to save snapshot")));
        else
            run->finish();
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
    }

    static constexpr std::chrono::milliseconds kPeriod{40};

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    // Built from the two members above, which must therefore be declared first; destruction runs
    // in reverse, so the view model also goes before them.
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(
        coordinator, [](BackupWorkbenchViewModel::Dependencies &dependencies) {
            dependencies.schedulerPeriod = kPeriod;
        });
    qsizetype finishedRuns = 0;
    RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    RepositoryProfile cloud = s3Location(QStringLiteral("Cloud"));
    BackupPlan first = backupPlan(QStringLiteral("First"), {drive.id});
    BackupPlan second = backupPlan(QStringLiteral("Second"), {drive.id});
};

TEST_F(SchedulingTest, OnlyTheFirstDuePlanStartsAndTheNextOneLater)
{
    evaluate();
    EXPECT_EQ(startedPlan(), first.id);
    finishRun();
    BackupPlan ran = first;
    ran.lastRunAt = environment.clock->now();
    useWorkspace({drive, cloud}, {ran, second});
    evaluate();
    EXPECT_EQ(startedPlan(), second.id);
    finishRun();
}

TEST_F(SchedulingTest, ARunStampedByAClockSetAYearAheadDoesNotSilenceThePlan)
{
    BackupPlan stamped = first;
    // Counted from this stamp, the next hourly run would lie 365 days and one hour ahead. A last
    // run in the future must not hold the plan back.
    stamped.lastRunAt = environment.clock->now().addDays(365);
    useWorkspace({drive}, {stamped});
    evaluate();
    EXPECT_EQ(startedPlan(), first.id);
    finishRun();
}

TEST_F(SchedulingTest, FailedPlanWaits900SecondsBeforeItStartsAutomaticallyAgain)
{
    RepositoryProfile checked = drive;
    // Gives an evaluation that offers no backup something to do, so that the number of checks
    // shows how far it got.
    checked.autoCheckEnabled = true;
    useWorkspace({checked}, {first});
    evaluate();
    finishRun(true);
    ASSERT_EQ(viewModel->scheduler().lastScheduledBackupFailureByPlanID().value(first.id), environment.clock->now());

    environment.clock->advance(899);
    evaluate();
    EXPECT_FALSE(startedPlan());
    // Nothing was offered, so the maintenance pass ran: the background check.
    EXPECT_EQ(coordinator->callCount(QStringLiteral("verifyRepositoryIntegrity")), 1);

    // 899 + 1 = 900 seconds since the failure: the limit itself already allows the start.
    environment.clock->advance(1);
    evaluate();
    EXPECT_EQ(startedPlan(), first.id);
    finishRun();
}

TEST_F(SchedulingTest, DeferredPlansAreRecordedAndTheNextDuePlanRuns)
{
    // Online and not metered, but on battery at 15%: low enough for the first plan's guard, which
    // the second plan has switched off.
    environment.systemGuard->setSnapshot({true, true, false, false, 15});
    evaluate();
    EXPECT_EQ(viewModel->scheduler().runtimeDeferralByPlanID().value(first.id), GuardDecision::deferLowBattery(15));
    EXPECT_EQ(startedPlan(), second.id);
    finishRun();

    // Nothing due any more: the deferrals go.
    BackupPlan firstRan = first;
    // The battery reading stays at 15%, so the deferral can vanish for one reason only: the plan
    // is no longer due.
    firstRan.lastRunAt = environment.clock->now();
    BackupPlan secondRan = second;
    secondRan.lastRunAt = environment.clock->now();
    useWorkspace({drive, cloud}, {firstRan, secondRan});
    evaluate();
    EXPECT_TRUE(viewModel->scheduler().runtimeDeferralByPlanID().isEmpty());
}

TEST_F(SchedulingTest, APlanTheStartHoldsBackDoesNotStarveTheNextOne)
{
    // The scheduler's reading allows both; the start's own fresh reading finds the battery low,
    // which holds back the first plan only.
    environment.systemGuard->queueSnapshots({{true, true, false, true, 100}, {true, true, false, false, 10}});
    // Answers the readings after the two queued ones, so the battery is still at 10% when the
    // second plan is tried.
    environment.systemGuard->setSnapshot({true, true, false, false, 10});
    evaluate();
    EXPECT_EQ(viewModel->scheduler().runtimeDeferralByPlanID().value(first.id), GuardDecision::deferLowBattery(10));
    EXPECT_EQ(startedPlan(), second.id);
    finishRun();
}

TEST_F(SchedulingTest, StartAndSchedulerCountReachableDestinationsAlike)
{
    // Offline, with the S3 destination's secrets incomplete: the run can only use the drive,
    // so it does not wait for the network.
    BackupPlan mixed = first;
    // The unusable destination comes first, so a look at the first entry alone would take this for
    // a plan that needs the network.
    mixed.destinationIDs = {cloud.id, drive.id};
    useWorkspace({drive, cloud}, {mixed});
    coordinator->setCredentialsComplete(cloud.id, false);
    // The view model has to learn of the missing secrets before the evaluation, or it would still
    // count the S3 destination as usable.
    await(viewModel->workspace().refreshCredentialCompleteness());
    environment.systemGuard->setSnapshot({true, false, false, true, std::nullopt});
    evaluate();
    EXPECT_EQ(startedPlan(), mixed.id);
    EXPECT_TRUE(viewModel->scheduler().runtimeDeferralByPlanID().isEmpty());
    finishRun();
}

TEST_F(SchedulingTest, BackgroundChecksAreSpacedPerLocationAndAwaited)
{
    RepositoryProfile checkedDrive = drive;
    checkedDrive.autoCheckEnabled = true;
    RepositoryProfile other = localLocation(QStringLiteral("Other"), QStringLiteral("/srv/other"));
    other.autoCheckEnabled = true;
    useWorkspace({checkedDrive, other}, {});

    Gate gate;
    QList<QUuid> checked;
    coordinator->onVerifyRepositoryIntegrity = [&](const QUuid &id, const std::optional<QString> &subset,
                                                   std::stop_token stopToken) {
        checked.append(id);
        EXPECT_EQ(subset, QStringLiteral("5%"));
        gate.wait(stopToken);
        return IntegrityCheckResult{true, QString(), QDateTime::currentDateTimeUtc(), subset};
    };
    AsyncTask<> evaluation = viewModel->scheduler().evaluateDueSchedules(false);
    ASSERT_TRUE(waitUntil([&] { return gate.hasWaiter(); }));
    EXPECT_TRUE(viewModel->maintenance().isCheckingIntegrity());
    // An evaluation that merely launched the check would be done within these 100 milliseconds; it
    // has to stay unfinished while the gate is shut.
    EXPECT_FALSE(waitUntil([&] { return evaluation.isDone(); }, std::chrono::milliseconds(100)));
    gate.open();
    await(std::move(evaluation));
    EXPECT_EQ(viewModel->activity().activityLog().at(1).message(),
              QStringLiteral("Running scheduled background integrity check (5% data subset)…"));

    environment.clock->advance(2 * 3600);
    evaluate();
    // Two hours on, both locations have had one check, in workspace order, and the drive no second
    // one. Another hour adds none.
    EXPECT_EQ(checked, (QList<QUuid>{drive.id, other.id}));
    environment.clock->advance(3600);
    evaluate();
    EXPECT_EQ(checked.size(), 2);
}

TEST_F(SchedulingTest, WhileABackupRunsOnlyMaintenanceRemindersHappen)
{
    RepositoryProfile checked = drive;
    checked.autoCheckEnabled = true;
    useWorkspace({checked}, {first});
    ASSERT_TRUE(viewModel->backups().startBackup(first.id, true));
    ASSERT_TRUE(coordinator->waitForBackupRun(0));
    evaluate();
    EXPECT_EQ(coordinator->callCount(QStringLiteral("runBackup")), 1);
    EXPECT_EQ(coordinator->callCount(QStringLiteral("verifyRepositoryIntegrity")), 0);
    finishRun();
}

TEST_F(SchedulingTest, TheLoopEvaluatesUntilTerminationCancelsIt)
{
    BackupPlan ran = first;
    ran.lastRunAt = environment.clock->now();
    // Without plans the loop has nothing to start, and its passes show simply as readings of the
    // system state.
    useWorkspace({drive}, {});
    await(viewModel->bootstrap());
    // Every pass of the loop reads the system state.
    const int afterStart = environment.systemGuard->readings();
    ASSERT_TRUE(waitUntil([&] { return environment.systemGuard->readings() >= afterStart + 3; }));
    viewModel->prepareForTermination();
    const int stopped = environment.systemGuard->readings();
    // Work still running ends; after it, as long as the loop would have passed five times.
    ASSERT_TRUE(drainWorkers(*viewModel));
    // Five periods of 40 milliseconds: a loop still alive would add readings in that time.
    ASSERT_TRUE(passTimerIntervals(kPeriod, 5));
    EXPECT_EQ(environment.systemGuard->readings(), stopped);
}

TEST_F(SchedulingTest, OvernightPauseEndsAt8OnTheLocalCalendar)
{
    struct Case
    {
        QDateTime now;
        QDateTime end;
    };
    const FakeClock &clock = *environment.clock;
    // At one minute to eight the pause ends the same morning; at eight exactly it already lasts
    // until the next day.
    const Case cases[] = {
        {clock.local(2026, 3, 10, 7, 59), clock.local(2026, 3, 10, 8, 0)},
        {clock.local(2026, 3, 10, 8, 0), clock.local(2026, 3, 11, 8, 0)},
        {clock.local(2026, 3, 10, 23, 0), clock.local(2026, 3, 11, 8, 0)},
        // Clocks go forward in the night to the 29th of March and back in the night to the
        // 25th of October: 8 and 10 hours, still 08:00.
        {clock.local(2026, 3, 28, 23, 0), clock.local(2026, 3, 29, 8, 0)},
        {clock.local(2026, 10, 24, 23, 0), clock.local(2026, 10, 25, 8, 0)},
    };
    for (const Case &c : cases) {
        environment.clock->set(c.now);
        viewModel->scheduler().pauseUntilMorning8AM();
        EXPECT_EQ(viewModel->scheduler().schedulerPausedUntil(), c.end) << c.now.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Scheduled backups paused until 08:00."));
    }
    // Checks the cases themselves: an ordinary night from 23:00 to 08:00 has 9 hours. A pause of a
    // fixed 9 hours would end at 09:00 in March and at 07:00 in October.
    EXPECT_EQ(cases[3].now.secsTo(cases[3].end), 8 * 3600);
    EXPECT_EQ(cases[4].now.secsTo(cases[4].end), 10 * 3600);
}

TEST_F(SchedulingTest, PauseHoldsAutomaticWorkButNotTheUser)
{
    viewModel->scheduler().setPauseDuration(90);
    EXPECT_EQ(environment.clock->now().secsTo(*viewModel->scheduler().schedulerPausedUntil()), 5400);
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Scheduled backups paused for 90 minutes."));
    evaluate();
    EXPECT_FALSE(startedPlan());
    ASSERT_TRUE(viewModel->backups().startBackup(first.id, true));
    finishRun();

    viewModel->scheduler().setPauseDuration(std::nullopt);
    EXPECT_FALSE(viewModel->scheduler().schedulerPausedUntil());
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Scheduled backups resumed."));
    evaluate();
    EXPECT_TRUE(startedPlan());
    finishRun();
}

TEST_F(SchedulingTest, QuickPauseSwitch)
{
    // A pause that has run out.
    viewModel->scheduler().setPauseDuration(60);
    // Two hours later the one-hour pause is over. The switch has to treat that as not paused and
    // begin a new pause of 86400 seconds, a full day, rather than clear the old one; pressed again
    // during the new pause, it ends it.
    environment.clock->set(environment.clock->now().addSecs(2 * 3600));
    viewModel->scheduler().toggleQuickPauseFromSettings();
    EXPECT_EQ(environment.clock->now().secsTo(*viewModel->scheduler().schedulerPausedUntil()), 86400);
    viewModel->scheduler().toggleQuickPauseFromSettings();
    EXPECT_FALSE(viewModel->scheduler().schedulerPausedUntil());
}

} // namespace
} // namespace halvet::test
