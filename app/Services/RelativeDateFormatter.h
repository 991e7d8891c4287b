#pragma once

#include "Localization/ResolvedLanguage.h"

#include <QDateTime>
#include <QString>

namespace halvet {

// A time relative to another in words ("3 minutes ago", "yesterday", "in 2 hours"; "3分钟前",
// "昨天", "2小时后"), through ICU's relative date-time formatter: named forms where the locale has
// them, wide units, en_US for English and zh_Hans_CN for Chinese.
class RelativeDateFormatter
{
public:
    // The difference is taken in calendar units of the local time zone (years, months, weeks,
    // days, hours, minutes, seconds, each counted whole), and the largest unit that is not zero
    // is shown: 30 hours ago is "yesterday", 3 hours into tomorrow is "in 3 hours".
    static QString format(const QDateTime &date, const QDateTime &now, ResolvedLanguage language);
};

} // namespace halvet
