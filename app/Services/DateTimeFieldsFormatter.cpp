#include "DateTimeFieldsFormatter.h"

#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace halvet {

namespace {

// One formatter per set of fields and language on each thread (a formatter is not to be shared
// between threads), in the zone it was last given.
struct CachedFormatter
{
    std::unique_ptr<icu::DateFormat> formatter;
    QByteArray zone;
};

icu::DateFormat *formatterFor(DateTimeFieldsFormatter::Fields fields, bool english)
{
    thread_local CachedFormatter cache[2][2];
    CachedFormatter &cached = cache[fields == DateTimeFieldsFormatter::Fields::yearMonthDayTime][english];
    if (!cached.formatter) {
        // "j" is the locale's preferred hour, with its day-period marker where it uses one.
        const icu::UnicodeString skeleton(fields == DateTimeFieldsFormatter::Fields::yearMonthDayTime ? "yMMMdjmm"
                                                                                                     : "MMMdjmm");
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createInstanceForSkeleton(
            skeleton, icu::Locale(english ? "en_US" : "zh_Hans_CN"), status));
        if (U_FAILURE(status) || !formatter)
            return nullptr;
        cached.formatter = std::move(formatter);
        cached.zone.clear();
    }
    // The zone Qt takes as local now, not the one ICU read at its first use.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (zone != cached.zone) {
        cached.formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
        cached.zone = zone;
    }
    return cached.formatter.get();
}

} // namespace

QString DateTimeFieldsFormatter::format(const QDateTime &date, Fields fields, AppLanguage language)
{
    if (!date.isValid())
        return {};
    const bool english = resolved(language) == ResolvedLanguage::en;
    icu::DateFormat *formatter = formatterFor(fields, english);
    if (!formatter) {
        const QLocale fallback = locale(language);
        return fallback.toString(date.toLocalTime(), QLocale::ShortFormat);
    }
    icu::UnicodeString text;
    formatter->format(UDate(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace halvet
