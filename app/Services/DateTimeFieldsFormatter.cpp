#include "DateTimeFieldsFormatter.h"

#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace halvet {

QString DateTimeFieldsFormatter::format(const QDateTime &date, Fields fields, AppLanguage language)
{
    if (!date.isValid())
        return {};
    const bool english = resolved(language) == ResolvedLanguage::en;
    // "j" is the locale's preferred hour, with its day-period marker where it uses one.
    const icu::UnicodeString skeleton(fields == Fields::yearMonthDayTime ? "yMMMdjmm" : "MMMdjmm");
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createInstanceForSkeleton(skeleton, icu::Locale(english ? "en_US" : "zh_Hans_CN"), status));
    if (U_FAILURE(status) || !formatter) {
        const QLocale fallback = locale(language);
        return fallback.toString(date.toLocalTime(), QLocale::ShortFormat);
    }
    // The zone Qt takes as local now, not the one ICU read at its first use.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    icu::UnicodeString text;
    formatter->format(UDate(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace halvet
