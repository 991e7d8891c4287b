#include "Services/RelativeDateFormatter.h"

#include "Support/ScopedTimeZone.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace halvet;
using halvet::test::ScopedTimeZone;

TEST(RelativeDateFormatterTest, NamedFormsAndWideUnitsInBothLanguages)
{
    const ScopedTimeZone zone("Europe/Berlin");
    const QDateTime now(QDate(2025, 6, 18), QTime(14, 30), QTimeZone("Europe/Berlin"));
    struct Case
    {
        const char *name;
        QDateTime date;
        const char *en;
        const char *zh;
    };
    const Case cases[] = {
        {"same instant", now, "now", "现在"},
        {"seconds", now.addSecs(-42), "42 seconds ago", "42秒钟前"},
        {"minutes", now.addSecs(-3 * 60 - 59), "3 minutes ago", "3分钟前"},
        {"hours", now.addSecs(-5 * 3600), "5 hours ago", "5小时前"},
        {"23 hours, yesterday on the calendar", now.addSecs(-23 * 3600), "23 hours ago", "23小时前"},
        {"30 hours", now.addSecs(-30 * 3600), "yesterday", "昨天"},
        {"two days", now.addDays(-2), "2 days ago", "前天"},
        {"ten days", now.addDays(-10), "last week", "上周"},
        {"three months", now.addMonths(-3).addDays(-2), "3 months ago", "3个月前"},
        {"a year and a half", now.addMonths(-18), "last year", "去年"},
        {"two hours ahead", now.addSecs(2 * 3600 + 5), "in 2 hours", "2小时后"},
        {"a day ahead", now.addDays(1), "tomorrow", "明天"},
        {"three days ahead", now.addDays(3).addSecs(60), "in 3 days", "3天后"},
        {"a UTC time is the same instant", now.toUTC().addSecs(-120), "2 minutes ago", "2分钟前"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RelativeDateFormatter::format(c.date, now, ResolvedLanguage::en), QString::fromUtf8(c.en)) << c.name;
        EXPECT_EQ(RelativeDateFormatter::format(c.date, now, ResolvedLanguage::zh), QString::fromUtf8(c.zh)) << c.name;
    }
}

TEST(RelativeDateFormatterTest, CalendarUnitsFollowTheLocalZone)
{
    // The day of the spring change is 23 hours long: noon the day before is a calendar day back,
    // though only 23 hours apart.
    const ScopedTimeZone zone("Europe/Berlin");
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime now(QDate(2025, 3, 30), QTime(12, 0), berlin);
    EXPECT_EQ(RelativeDateFormatter::format(QDateTime(QDate(2025, 3, 29), QTime(12, 0), berlin), now,
                                            ResolvedLanguage::en),
              QStringLiteral("yesterday"));
    // Month ends: a month back from 31 March is 28 February, 31 days earlier.
    EXPECT_EQ(RelativeDateFormatter::format(QDateTime(QDate(2025, 2, 28), QTime(9, 0), berlin),
                                            QDateTime(QDate(2025, 3, 31), QTime(9, 0), berlin), ResolvedLanguage::en),
              QStringLiteral("last month"));
    EXPECT_EQ(RelativeDateFormatter::format(QDateTime(), now, ResolvedLanguage::en), QString());
}
