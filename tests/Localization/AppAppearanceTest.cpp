/*
 * Pins the stored names of the appearance setting, their way back to values, and the titles shown
 * for them.
 */
#include "Localization/AppAppearance.h"

#include <gtest/gtest.h>

using namespace halvet;

TEST(AppAppearanceTest, RawValuesMatchExactly)
{
    // The order counts too, since lists are compared item by item.
    EXPECT_EQ(allAppAppearances(), (QList<AppAppearance>{AppAppearance::system, AppAppearance::light, AppAppearance::dark}));
    EXPECT_EQ(rawValue(AppAppearance::system), QStringLiteral("system"));
    EXPECT_EQ(rawValue(AppAppearance::light), QStringLiteral("light"));
    EXPECT_EQ(rawValue(AppAppearance::dark), QStringLiteral("dark"));
    for (auto appearance : allAppAppearances())
        EXPECT_EQ(appAppearanceFromRaw(rawValue(appearance)), appearance);
    // Reading a stored value is exact: other letter case, a trailing space or an unknown word
    // gives no value rather than a default.
    for (const char *raw : {"Dark", "LIGHT", "auto", "", "dark "})
        EXPECT_EQ(appAppearanceFromRaw(QString::fromUtf8(raw)), std::nullopt) << raw;
}

TEST(AppAppearanceTest, OptionTitlesFollowDisplayLanguage)
{
    // The second argument is the language the title is shown in.
    EXPECT_EQ(optionTitle(AppAppearance::system, AppLanguage::zhHans), QStringLiteral("跟随系统"));
    EXPECT_EQ(optionTitle(AppAppearance::system, AppLanguage::en), QStringLiteral("System Default"));
    EXPECT_EQ(optionTitle(AppAppearance::light, AppLanguage::zhHans), QStringLiteral("浅色"));
    EXPECT_EQ(optionTitle(AppAppearance::dark, AppLanguage::en), QStringLiteral("Dark"));
}
