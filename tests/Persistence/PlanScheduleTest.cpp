/*
 * Pins down how backup schedules are stored as text, labelled, advanced to their next firing time
 * and judged overdue. Most cases sit in tables whose rows feed one call each, with the row name
 * traced so that a failure identifies its row. Expected times are built either from Berlin
 * wall-clock text or from UTC text, and the two mix freely because QDateTime equality compares
 * instants. The time zone is passed in explicitly except in the last test, which checks what
 * happens when that argument is left out.
 */
#include "Persistence/PlanSchedule.h"

#include "Support/ScopedTimeZone.h"

#include <gtest/gtest.h>

using namespace halvet;

namespace {

// Passing this zone to each table-driven call keeps those results independent of the zone of the
// machine running the tests.
const QTimeZone berlin("Europe/Berlin");

// A wall-clock time in Berlin that exists exactly once.
QDateTime wall(const char *text)
{
    // The text carries no zone, so this first value is in local time. Only its date and time
    // fields are carried over: "2024-06-10 12:30:00" ends up as 12:30 CEST, which is 10:30Z.
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QDateTime(parsed.date(), parsed.time(), berlin);
}

// An instant written in UTC ("2024-03-31T01:00:00Z"), for times around a clock change.
QDateTime utcAt(const char *text)
{
    // The trailing Z makes Qt::ISODate yield a UTC value, so both passes through a repeated hour
    // can be written without ambiguity.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Serves the tables in two roles: as an expected result it means no next firing, and as a last run
// it means the plan has not run yet.
std::optional<QDateTime> never()
{
    return std::nullopt;
}

TEST(PlanScheduleTest, RawValuesRoundTripAndUnknownTextsAreRejected)
{
    // Row order matters, because the loop compares row i with entry i of allPlanSchedules(). A new
    // schedule needs a row at the same position. Note that the stored text for daily1230 is
    // "daily_12"; the longer "daily_1230" is among the rejected texts.
    const struct
    {
        PlanSchedule schedule;
        const char *raw;
    } cases[] = {
        {PlanSchedule::daily22, "daily_22"},
        {PlanSchedule::daily1230, "daily_12"},
        {PlanSchedule::manual, "manual"},
        {PlanSchedule::hourly, "hourly"},
        {PlanSchedule::every4Hours, "every_4h"},
    };
    // Has to be fatal: the loop indexes allPlanSchedules() by row number, so a shorter list would
    // be read past its end.
    ASSERT_EQ(allPlanSchedules().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].raw);
        EXPECT_EQ(allPlanSchedules()[int(i)], cases[i].schedule);
        EXPECT_EQ(rawValue(cases[i].schedule), QLatin1String(cases[i].raw));
        EXPECT_EQ(planScheduleFromRaw(QLatin1String(cases[i].raw)), cases[i].schedule);
    }
    // Matching is exact: a change of case or a leading space is enough to be rejected, with an
    // empty optional rather than a fallback schedule.
    for (const char *unknown : {"daily_1230", "Daily_22", "HOURLY", "", " manual"})
        EXPECT_FALSE(planScheduleFromRaw(QLatin1String(unknown)).has_value()) << unknown;
}

TEST(PlanScheduleTest, LabelsFollowTheLanguage)
{
    EXPECT_EQ(displayName(PlanSchedule::daily1230, AppLanguage::en), QStringLiteral("Daily at 12:30"));
    EXPECT_EQ(displayName(PlanSchedule::daily1230, AppLanguage::zhHans), QStringLiteral("每日 12:30"));
    EXPECT_EQ(displayName(PlanSchedule::manual, AppLanguage::zhHans), QStringLiteral("仅手动备份"));
    // The summary is a separate text from the display name, even for the same schedule and
    // language.
    EXPECT_EQ(nextSummaryText(PlanSchedule::manual, AppLanguage::zhHans), QStringLiteral("仅手动触发"));
    EXPECT_EQ(nextSummaryText(PlanSchedule::hourly, AppLanguage::en), QStringLiteral("Next hour"));
    EXPECT_EQ(nextSummaryText(PlanSchedule::every4Hours, AppLanguage::en), QStringLiteral("Every 4h"));
}

struct NextFireCase
{
    const char *name;
    PlanSchedule schedule;
    // Exclusive lower bound: a slot falling exactly on this instant does not count as the next
    // one.
    QDateTime after;
    std::optional<QDateTime> expected;
};

TEST(PlanScheduleTest, NextFireDate)
{
    // Slots are wall-clock positions, not fixed intervals from the starting time. Every 4 hours
    // means 00:00, 04:00, 08:00 and so on, so 23:30 leads to 00:00 after half an hour. Over the
    // spring gap, 23:30Z is 00:30 CET and the 04:00 CEST slot is 02:00Z, 2.5 hours later; over the
    // autumn change the same wall-clock step takes 4.5 hours. A repeated hour fires only once:
    // from 00:30Z, the first 02:30, hourly skips the second 02:00 (01:00Z) and gives 03:00 CET,
    // 02:00Z.
    const NextFireCase cases[] = {
        {"manual never fires", PlanSchedule::manual, wall("2024-06-10 12:00:00"), never()},
        {"daily 12:30 before the slot", PlanSchedule::daily1230, wall("2024-06-10 12:29:59"), wall("2024-06-10 12:30:00")},
        {"daily 12:30 exactly at the slot", PlanSchedule::daily1230, wall("2024-06-10 12:30:00"), wall("2024-06-11 12:30:00")},
        {"daily 22 exactly at the slot", PlanSchedule::daily22, wall("2024-06-10 22:00:00"), wall("2024-06-11 22:00:00")},
        {"daily 22 across a month end", PlanSchedule::daily22, wall("2024-06-30 23:00:00"), wall("2024-07-01 22:00:00")},
        {"hourly mid-hour", PlanSchedule::hourly, wall("2024-06-10 09:15:30"), wall("2024-06-10 10:00:00")},
        {"hourly exactly on the hour", PlanSchedule::hourly, wall("2024-06-10 10:00:00"), wall("2024-06-10 11:00:00")},
        {"hourly at midnight", PlanSchedule::hourly, wall("2024-06-10 23:59:59"), wall("2024-06-11 00:00:00")},
        {"every 4 hours late evening", PlanSchedule::every4Hours, wall("2024-06-10 23:30:00"), wall("2024-06-11 00:00:00")},
        {"every 4 hours exactly at a slot", PlanSchedule::every4Hours, wall("2024-06-10 04:00:00"), wall("2024-06-10 08:00:00")},
        {"every 4 hours just before a slot", PlanSchedule::every4Hours, wall("2024-06-10 15:59:59"), wall("2024-06-10 16:00:00")},

        // Spring forward in Berlin on 2024-03-31: 02:00 CET becomes 03:00 CEST (01:00Z).
        {"daily 22 over the spring change keeps the wall clock", PlanSchedule::daily22,
         utcAt("2024-03-30T21:00:00Z"), utcAt("2024-03-31T20:00:00Z")},
        {"hourly into the gap takes the next existing time", PlanSchedule::hourly,
         utcAt("2024-03-31T00:30:00Z"), utcAt("2024-03-31T01:00:00Z")},
        {"every 4 hours over the gap", PlanSchedule::every4Hours,
         utcAt("2024-03-30T23:30:00Z"), utcAt("2024-03-31T02:00:00Z")},
        // Fall back on 2024-10-27: 03:00 CEST becomes 02:00 CET (01:00Z), 02:xx repeats.
        {"daily 22 over the autumn change keeps the wall clock", PlanSchedule::daily22,
         utcAt("2024-10-26T20:00:00Z"), utcAt("2024-10-27T21:00:00Z")},
        {"hourly into the repeated hour takes the first", PlanSchedule::hourly,
         utcAt("2024-10-26T23:30:00Z"), utcAt("2024-10-27T00:00:00Z")},
        {"hourly inside the first repeated hour", PlanSchedule::hourly,
         utcAt("2024-10-27T00:30:00Z"), utcAt("2024-10-27T02:00:00Z")},
        {"hourly inside the second repeated hour", PlanSchedule::hourly,
         utcAt("2024-10-27T01:30:00Z"), utcAt("2024-10-27T02:00:00Z")},
        {"every 4 hours over the repeated hour", PlanSchedule::every4Hours,
         utcAt("2024-10-26T22:30:00Z"), utcAt("2024-10-27T03:00:00Z")},
    };
    for (const NextFireCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextFireDate(c.schedule, c.after, berlin), c.expected);
    }
}

TEST(PlanScheduleTest, NextFireDateWhereMidnightDoesNotExist)
{
    // Santiago moves from 00:00 -04 straight to 01:00 -03 on 2024-09-08 (04:00Z).
    const QTimeZone santiago("America/Santiago");
    // Without valid zone data the expectations below would mean nothing, so the test stops here.
    ASSERT_TRUE(santiago.isValid());
    // 01:30Z is 21:30 on the evening before. The midnight slot falls in the gap, so the first
    // existing time after it, 01:00 -03, is expected instead of a jump to 04:00.
    EXPECT_EQ(nextFireDate(PlanSchedule::every4Hours, utcAt("2024-09-08T01:30:00Z"), santiago),
              utcAt("2024-09-08T04:00:00Z"));
    EXPECT_EQ(nextFireDate(PlanSchedule::hourly, utcAt("2024-09-08T03:30:00Z"), santiago), utcAt("2024-09-08T04:00:00Z"));
    // Starting from the instant that stood in for the missing midnight must move on to 02:00 -03,
    // not return the same instant again.
    EXPECT_EQ(nextFireDate(PlanSchedule::hourly, utcAt("2024-09-08T04:00:00Z"), santiago), utcAt("2024-09-08T05:00:00Z"));
}

struct OverdueCase
{
    const char *name;
    PlanSchedule schedule;
    QDateTime now;
    // Empty means never run, which makes every schedule in the table except manual overdue at
    // once, whatever the time of day.
    std::optional<QDateTime> lastRunAt;
    bool expected;
};

TEST(PlanScheduleTest, IsOverdue)
{
    const QDateTime noon = wall("2024-06-10 12:00:00");
    // Two rules are at work. Hourly and every 4 hours compare elapsed seconds with 3600 and 14400,
    // inclusive, so a future last run gives a negative span and is not due. Daily schedules ask
    // whether the last run precedes the latest slot at or before now; at 03:00 on the 10th that
    // slot is 22:00 on the 9th, so a run at 21:00 is overdue, while a run exactly on a slot covers
    // it. Daily is not a 24-hour count: after spring forward a run is due again after 22 h 55 min.
    const OverdueCase cases[] = {
        {"manual without a run", PlanSchedule::manual, noon, never(), false},
        {"manual long after a run", PlanSchedule::manual, noon, noon.addDays(-30), false},
        {"hourly never run", PlanSchedule::hourly, noon, never(), true},
        {"hourly one second short", PlanSchedule::hourly, noon, noon.addSecs(-3599), false},
        {"hourly exactly an hour", PlanSchedule::hourly, noon, noon.addSecs(-3600), true},
        {"hourly counts elapsed time, not full hours", PlanSchedule::hourly, wall("2024-06-10 12:59:00"),
         wall("2024-06-10 12:01:00"), false},
        {"every 4 hours never run", PlanSchedule::every4Hours, noon, never(), true},
        {"every 4 hours one second short", PlanSchedule::every4Hours, noon, noon.addSecs(-14399), false},
        {"every 4 hours exactly", PlanSchedule::every4Hours, noon, noon.addSecs(-14400), true},
        {"daily 22 just before the slot, ran after yesterday's", PlanSchedule::daily22,
         wall("2024-06-10 21:59:59"), wall("2024-06-09 22:05:00"), false},
        {"daily 22 at the slot, ran after yesterday's", PlanSchedule::daily22, wall("2024-06-10 22:00:00"),
         wall("2024-06-09 22:05:00"), true},
        {"daily 22 at night, missed yesterday's slot", PlanSchedule::daily22, wall("2024-06-10 03:00:00"),
         wall("2024-06-09 21:00:00"), true},
        {"daily 22 ran exactly at the slot", PlanSchedule::daily22, wall("2024-06-10 23:00:00"),
         wall("2024-06-10 22:00:00"), false},
        {"daily 22 missed many slots is simply due", PlanSchedule::daily22, wall("2024-06-10 23:00:00"),
         wall("2024-06-01 22:30:00"), true},
        {"daily 12:30 never run, early morning", PlanSchedule::daily1230, wall("2024-06-10 00:00:01"), never(), true},
        {"daily 12:30 never run, at the slot", PlanSchedule::daily1230, wall("2024-06-10 12:30:00"), never(), true},
        {"daily 12:30 never run, late evening", PlanSchedule::daily1230, wall("2024-06-10 23:59:59"), never(), true},
        {"daily 12:30 ran this morning, before the slot", PlanSchedule::daily1230, wall("2024-06-10 12:29:59"),
         wall("2024-06-10 08:00:00"), false},

        // The clock was set back: the recorded last run lies in the future.
        {"hourly with a future last run", PlanSchedule::hourly, noon, noon.addSecs(600), false},
        {"hourly an hour after the future last run", PlanSchedule::hourly, noon.addSecs(4200), noon.addSecs(600), true},
        {"daily 22 with a future last run", PlanSchedule::daily22, wall("2024-06-10 23:00:00"),
         wall("2024-06-11 09:00:00"), false},
        {"daily 22 before the first slot after the future last run", PlanSchedule::daily22,
         wall("2024-06-11 21:59:59"), wall("2024-06-11 09:00:00"), false},
        {"daily 22 once that slot has passed", PlanSchedule::daily22, wall("2024-06-11 22:00:00"),
         wall("2024-06-11 09:00:00"), true},

        // Across the spring change: yesterday's 22:00 CET and today's 22:00 CEST are 23 h apart.
        {"daily 22 after spring forward, before today's slot", PlanSchedule::daily22,
         utcAt("2024-03-31T19:59:59Z"), utcAt("2024-03-30T21:05:00Z"), false},
        {"daily 22 after spring forward, at today's slot", PlanSchedule::daily22, utcAt("2024-03-31T20:00:00Z"),
         utcAt("2024-03-30T21:05:00Z"), true},
        // Across the autumn change: 25 h between the slots.
        {"daily 22 after fall back, before today's slot", PlanSchedule::daily22, utcAt("2024-10-27T20:59:59Z"),
         utcAt("2024-10-26T20:05:00Z"), false},
        {"daily 22 after fall back, at today's slot", PlanSchedule::daily22, utcAt("2024-10-27T21:00:00Z"),
         utcAt("2024-10-26T20:05:00Z"), true},
        {"hourly counts real seconds across the repeated hour", PlanSchedule::hourly,
         utcAt("2024-10-27T01:10:00Z"), utcAt("2024-10-27T00:50:00Z"), false},
    };
    for (const OverdueCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isOverdue(c.schedule, c.now, c.lastRunAt, berlin), c.expected);
    }
}

// Leaves out the zone argument, so slots must follow the current local zone. The inner blocks end
// one zone object's lifetime before the next begins, and the same two instants give opposite
// answers in them.
TEST(PlanScheduleTest, DefaultCalendarIsTheUsersTimeZone)
{
    {
        const test::ScopedTimeZone zone("Europe/Berlin");
        // 20:30Z is 22:30 in Berlin in summer: today's slot has passed.
        EXPECT_TRUE(isOverdue(PlanSchedule::daily22, utcAt("2024-06-10T20:30:00Z"), utcAt("2024-06-10T03:00:00Z")));
        // 21:00Z is exactly 22:00 CET, so the next slot is 22:00 CEST the following day, only 23
        // hours on: the default zone brings its clock changes with it.
        EXPECT_EQ(nextFireDate(PlanSchedule::daily22, utcAt("2024-03-30T21:00:00Z")), utcAt("2024-03-31T20:00:00Z"));
    }
    {
        const test::ScopedTimeZone zone("America/New_York");
        // The same instants are 16:30 in New York: the last run (23:00 the evening before) is after
        // the most recent slot.
        EXPECT_FALSE(isOverdue(PlanSchedule::daily22, utcAt("2024-06-10T20:30:00Z"), utcAt("2024-06-10T03:00:00Z")));
        // At 16:30 in New York the 22:00 slot of the same day is still ahead, and in UTC it falls
        // on the next date, 02:00Z on the 11th.
        EXPECT_EQ(nextFireDate(PlanSchedule::daily22, utcAt("2024-06-10T20:30:00Z")), utcAt("2024-06-11T02:00:00Z"));
    }
}

} // namespace
