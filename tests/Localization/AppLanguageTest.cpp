/*
 * Checks how the language setting becomes a language for texts, locale and website. A fixed
 * setting decides by itself, while the system setting goes through resolved to the first entry of
 * PreferredLanguages. Tests that depend on that list replace it with a ScopedOverride, which holds
 * for the enclosing block and then puts the earlier list back. The remaining tests pin stored
 * names, option titles and English counts.
 */
#include "Localization/AppLanguage.h"
#include "Localization/PreferredLanguages.h"

#include <gtest/gtest.h>

using namespace halvet;

namespace {

struct SystemCase
{
    const char *label;
    QStringList preferred;
    ResolvedLanguage expected;
};

// Only the first entry counts. If it is Chinese, in whatever script, region or letter case, the
// result is zh; any other first entry gives en, even when Chinese comes second. The two empty
// cases differ: no list at all gives zh, but a list whose first entry is an empty string gives en.
const SystemCase kSystemCases[] = {
    {"empty list", {}, ResolvedLanguage::zh},
    {"simplified first", {QStringLiteral("zh-Hans-CN"), QStringLiteral("en-US")}, ResolvedLanguage::zh},
    {"bare zh", {QStringLiteral("zh")}, ResolvedLanguage::zh},
    {"traditional", {QStringLiteral("zh-Hant-TW")}, ResolvedLanguage::zh},
    {"upper case", {QStringLiteral("ZH-HK")}, ResolvedLanguage::zh},
    {"english first, chinese second", {QStringLiteral("en-US"), QStringLiteral("zh-Hans-CN")}, ResolvedLanguage::en},
    {"other language", {QStringLiteral("de-DE")}, ResolvedLanguage::en},
    {"other first, chinese second", {QStringLiteral("ja-JP"), QStringLiteral("zh-CN")}, ResolvedLanguage::en},
    {"empty first entry", {QString(), QStringLiteral("zh-CN")}, ResolvedLanguage::en},
};

} // namespace

TEST(AppLanguageTest, SystemSettingFollowsFirstPreferredLanguage)
{
    const QString zh = QStringLiteral("中文");
    const QString en = QStringLiteral("English text");
    for (const auto &c : kSystemCases) {
        SCOPED_TRACE(c.label);
        // Lives for one round of the loop, so each case starts from the machine's own list again.
        PreferredLanguages::ScopedOverride languages(c.preferred);
        const bool chinese = c.expected == ResolvedLanguage::zh;

        EXPECT_EQ(resolved(AppLanguage::system), c.expected);
        EXPECT_EQ(rawValue(resolved(AppLanguage::system)), chinese ? QStringLiteral("zh") : QStringLiteral("en"));
        EXPECT_EQ(localized(AppLanguage::system, zh, en), chinese ? zh : en);
        // The locale follows the resolved language, not the tag: zh-Hant-TW still gives zh_CN, and
        // de-DE gives en_US.
        EXPECT_EQ(locale(AppLanguage::system).name(), chinese ? QStringLiteral("zh_CN") : QStringLiteral("en_US"));

        // The fixed settings never look at the system's list.
        EXPECT_EQ(resolved(AppLanguage::zhHans), ResolvedLanguage::zh);
        EXPECT_EQ(localized(AppLanguage::zhHans, zh, en), zh);
        EXPECT_EQ(resolved(AppLanguage::en), ResolvedLanguage::en);
        EXPECT_EQ(localized(AppLanguage::en, zh, en), en);
    }
}

TEST(AppLanguageTest, SystemSettingIsReadAtEveryCall)
{
    // Stays in force for the whole test. The inner override lies on top of it, so a result cached
    // at the first call would show up as a wrong answer in the block below.
    PreferredLanguages::ScopedOverride chinese({QStringLiteral("zh-CN")});
    EXPECT_EQ(localized(AppLanguage::system, QStringLiteral("是"), QStringLiteral("yes")), QStringLiteral("是"));
    {
        PreferredLanguages::ScopedOverride english({QStringLiteral("en-GB")});
        EXPECT_EQ(localized(AppLanguage::system, QStringLiteral("是"), QStringLiteral("yes")), QStringLiteral("yes"));
    }
    // The scoped override restores the previous list.
    EXPECT_EQ(localized(AppLanguage::system, QStringLiteral("是"), QStringLiteral("yes")), QStringLiteral("是"));
}

// Runs without an override, on whatever the machine reports. An empty list is fine and leaves
// nothing to check.
TEST(AppLanguageTest, SystemListNamesNoCLocale)
{
    // The C/POSIX locale is no language: it must count as an empty list, not as English.
    for (const QString &tag : PreferredLanguages::current()) {
        EXPECT_NE(tag, QStringLiteral("C"));
        EXPECT_NE(tag, QStringLiteral("POSIX"));
        EXPECT_FALSE(tag.isEmpty());
    }
}

TEST(AppLanguageTest, RawValuesMatchExactly)
{
    EXPECT_EQ(rawValue(AppLanguage::system), QStringLiteral("system"));
    EXPECT_EQ(rawValue(AppLanguage::zhHans), QStringLiteral("zh-Hans"));
    EXPECT_EQ(rawValue(AppLanguage::en), QStringLiteral("en"));
    for (auto language : allAppLanguages())
        EXPECT_EQ(appLanguageFromRaw(rawValue(language)), language);
    // Matching is exact in case and spaces. Even "zh" is refused here, since the setting is stored
    // as "zh-Hans".
    for (const char *raw : {"zh-hans", "ZH-Hans", "System", "EN", "zh", "", " en"})
        EXPECT_EQ(appLanguageFromRaw(QString::fromUtf8(raw)), std::nullopt) << raw;

    // The resolved language has names of its own, so the answers are reversed: "zh" is accepted
    // and "zh-Hans" is not. The two readers cannot stand in for each other.
    EXPECT_EQ(resolvedLanguageFromRaw(QStringLiteral("zh")), ResolvedLanguage::zh);
    EXPECT_EQ(resolvedLanguageFromRaw(QStringLiteral("en")), ResolvedLanguage::en);
    EXPECT_EQ(resolvedLanguageFromRaw(QStringLiteral("zh-Hans")), std::nullopt);
}

TEST(AppLanguageTest, OptionTitles)
{
    // Each language is titled in itself whatever the display language, so users can find their own
    // in a menu they cannot read. Only the system option is translated.
    for (auto display : {AppLanguage::zhHans, AppLanguage::en}) {
        EXPECT_EQ(optionTitle(AppLanguage::zhHans, display), QStringLiteral("简体中文"));
        EXPECT_EQ(optionTitle(AppLanguage::en, display), QStringLiteral("English"));
    }
    EXPECT_EQ(optionTitle(AppLanguage::system, AppLanguage::zhHans), QStringLiteral("跟随系统"));
    EXPECT_EQ(optionTitle(AppLanguage::system, AppLanguage::en), QStringLiteral("System Default"));
}

TEST(AppLanguageTest, LocaleAndWebsite)
{
    const QLocale chinese = locale(AppLanguage::zhHans);
    EXPECT_EQ(chinese.language(), QLocale::Chinese);
    EXPECT_EQ(chinese.script(), QLocale::SimplifiedHanScript);
    EXPECT_EQ(chinese.territory(), QLocale::China);
    EXPECT_EQ(locale(AppLanguage::en).name(), QStringLiteral("en_US"));

    const QUrl root = officialWebsiteURL(AppLanguage::en);
    const QUrl zh = officialWebsiteURL(AppLanguage::zhHans);
    ASSERT_TRUE(root.isValid());
    EXPECT_FALSE(root.path().endsWith(QStringLiteral("/zh")));
    // The Chinese site is the English path plus "/zh", with no doubled slash. A root path of "/"
    // loses its one character and gives "/zh"; a path without a closing slash, such as "/a", gives
    // "/a/zh".
    EXPECT_EQ(zh.path(), root.path().chopped(root.path().endsWith(QLatin1Char('/')) ? 1 : 0) + QStringLiteral("/zh"));
    EXPECT_EQ(zh.host(), root.host());
    EXPECT_EQ(zh.scheme(), root.scheme());

    // The system setting needs a known list to be compared with the English address fetched above.
    PreferredLanguages::ScopedOverride english({QStringLiteral("en-US")});
    EXPECT_EQ(officialWebsiteURL(AppLanguage::system), root);
}

// Only a count of exactly 1 takes the singular. 21 ends in 1 and still reads "21 snapshots", and 0
// takes the plural.
TEST(AppLanguageTest, EnglishCountsTakeTheNounInTheirNumber)
{
    const struct
    {
        qint64 count;
        const char *text;
    } cases[] = {{0, "0 snapshots"}, {1, "1 snapshot"}, {2, "2 snapshots"}, {11, "11 snapshots"}, {21, "21 snapshots"}};
    for (const auto &entry : cases)
        EXPECT_EQ(englishCount(entry.count, QStringLiteral("snapshot"), QStringLiteral("snapshots")), QString::fromUtf8(entry.text));
}
