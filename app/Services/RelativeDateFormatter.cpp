#include "RelativeDateFormatter.h"

#include <QLocale>

#include <memory>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace halvet {
namespace {

struct Difference
{
    qint64 amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
};

// The largest whole calendar unit between the two local times, signed: the cursor moves from `now`
// towards `date` by as many units of each size as fit without passing it.
Difference largestUnit(const QDateTime &now, const QDateTime &date)
{
    const int direction = date >= now ? 1 : -1;
    const auto passes = [&](const QDateTime &moved) { return direction > 0 ? moved > date : moved < date; };
    QDateTime cursor = now;
    // Steps as many units as fit, starting from an estimate that is at most one unit too far.
    const auto step = [&](qint64 estimate, const auto &moved) {
        qint64 count = estimate;
        while (count != 0 && passes(moved(count)))
            count -= direction;
        if (count != 0)
            cursor = moved(count);
        return count;
    };

    const QDate from = now.date();
    const QDate to = date.date();
    if (const qint64 years = step(to.year() - from.year(), [&](qint64 n) { return cursor.addYears(int(n)); }))
        return {years, UDAT_REL_UNIT_YEAR};
    const qint64 monthEstimate = (to.year() - cursor.date().year()) * 12 + to.month() - cursor.date().month();
    if (const qint64 months = step(monthEstimate, [&](qint64 n) { return cursor.addMonths(int(n)); }))
        return {months, UDAT_REL_UNIT_MONTH};
    const qint64 days = step(cursor.date().daysTo(to), [&](qint64 n) { return cursor.addDays(n); });
    if (days / 7 != 0)
        return {days / 7, UDAT_REL_UNIT_WEEK};
    if (days != 0)
        return {days, UDAT_REL_UNIT_DAY};
    const qint64 seconds = cursor.secsTo(date);
    if (seconds / 3600 != 0)
        return {seconds / 3600, UDAT_REL_UNIT_HOUR};
    if (seconds / 60 != 0)
        return {seconds / 60, UDAT_REL_UNIT_MINUTE};
    return {seconds, UDAT_REL_UNIT_SECOND};
}

// ICU's formatter of the language, made once on each thread that formats (it loads the locale's
// data; a formatter is not to be shared between threads). Null without ICU's data.
const icu::RelativeDateTimeFormatter *formatterFor(bool english)
{
    struct Made
    {
        std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
        bool tried = false;
    };
    thread_local Made made[2];
    Made &mine = made[english ? 1 : 0];
    if (!mine.tried) {
        mine.tried = true;
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
            icu::Locale(english ? "en_US" : "zh_Hans_CN"), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_SUCCESS(status))
            mine.formatter = std::move(formatter);
    }
    return mine.formatter.get();
}

} // namespace

QString RelativeDateFormatter::format(const QDateTime &date, const QDateTime &now, ResolvedLanguage language)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const bool english = language == ResolvedLanguage::en;
    const Difference difference = largestUnit(now.toLocalTime(), date.toLocalTime());

    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    const icu::RelativeDateTimeFormatter *formatter = formatterFor(english);
    if (formatter)
        formatter->format(double(difference.amount), difference.unit, text, status);
    if (!formatter || U_FAILURE(status)) {
        // Without ICU's data, the plain date and time of the language still say when.
        const QLocale locale(english ? QStringLiteral("en_US") : QStringLiteral("zh_Hans_CN"));
        return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
    }
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace halvet
