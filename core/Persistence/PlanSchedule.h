#pragma once

#include "Localization/AppLanguage.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace halvet {

// When the application runs a plan by itself. The raw values are what the workspace file stores
// (and the identity of a case); "daily_12" is the 12:30 slot and must stay that way so that
// existing files keep loading.
enum class PlanSchedule {
    daily22,
    daily1230,
    manual,
    hourly,
    every4Hours,
};

// Every case, in picker order.
const QList<PlanSchedule> &allPlanSchedules();

QString rawValue(PlanSchedule schedule);
// nullopt for a text outside the table (matched exactly).
std::optional<PlanSchedule> planScheduleFromRaw(const QString &raw);

// The schedule's label for pickers and plan pages.
QString displayName(PlanSchedule schedule, AppLanguage language);
// The short next-run text of the tray popover and the plan page.
QString nextSummaryText(PlanSchedule schedule, AppLanguage language);

// All calendar arithmetic below uses wall-clock times in `calendar` (the user's time zone by
// default). A wall-clock time that does not exist (a daylight-saving gap) becomes the next
// existing time; of a wall-clock time that occurs twice, the first is taken.

// The next instant strictly after `after` at which the schedule fires; nullopt for manual.
std::optional<QDateTime> nextFireDate(PlanSchedule schedule, const QDateTime &after,
                                      const QTimeZone &calendar = QTimeZone::systemTimeZone());

// Whether a scheduled run is due at `now` given the plan's last run. Hourly and four-hourly
// schedules count elapsed time since the last run; daily ones are due once after each missed
// slot, however many slots were missed.
bool isOverdue(PlanSchedule schedule, const QDateTime &now, const std::optional<QDateTime> &lastRunAt,
               const QTimeZone &calendar = QTimeZone::systemTimeZone());

} // namespace halvet
