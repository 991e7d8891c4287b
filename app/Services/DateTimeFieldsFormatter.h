#pragma once

#include "Localization/AppLanguage.h"

#include <QDateTime>
#include <QString>

namespace halvet {

// A date and time in the window's locale (en_US for English, zh_Hans_CN for Chinese) built from
// a set of fields, in the order and with the separators that locale uses for them: the
// abbreviated month name, the day, the hour (with an abbreviated AM/PM marker where the locale
// keeps a 12-hour clock) and the minute, with or without the year. Shown in local time.
class DateTimeFieldsFormatter
{
public:
    enum class Fields {
        monthDayTime,
        yearMonthDayTime,
    };

    static QString format(const QDateTime &date, Fields fields, AppLanguage language);
};

} // namespace halvet
