/*
 * Exercises PlanScheduler against a clock the tests set by hand, so a due time can be checked to
 * the second. A test builds plans and locations in memory, puts them in a PersistedWorkspaceState
 * and asks the scheduler which plans are due, which a mounted volume triggers, which integrity
 * checks are due and which plans are stale. The time is passed in as an argument except for the
 * mount query, which reads the shared clock. Network, battery and reachability are passed in as
 * well, while a pause is state held by the scheduler between calls.
 */
#include "Services/PlanScheduler.h"

#include "Support/FakeClock.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace halvet;
using halvet::test::FakeClock;
using DuePlan = PlanScheduling::DuePlan;

namespace {

// Both are in seconds, for use with addSecs().
constexpr qint64 hour = 3600;
constexpr qint64 day = 86400;

// The id is new on each call, so two locations with the same path are still different
// destinations; plans refer to a location by id, not by path.
RepositoryProfile localLocation(const QString &path, bool autoBackupOnMount = false)
{
    RepositoryProfile location;
    location.id = QUuid::createUuid();
    location.name = path;
    location.backend = RepositoryBackend::local(path);
    location.autoBackupOnMount = autoBackupOnMount;
    return location;
}

RepositoryProfile networkLocation()
{
    RepositoryProfile location;
    location.id = QUuid::createUuid();
    location.name = QStringLiteral("NAS");
    SFTPBackendConfig config;
    config.host = QStringLiteral("nas.local");
    config.username = QStringLiteral("backup");
    config.remotePath = QStringLiteral("/srv/restic");
    location.backend = RepositoryBackend::sftp(config);
    return location;
}

// GoogleTest builds a new fixture for each test, so a moved clock or a stored pause does not leak
// into the next one. The clock must stay declared before the scheduler, because members are
// initialised in the order of declaration and the scheduler is handed the pointer. Tests later
// move time under the scheduler through that same shared object.
class PlanSchedulerTest : public ::testing::Test
{
protected:
    // Wednesday 2025-06-11 23:00 in Berlin.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(
        QDateTime(QDate(2025, 6, 11), QTime(23, 0), QTimeZone("Europe/Berlin")));
    PlanScheduler scheduler{std::nullopt, clock};

    // The repository lies one folder below the volume /media/u/Backup, so the mount tests have to
    // get from this path to its mount root.
    RepositoryProfile disk = localLocation(QStringLiteral("/media/u/Backup/restic"), true);
    RepositoryProfile nas = networkLocation();

    // The defaults make a plan that is due at the fixture's time: it has never run and its 22:00
    // slot has passed by 23:00. Having been created 30 days earlier, it is also stale for the
    // thresholds used below. createdAt is taken from the clock at the time of the call, so a test
    // that moves the clock should do so first.
    BackupPlan plan(const QList<QUuid> &destinations, PlanSchedule schedule = PlanSchedule::daily22) const
    {
        BackupPlan plan;
        plan.id = QUuid::createUuid();
        plan.name = QStringLiteral("Home");
        plan.destinationIDs = destinations;
        plan.sourcePaths = {QStringLiteral("~/Documents")};
        plan.schedule = schedule;
        plan.createdAt = clock->now().addDays(-30);
        return plan;
    }
    // The disk comes first and the NAS second; the pause test replaces the disk by its index 0.
    PersistedWorkspaceState workspace(const QList<BackupPlan> &plans) const
    {
        PersistedWorkspaceState state;
        state.repositories = {disk, nas};
        state.plans = plans;
        return state;
    }
    // Stands in for the mount check, so that results do not depend on which folders exist on the
    // machine running the tests.
    static bool everythingReachable(const RepositoryProfile &) { return true; }
    // Asks for the clock's current time, so clock->set() is enough to move the query. By default
    // there is no environment reading, no wake and nothing out of reach.
    QList<DuePlan> due(const PersistedWorkspaceState &state, const SystemEnvironmentSnapshot &environment = {},
                       bool wake = false, const PlanScheduling::MountedChecker &mounted = everythingReachable)
    {
        return scheduler.duePlans(state, clock->now(), environment, wake, mounted);
    }
};

// These snapshots are filled by position, so the order of the fields matters. Here the second
// value is false, where the two snapshots below have true, and that is what defers plans with a
// network destination.
SystemEnvironmentSnapshot offline()
{
    return {true, false, false, true, std::nullopt};
}
SystemEnvironmentSnapshot metered()
{
    return {true, true, true, true, std::nullopt};
}
// The fourth value is false here and true in the other snapshots; the battery guard needs it as
// well as a low percentage. A snapshot with 5 percent and true in that place defers nothing in the
// mount test below.
SystemEnvironmentSnapshot onBattery(int percentage)
{
    return {true, true, false, false, percentage};
}

} // namespace

TEST_F(PlanSchedulerTest, EachScheduleDueAndNotDue)
{
    struct Case
    {
        const char *name;
        PlanSchedule schedule;
        QDateTime now;
        std::optional<QDateTime> lastRunAt;
        bool due;
    };
    const QDateTime at2300 = clock->local(2025, 6, 11, 23, 0);
    const QDateTime at2159 = clock->local(2025, 6, 11, 21, 59);
    const QDateTime at1230 = clock->local(2025, 6, 11, 12, 30);
    // Interval schedules count from the last run, and the full interval is enough: 3600 seconds
    // ago is due, 3540 is not. Daily schedules compare the last run with the latest slot that has
    // passed. At 21:59 on the 11th that slot is 22:00 on the 10th, so a run at 22:01 on the 10th
    // covers it, while one at 23:00 on the 9th does not. The slot's own minute counts on both
    // sides: at 12:30 the plan is due, and a run at 12:30 settles it.
    const Case cases[] = {
        {"manual never", PlanSchedule::manual, at2300, std::nullopt, false},
        {"hourly, never ran", PlanSchedule::hourly, at2300, std::nullopt, true},
        {"hourly, ran an hour ago", PlanSchedule::hourly, at2300, at2300.addSecs(-hour), true},
        {"hourly, ran 59 min ago", PlanSchedule::hourly, at2300, at2300.addSecs(-hour + 60), false},
        {"every 4 hours, ran 4 h ago", PlanSchedule::every4Hours, at2300, at2300.addSecs(-4 * hour), true},
        {"every 4 hours, ran 3 h ago", PlanSchedule::every4Hours, at2300, at2300.addSecs(-3 * hour), false},
        {"22:00, last run yesterday, now 23:00", PlanSchedule::daily22, at2300, at2300.addDays(-1), true},
        {"22:00, ran at 22:05 today", PlanSchedule::daily22, at2300, clock->local(2025, 6, 11, 22, 5), false},
        {"22:00, now 21:59, ran yesterday 22:01", PlanSchedule::daily22, at2159, clock->local(2025, 6, 10, 22, 1),
         false},
        {"22:00, now 21:59, ran two days ago", PlanSchedule::daily22, at2159, clock->local(2025, 6, 9, 23, 0), true},
        {"12:30, now exactly 12:30, ran yesterday", PlanSchedule::daily1230, at1230, at1230.addDays(-1), true},
        {"12:30, ran at 12:30 today", PlanSchedule::daily1230, at2300, at1230, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before plan(), which derives createdAt from the clock, and before due(), which
        // queries at the clock's time.
        clock->set(c.now);
        BackupPlan p = plan({disk.id}, c.schedule);
        p.lastRunAt = c.lastRunAt;
        const QList<DuePlan> result = due(workspace({p}));
        const QList<DuePlan> expected = c.due ? QList<DuePlan>{{p.id, GuardDecision::allow()}} : QList<DuePlan>{};
        EXPECT_EQ(result, expected);
    }
}

TEST_F(PlanSchedulerTest, DailySlotIsReckonedInTheCalendarsZone)
{
    // 20:30 UTC is 22:30 in Berlin (summer): today's 22:00 slot there was 20:00 UTC, after the
    // last run at 19:00 UTC, so the plan is due. Reckoned in UTC the slot would still lie ahead
    // and the last one (yesterday 22:00 UTC) came before that run.
    BackupPlan p = plan({disk.id});
    p.lastRunAt = QDateTime(QDate(2025, 6, 11), QTime(19, 0), Qt::UTC);
    clock->set(QDateTime(QDate(2025, 6, 11), QTime(20, 30), Qt::UTC));
    EXPECT_EQ(due(workspace({p})).size(), 1);
    // The instant asked about stays the same and only the zone of the clock given to the scheduler
    // differs, so the zone has to come from that clock and not from the QDateTime passed in.
    PlanScheduler inUTC(std::nullopt, std::make_shared<FakeClock>(clock->now(), QTimeZone::utc()));
    EXPECT_TRUE(inUTC.duePlans(workspace({p}), clock->now(), {}, false, everythingReachable).isEmpty());
}

TEST_F(PlanSchedulerTest, PlansThatAreSkipped)
{
    BackupPlan disabled = plan({disk.id});
    disabled.isEnabled = false;
    BackupPlan noSources = plan({disk.id});
    noSources.sourcePaths = {};
    BackupPlan blankSources = plan({disk.id});
    // Entries of nothing but white space count as no source. One real path next to a blank one is
    // enough to keep a plan, as oneBlankOneReal shows.
    blankSources.sourcePaths = {QString(), QStringLiteral("  "), QStringLiteral("\n")};
    BackupPlan allPaused = plan({disk.id, nas.id});
    allPaused.pausedDestinationIDs = {disk.id, nas.id};
    // This id matches no repository in the workspace, so the plan has no destination that can be
    // resolved.
    BackupPlan unknownDestination = plan({QUuid::createUuid()});
    BackupPlan noDestination = plan({});
    BackupPlan oneBlankOneReal = plan({disk.id});
    oneBlankOneReal.sourcePaths = {QString(), QStringLiteral("~/Pictures")};

    // The plans go in together and the whole list is compared, so one wrongly kept plan would fail
    // the test.
    const QList<DuePlan> result =
        due(workspace({disabled, noSources, blankSources, allPaused, unknownDestination, noDestination, oneBlankOneReal}));
    EXPECT_EQ(result, (QList<DuePlan>{{oneBlankOneReal.id, GuardDecision::allow()}}));

    // A drive that is not mounted leaves the plan out altogether, not deferred.
    const BackupPlan onDisk = plan({disk.id});
    EXPECT_TRUE(due(workspace({onDisk}), {}, false, [](const RepositoryProfile &) { return false; }).isEmpty());
}

TEST_F(PlanSchedulerTest, GuardDecisionsDependOnTheReachableDestinations)
{
    const BackupPlan localOnly = plan({disk.id});
    const BackupPlan both = plan({disk.id, nas.id});
    BackupPlan nasPaused = plan({disk.id, nas.id});
    nasPaused.pausedDestinationIDs = {nas.id};
    BackupPlan noHotspotPause = plan({nas.id});
    noHotspotPause.guards.pauseOnPersonalHotspot = false;
    BackupPlan noBatteryPause = plan({disk.id});
    noBatteryPause.guards.pauseOnLowBattery20 = false;
    const auto state = workspace({localOnly, both, nasPaused, noHotspotPause, noBatteryPause});

    // A deferred plan stays in the list with its reason, in the order of the workspace's plans. A
    // single active network destination defers the whole plan, even when the disk could be
    // written, whereas a paused one has no say. Switching off the hotspot pause does not help when
    // there is no network at all.
    EXPECT_EQ(due(state, offline()), (QList<DuePlan>{{localOnly.id, GuardDecision::allow()},
                                                     {both.id, GuardDecision::deferNetworkOffline()},
                                                     {nasPaused.id, GuardDecision::allow()},
                                                     {noHotspotPause.id, GuardDecision::deferNetworkOffline()},
                                                     {noBatteryPause.id, GuardDecision::allow()}}));
    EXPECT_EQ(due(state, metered()), (QList<DuePlan>{{localOnly.id, GuardDecision::allow()},
                                                     {both.id, GuardDecision::deferPersonalHotspot()},
                                                     {nasPaused.id, GuardDecision::allow()},
                                                     {noHotspotPause.id, GuardDecision::allow()},
                                                     {noBatteryPause.id, GuardDecision::allow()}}));
    // The battery guard applies whatever the destinations are, so plans that only use the disk are
    // deferred too. The limit is exclusive: 19 percent defers, 20 does not.
    EXPECT_EQ(due(state, onBattery(19)), (QList<DuePlan>{{localOnly.id, GuardDecision::deferLowBattery(19)},
                                                         {both.id, GuardDecision::deferLowBattery(19)},
                                                         {nasPaused.id, GuardDecision::deferLowBattery(19)},
                                                         {noHotspotPause.id, GuardDecision::deferLowBattery(19)},
                                                         {noBatteryPause.id, GuardDecision::allow()}}));
    EXPECT_EQ(due(state, onBattery(20)).count(DuePlan{localOnly.id, GuardDecision::allow()}), 1);

    // A network destination that cannot be reached does not make the plan need the network.
    const auto onlyDisk = [this](const RepositoryProfile &location) { return location.id == disk.id; };
    EXPECT_EQ(due(workspace({both}), offline(), false, onlyDisk), (QList<DuePlan>{{both.id, GuardDecision::allow()}}));
}

// Both plans are due by schedule. The switch only matters when the query is made for a wake: then
// the plan without it is left out, and an ordinary query returns the two of them.
TEST_F(PlanSchedulerTest, WakeCatchUpOnlyForPlansWithTheSwitchOn)
{
    const BackupPlan catchesUp = plan({disk.id});
    BackupPlan waits = plan({disk.id});
    waits.wakeCatchUp = false;
    const auto state = workspace({catchesUp, waits});
    EXPECT_EQ(due(state, {}, true), (QList<DuePlan>{{catchesUp.id, GuardDecision::allow()}}));
    EXPECT_EQ(due(state, {}, false).size(), 2);
}

TEST_F(PlanSchedulerTest, PauseUntilATime)
{
    const BackupPlan p = plan({disk.id});
    // A copy with the same id, so the plan still points at it once it replaces the disk. It has
    // never been checked, which makes an integrity check due as soon as automatic checks are on.
    RepositoryProfile checked = disk;
    checked.autoCheckEnabled = true;
    PersistedWorkspaceState state = workspace({p});
    state.repositories[0] = checked;
    const QDateTime now = clock->now();
    // The order is due plans, mount-triggered plans, integrity checks, stale plans. The mount
    // query takes no time argument; it agrees with the others because the clock still stands at
    // now.
    const auto counts = [&] {
        return std::array<qsizetype, 4>{
            scheduler.duePlans(state, now, {}, false, everythingReachable).size(),
            scheduler.plansTriggeredByMount(QStringLiteral("/media/u/Backup"), state).size(),
            scheduler.dueIntegrityChecks(state, now, 7, everythingReachable).size(),
            scheduler.stalePlans(state, now, 7).size()};
    };
    EXPECT_EQ(counts(), (std::array<qsizetype, 4>{1, 1, 1, 1}));

    scheduler.setPausedUntil(now.addSecs(60 * 60));
    EXPECT_TRUE(scheduler.isGloballyPaused(now));
    EXPECT_EQ(scheduler.currentPausedUntil(now), now.addSecs(60 * 60));
    EXPECT_EQ(counts(), (std::array<qsizetype, 4>{0, 0, 0, 1})); // stale plans ignore the pause

    // A pause ending exactly now no longer pauses, and stays stored without counting.
    scheduler.setPausedUntil(now);
    // The end of a pause is exclusive. One second earlier the same stored value still pauses, as
    // the check with addSecs(-1) shows.
    EXPECT_FALSE(scheduler.isGloballyPaused(now));
    EXPECT_EQ(scheduler.currentPausedUntil(now), std::nullopt);
    EXPECT_TRUE(scheduler.isGloballyPaused(now.addSecs(-1)));
    EXPECT_EQ(counts(), (std::array<qsizetype, 4>{1, 1, 1, 1}));

    scheduler.setPausedUntil(now.addDays(1));
    scheduler.setPausedUntil(std::nullopt); // resume
    EXPECT_EQ(counts(), (std::array<qsizetype, 4>{1, 1, 1, 1}));
}

TEST_F(PlanSchedulerTest, PauseUntilTheNextMorningFollowsTheClock)
{
    const BackupPlan p = plan({disk.id}, PlanSchedule::manual);
    const auto state = workspace({p});
    // Paused at 23:00 until 08:00 the next morning; the mount query asks the clock.
    const QDateTime morning = clock->local(2025, 6, 12, 8, 0);
    scheduler.setPausedUntil(morning);
    EXPECT_TRUE(scheduler.plansTriggeredByMount(QStringLiteral("/media/u/Backup"), state).isEmpty());
    // Only the clock moves from here on. The pause holds at 07:59:59 and is over at 08:00:00
    // without another call to setPausedUntil().
    clock->set(clock->local(2025, 6, 12, 7, 59, 59));
    EXPECT_TRUE(scheduler.plansTriggeredByMount(QStringLiteral("/media/u/Backup"), state).isEmpty());
    clock->set(morning);
    EXPECT_EQ(scheduler.plansTriggeredByMount(QStringLiteral("/media/u/Backup"), state), QList<QUuid>{p.id});
}

// A volume matches a location when it is that location's mount root; sharing the beginning of the
// path is not enough. For /media/u/BackupOld/restic the root is /media/u/BackupOld, so mounting
// /media/u/Backup must not start its plan.
TEST_F(PlanSchedulerTest, MountTriggeredPlansMatchByMountRoot)
{
    const RepositoryProfile root = localLocation(QStringLiteral("/media/u/Backup"), true);
    const RepositoryProfile old = localLocation(QStringLiteral("/media/u/BackupOld/restic"), true);
    const RepositoryProfile noAuto = localLocation(QStringLiteral("/media/u/Backup/other"), false);
    const RepositoryProfile runMedia = localLocation(QStringLiteral("/run/media/u/Stick/restic"), true);
    const BackupPlan toDisk = plan({disk.id}, PlanSchedule::manual); // manual plans qualify
    BackupPlan toDiskRanNow = plan({disk.id});
    toDiskRanNow.lastRunAt = clock->now().addSecs(-60);
    const BackupPlan toRoot = plan({root.id});
    const BackupPlan toOld = plan({old.id});
    const BackupPlan toNoAuto = plan({noAuto.id});
    // The NAS is still active here, but it does not lie on the volume, and the destination that
    // does is paused.
    BackupPlan diskPaused = plan({disk.id, nas.id});
    diskPaused.pausedDestinationIDs = {disk.id};
    const BackupPlan toStick = plan({runMedia.id});
    PersistedWorkspaceState state;
    state.repositories = {disk, root, old, noAuto, runMedia, nas};
    state.plans = {toDisk, toDiskRanNow, toRoot, toOld, toNoAuto, diskPaused, toStick};

    struct Case
    {
        QString volume;
        QList<QUuid> expected;
    };
    // A trailing slash or a "." segment makes no difference. /media contains most of these paths
    // and /media/u/Back is the start of several, yet neither is a mount root of a location, so
    // both give nothing. The result follows the order of state.plans, and a run a minute ago does
    // not hold a plan back.
    const Case cases[] = {
        {QStringLiteral("/media/u/Backup"), {toDisk.id, toDiskRanNow.id, toRoot.id}},
        {QStringLiteral("/media/u/Backup/"), {toDisk.id, toDiskRanNow.id, toRoot.id}},
        {QStringLiteral("/media/u/./Backup"), {toDisk.id, toDiskRanNow.id, toRoot.id}},
        {QStringLiteral("/media/u/BackupOld"), {toOld.id}},
        {QStringLiteral("/media/u/Back"), {}},
        {QStringLiteral("/run/media/u/Stick"), {toStick.id}},
        {QStringLiteral("/media"), {}},
        {QStringLiteral("/media/"), {}},
        {QStringLiteral("/mnt/u/Backup"), {}},
        {QStringLiteral("/home/u/Backup"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.volume.toStdString());
        EXPECT_EQ(scheduler.plansTriggeredByMount(c.volume, state), c.expected);
    }
}

TEST_F(PlanSchedulerTest, MountTriggeredPlansHonourTheGuards)
{
    const BackupPlan diskOnly = plan({disk.id});
    const BackupPlan diskAndNas = plan({disk.id, nas.id});
    BackupPlan diskAndNasNoHotspotPause = plan({disk.id, nas.id});
    diskAndNasNoHotspotPause.guards.pauseOnPersonalHotspot = false;
    BackupPlan noBatteryPause = plan({disk.id});
    noBatteryPause.guards.pauseOnLowBattery20 = false;
    BackupPlan blankSources = plan({disk.id});
    blankSources.sourcePaths = {QStringLiteral(" ")};
    BackupPlan disabled = plan({disk.id});
    disabled.isEnabled = false;
    const auto state = workspace({diskOnly, diskAndNas, diskAndNasNoHotspotPause, noBatteryPause, blankSources, disabled});
    const QString volume = QStringLiteral("/media/u/Backup");

    // Without a snapshot the guards are not applied, but the blank and the disabled plan are still
    // left out.
    EXPECT_EQ(scheduler.plansTriggeredByMount(volume, state),
              (QList<QUuid>{diskOnly.id, diskAndNas.id, diskAndNasNoHotspotPause.id, noBatteryPause.id}));
    // Unlike duePlans(), this query returns bare ids, so a deferred plan is missing instead of
    // being listed with a reason. The plans that also go to the NAS drop out although the disk has
    // just been mounted.
    EXPECT_EQ(scheduler.plansTriggeredByMount(volume, state, offline()),
              (QList<QUuid>{diskOnly.id, noBatteryPause.id}));
    EXPECT_EQ(scheduler.plansTriggeredByMount(volume, state, metered()),
              (QList<QUuid>{diskOnly.id, diskAndNasNoHotspotPause.id, noBatteryPause.id}));
    EXPECT_EQ(scheduler.plansTriggeredByMount(volume, state, onBattery(19)), (QList<QUuid>{noBatteryPause.id}));
    EXPECT_EQ(scheduler.plansTriggeredByMount(volume, state, onBattery(20)).size(), 4);
    EXPECT_EQ(scheduler.plansTriggeredByMount(volume, state, SystemEnvironmentSnapshot{true, true, false, true, 5}).size(),
              4);
}

TEST_F(PlanSchedulerTest, IntegrityChecksDue)
{
    const QDateTime now = clock->now();
    RepositoryProfile neverChecked = disk;
    neverChecked.autoCheckEnabled = true;
    RepositoryProfile exactlyOneInterval = localLocation(QStringLiteral("/srv/a"));
    exactlyOneInterval.autoCheckEnabled = true;
    // The interval counts as elapsed at exactly 7 * 86400 = 604800 seconds; the next location, one
    // second short of that, is not due.
    exactlyOneInterval.lastCheckAt = now.addSecs(-7 * day);
    RepositoryProfile recent = localLocation(QStringLiteral("/srv/b"));
    recent.autoCheckEnabled = true;
    recent.lastCheckAt = now.addSecs(-7 * day + 1);
    // Never checked either, but automatic checks were not switched on, so it stays out of the
    // results below.
    RepositoryProfile off = localLocation(QStringLiteral("/srv/c"));
    RepositoryProfile remote = nas;
    remote.autoCheckEnabled = true;
    PersistedWorkspaceState state;
    state.repositories = {neverChecked, exactlyOneInterval, recent, off, remote};

    EXPECT_EQ(scheduler.dueIntegrityChecks(state, now, 7, everythingReachable),
              (QList<QUuid>{neverChecked.id, exactlyOneInterval.id, remote.id}));
    // Without a reading battery and network play no part; with one they do.
    EXPECT_EQ(scheduler.dueIntegrityChecks(state, now, 7, offline(), everythingReachable),
              (QList<QUuid>{neverChecked.id, exactlyOneInterval.id}));
    EXPECT_EQ(scheduler.dueIntegrityChecks(state, now, 7, metered(), everythingReachable),
              (QList<QUuid>{neverChecked.id, exactlyOneInterval.id}));
    // Low battery holds back checks of local and remote locations alike, while being offline or on
    // a hotspot affected only the remote one.
    EXPECT_TRUE(scheduler.dueIntegrityChecks(state, now, 7, onBattery(19), everythingReachable).isEmpty());
    EXPECT_EQ(scheduler.dueIntegrityChecks(state, now, 7, onBattery(20), everythingReachable).size(), 3);
    // An interval of 0 days counts as one.
    recent.lastCheckAt = now.addSecs(-day);
    // The state holds its own copy of the location, so the changed one has to be written back.
    // Exactly one day old, it joins the three others for an interval of 0 or -3.
    state.repositories[2] = recent;
    EXPECT_EQ(scheduler.dueIntegrityChecks(state, now, 0, everythingReachable).size(), 4);
    EXPECT_EQ(scheduler.dueIntegrityChecks(state, now, -3, everythingReachable).size(), 4);
    // Unreachable locations are not due.
    EXPECT_EQ(scheduler.dueIntegrityChecks(state, now, 1,
                                           [&](const RepositoryProfile &location) { return location.id == remote.id; }),
              QList<QUuid>{remote.id});
}

// The age of a plan is counted from its last run or, if it never ran, from its creation. With a
// threshold of 3 days, a run exactly 259200 seconds ago is stale and one a second later is not.
// Manual and disabled plans are left out even after 100 days, but missing sources and destinations
// do not excuse neverRanOld.
TEST_F(PlanSchedulerTest, StalePlans)
{
    const QDateTime now = clock->now();
    BackupPlan ranLongAgo = plan({disk.id});
    ranLongAgo.lastRunAt = now.addSecs(-3 * day);
    BackupPlan ranRecently = plan({disk.id});
    ranRecently.lastRunAt = now.addSecs(-3 * day + 1);
    BackupPlan neverRanOld = plan({});
    neverRanOld.createdAt = now.addDays(-10);
    neverRanOld.sourcePaths = {};
    BackupPlan neverRanNew = plan({disk.id});
    neverRanNew.createdAt = now.addSecs(-hour);
    BackupPlan manual = plan({disk.id}, PlanSchedule::manual);
    manual.lastRunAt = now.addDays(-100);
    BackupPlan disabled = plan({disk.id});
    disabled.isEnabled = false;
    disabled.lastRunAt = now.addDays(-100);
    const auto state = workspace({ranLongAgo, ranRecently, neverRanOld, neverRanNew, manual, disabled});

    const QList<BackupPlan> stale = scheduler.stalePlans(state, now, 3);
    ASSERT_EQ(stale.size(), 2);
    EXPECT_EQ(stale[0], ranLongAgo);
    EXPECT_EQ(stale[1], neverRanOld);
    // Zero or negative thresholds count as one day.
    EXPECT_EQ(scheduler.stalePlans(state, now, 0).size(), 3);
    // With one day as the threshold, ranRecently joins the two from before; neverRanNew is only an
    // hour old and stays out.
    EXPECT_EQ(scheduler.stalePlans(state, now, -1).size(), 3);
}

TEST_F(PlanSchedulerTest, ALastRunFarInTheFutureCountsAsNoRun)
{
    // Recorded while the clock was wrong: more than a day ahead is not believed; up to a day
    // ahead (a time zone or a small drift) still is.
    const QDateTime now = clock->now();
    struct Case
    {
        const char *name;
        QDateTime lastRunAt;
        bool dueAndStale;
    };
    // The limit is inclusive: 86400 seconds ahead is still believed, 86401 is not.
    const Case cases[] = {
        {"a year ahead", now.addDays(365), true},
        {"a day and a second ahead", now.addSecs(day + 1), true},
        {"exactly a day ahead", now.addSecs(day), false},
        {"an hour ahead", now.addSecs(hour), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With a believed future run the hour has not passed, so nothing is due. With a
        // disbelieved one the plan is treated as never run, which makes it due at once and stale
        // by its creation 30 days ago.
        BackupPlan p = plan({disk.id}, PlanSchedule::hourly);
        p.lastRunAt = c.lastRunAt;
        const auto state = workspace({p});
        const QList<DuePlan> dueNow = c.dueAndStale ? QList<DuePlan>{{p.id, GuardDecision::allow()}} : QList<DuePlan>{};
        EXPECT_EQ(due(state), dueNow);
        EXPECT_EQ(scheduler.stalePlans(state, now, 3), c.dueAndStale ? QList<BackupPlan>{p} : QList<BackupPlan>{});
    }
}
