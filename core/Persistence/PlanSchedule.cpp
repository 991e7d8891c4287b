/*
 * Maps schedules to their stored texts and labels, and works out when a plan next fires and
 * whether a run is due. Wall-clock slots pass through instantFor, which turns a date and time in a
 * zone into one UTC instant; nextFireDate then picks the earliest such instant after a given
 * moment. isOverdue uses the same conversion for the daily schedules but plain elapsed time for
 * the hourly and four-hourly ones. Apart from one constant list, nothing is kept between calls.
 */
#include "PlanSchedule.h"

#include <QSet>
#include <algorithm>
#include <array>

namespace halvet {

namespace {

constexpr qint64 secondsPerHour = 3600;

struct ScheduleRow
{
    PlanSchedule schedule;
    const char *raw;
};

// The row order is the order allPlanSchedules returns. A new enum case needs a row here, otherwise
// rawValue gives an empty string for it and planScheduleFromRaw cannot read it back.
constexpr std::array<ScheduleRow, 5> scheduleTable{{
    {PlanSchedule::daily22, "daily_22"},
    {PlanSchedule::daily1230, "daily_12"},
    {PlanSchedule::manual, "manual"},
    {PlanSchedule::hourly, "hourly"},
    {PlanSchedule::every4Hours, "every_4h"},
}};

// UTC offset of the zone at an instant (seconds since the epoch).
qint64 offsetAt(const QTimeZone &zone, qint64 instant)
{
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC));
}

// The wall-clock date and time in the zone, as seconds counted as if the wall clock were UTC.
qint64 wallSeconds(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

QDateTime wallClock(const QDateTime &instant, const QTimeZone &zone)
{
    return instant.toTimeZone(zone);
}

// The instant at which the zone's clock shows the given wall-clock time: the first of two when
// the time repeats, the start of the next existing time when it falls into a gap. nullopt only
// for an invalid date or time.
std::optional<qint64> instantFor(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const qint64 wall = wallSeconds(date, time);

    // Every offset in force within reach of this wall-clock time (offsets stay within ±14 h and
    // no zone changes them twice within six hours).
    QSet<qint64> offsets;
    // Samples the offset every six hours, from 18 hours before to 18 hours after the wall time
    // read as UTC. The wanted instant is at most 14 hours away, so it lies between two samples and
    // its offset is one of theirs.
    for (int step = -3; step <= 3; ++step)
        offsets.insert(offsetAt(zone, wall + step * 6 * secondsPerHour));

    std::optional<qint64> earliest;
    for (const qint64 offset : offsets) {
        const qint64 candidate = wall - offset;
        // A candidate counts only if the zone really has that offset at that instant. When clocks
        // go back from +2 to +1 at 03:00, the wall time 02:30 matches both 00:30 and 01:30 UTC,
        // and the earlier one is kept.
        if (offsetAt(zone, candidate) == offset && (!earliest || candidate < *earliest))
            earliest = candidate;
    }
    if (earliest)
        return earliest;

    // A gap: find the transition, the first instant whose wall clock lies beyond `wall`.
    const auto [minOffset, maxOffset] = std::minmax_element(offsets.cbegin(), offsets.cend());
    // The largest offset gives the earliest instant and the smallest the latest, so the two
    // enclose the transition. With clocks going from +1 to +2 at 01:00 UTC, the missing time 02:30
    // gives the bounds 00:30 and 01:30 UTC.
    qint64 below = wall - *maxOffset; // shows a wall time before `wall`
    qint64 above = wall - *minOffset; // shows a wall time after `wall`
    // Halves the range while keeping below before the gap and above after it. In the example it
    // ends with above at 01:00 UTC, when the clock shows 03:00.
    while (above - below > 1) {
        const qint64 middle = below + (above - below) / 2;
        if (middle + offsetAt(zone, middle) > wall)
            above = middle;
        else
            below = middle;
    }
    return above;
}

// The result is in UTC, but QDateTime compares by instant, so callers can compare it directly with
// a time given in another zone.
std::optional<QDateTime> instantAt(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    const std::optional<qint64> seconds = instantFor(date, time, zone);
    if (!seconds)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
}

// nextFireDate and isOverdue dereference this result unchecked for the daily schedules, so each
// case they treat as daily must have a slot here.
std::optional<QTime> dailySlot(PlanSchedule schedule)
{
    switch (schedule) {
    case PlanSchedule::daily22:
        return QTime(22, 0, 0);
    case PlanSchedule::daily1230:
        return QTime(12, 30, 0);
    default:
        return std::nullopt;
    }
}

// The next instant strictly after `after` whose wall clock shows `hour`:00:00.
std::optional<QDateTime> nextAtHour(int hour, const QDateTime &after, const QTimeZone &zone)
{
    const QDate day = wallClock(after, zone).date();
    // Today serves while the hour is still ahead, tomorrow once it has been reached or passed. The
    // days are counted on the zone's calendar, not in steps of 24 hours.
    for (int ahead = 0; ahead <= 2; ++ahead) {
        const std::optional<QDateTime> candidate = instantAt(day.addDays(ahead), QTime(hour, 0, 0), zone);
        if (candidate && *candidate > after)
            return candidate;
    }
    return std::nullopt;
}

// The next full hour strictly after `after`, stepping through the wall clock hour by hour.
std::optional<QDateTime> nextFullHour(const QDateTime &after, const QTimeZone &zone)
{
    const QDateTime local = wallClock(after, zone);
    // Holding the local hour as a UTC value makes each added 3600 seconds move the wall clock by
    // exactly one hour, across midnight too and regardless of the zone's clock changes. Both 14:00
    // and 14:20 lead to 15:00 first.
    QDateTime wallHour(local.date(), QTime(local.time().hour(), 0, 0), Qt::UTC);
    for (int step = 0; step < 48; ++step) {
        wallHour = wallHour.addSecs(secondsPerHour);
        const std::optional<QDateTime> candidate = instantAt(wallHour.date(), wallHour.time(), zone);
        if (candidate && *candidate > after)
            return candidate;
    }
    return std::nullopt;
}

std::optional<QDateTime> nextDaily(const QTime &slot, const QDateTime &after, const QTimeZone &zone)
{
    const QDate day = wallClock(after, zone).date();
    const std::optional<QDateTime> today = instantAt(day, slot, zone);
    if (!today)
        return std::nullopt;
    // The comparison is strict: asked at exactly 22:00, the 22:00 schedule answers with tomorrow,
    // so passing in a fire time does not return it again.
    if (*today > after)
        return today;
    return instantAt(day.addDays(1), slot, zone);
}

bool dailyIsOverdue(const QTime &slot, const QDateTime &now, const std::optional<QDateTime> &lastRunAt,
                    const QTimeZone &zone)
{
    const QDate day = wallClock(now, zone).date();
    const std::optional<QDateTime> todaysSlot = instantAt(day, slot, zone);
    if (!todaysSlot)
        return false;
    // Looks for the latest slot that is not after now. On Tuesday at 09:00 the 22:00 slot is
    // Monday's, so a last run on Monday at 21:00 is overdue and one at 23:00 is not.
    QDateTime mostRecent = *todaysSlot;
    if (*todaysSlot > now) {
        if (const std::optional<QDateTime> yesterdays = instantAt(day.addDays(-1), slot, zone))
            mostRecent = *yesterdays;
    }
    // A run exactly at the slot satisfies it, and only the latest slot is compared, so several
    // missed days call for a single run.
    if (lastRunAt)
        return *lastRunAt < mostRecent;
    // A plan that has never run is due as soon as some slot has passed, which yesterday's slot
    // normally ensures.
    return now >= mostRecent;
}

bool elapsedAtLeast(const QDateTime &now, const std::optional<QDateTime> &lastRunAt, qint64 seconds)
{
    if (!lastRunAt)
        return true;
    // Counts in milliseconds, so 3599999 ms is still short of an hour. If the clock was set back
    // and the last run lies in the future, the difference is negative and nothing is due.
    return now.toMSecsSinceEpoch() - lastRunAt->toMSecsSinceEpoch() >= seconds * 1000;
}

} // namespace

const QList<PlanSchedule> &allPlanSchedules()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<PlanSchedule> all = [] {
        QList<PlanSchedule> list;
        for (const ScheduleRow &row : scheduleTable)
            list.append(row.schedule);
        return list;
    }();
    return all;
}

QString rawValue(PlanSchedule schedule)
{
    for (const ScheduleRow &row : scheduleTable) {
        if (row.schedule == schedule)
            return QString::fromLatin1(row.raw);
    }
    return {};
}

std::optional<PlanSchedule> planScheduleFromRaw(const QString &raw)
{
    for (const ScheduleRow &row : scheduleTable) {
        if (raw == QLatin1String(row.raw))
            return row.schedule;
    }
    return std::nullopt;
}

QString displayName(PlanSchedule schedule, AppLanguage language)
{
    switch (schedule) {
    case PlanSchedule::daily22:
        return localized(language, QStringLiteral("每日 22:00"), QStringLiteral("Daily at 22:00"));
    case PlanSchedule::daily1230:
        return localized(language, QStringLiteral("每日 12:30"), QStringLiteral("Daily at 12:30"));
    case PlanSchedule::manual:
        return localized(language, QStringLiteral("仅手动备份"), QStringLiteral("Manual only"));
    case PlanSchedule::hourly:
        return localized(language, QStringLiteral("每小时"), QStringLiteral("Hourly"));
    case PlanSchedule::every4Hours:
        return localized(language, QStringLiteral("每 4 小时"), QStringLiteral("Every 4 hours"));
    }
    return {};
}

QString nextSummaryText(PlanSchedule schedule, AppLanguage language)
{
    switch (schedule) {
    case PlanSchedule::daily22:
        return localized(language, QStringLiteral("每日 22:00"), QStringLiteral("Daily 22:00"));
    case PlanSchedule::daily1230:
        return localized(language, QStringLiteral("每日 12:30"), QStringLiteral("Daily 12:30"));
    case PlanSchedule::manual:
        return localized(language, QStringLiteral("仅手动触发"), QStringLiteral("Manual only"));
    case PlanSchedule::hourly:
        return localized(language, QStringLiteral("每小时整点"), QStringLiteral("Next hour"));
    case PlanSchedule::every4Hours:
        return localized(language, QStringLiteral("每 4 小时"), QStringLiteral("Every 4h"));
    }
    return {};
}

std::optional<QDateTime> nextFireDate(PlanSchedule schedule, const QDateTime &after, const QTimeZone &calendar)
{
    switch (schedule) {
    case PlanSchedule::manual:
        return std::nullopt;
    case PlanSchedule::daily22:
    case PlanSchedule::daily1230:
        return nextDaily(*dailySlot(schedule), after, calendar);
    case PlanSchedule::hourly:
        if (const std::optional<QDateTime> next = nextFullHour(after, calendar))
            return next;
        // Reached only when no full hour was found; the schedule then still gets a time, since
        // nullopt means no automatic run.
        return after.addSecs(secondsPerHour);
    case PlanSchedule::every4Hours: {
        std::optional<QDateTime> earliest;
        // The slots are fixed at 00, 04, 08, 12, 16 and 20 o'clock. After 13:10, the 16:00
        // candidate is today's while 00:00, 04:00, 08:00 and 12:00 are tomorrow's, so 16:00 wins.
        for (int hour = 0; hour < 24; hour += 4) {
            const std::optional<QDateTime> candidate = nextAtHour(hour, after, calendar);
            if (candidate && (!earliest || *candidate < *earliest))
                earliest = candidate;
        }
        if (earliest)
            return earliest;
        return after.addSecs(4 * secondsPerHour);
    }
    }
    return std::nullopt;
}

bool isOverdue(PlanSchedule schedule, const QDateTime &now, const std::optional<QDateTime> &lastRunAt,
               const QTimeZone &calendar)
{
    switch (schedule) {
    case PlanSchedule::manual:
        return false;
    case PlanSchedule::hourly:
        // Elapsed time is independent of the wall-clock slots of nextFireDate: after a run at
        // 13:10 the next slot is 14:00, but the plan is overdue only from 14:10.
        return elapsedAtLeast(now, lastRunAt, secondsPerHour);
    case PlanSchedule::every4Hours:
        return elapsedAtLeast(now, lastRunAt, 4 * secondsPerHour);
    case PlanSchedule::daily22:
    case PlanSchedule::daily1230:
        return dailyIsOverdue(*dailySlot(schedule), now, lastRunAt, calendar);
    }
    return false;
}

} // namespace halvet
