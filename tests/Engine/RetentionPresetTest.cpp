/*
 * Pins the retention presets to fixed strings: the raw value of each preset, the restic forget
 * arguments it yields and a sample of its display labels. One table drives the list order, both
 * directions of the raw conversion and the arguments, so a new preset needs a row at its list
 * position.
 */
#include "Engine/RetentionPreset.h"

#include <gtest/gtest.h>

using namespace halvet;

namespace {

TEST(RetentionPresetTest, RawValuesAndForgetArguments)
{
    const struct
    {
        RetentionPreset preset;
        const char *raw;
        QStringList arguments;
    } cases[] = {
        {RetentionPreset::keepAll, "keep_all", {}},
        {RetentionPreset::standard7d4w6m, "std_7_4_6",
         {"--keep-daily", "7", "--keep-weekly", "4", "--keep-monthly", "6"}},
        {RetentionPreset::deep14d8w12m3y, "deep_14_8_12",
         {"--keep-daily", "14", "--keep-weekly", "8", "--keep-monthly", "12", "--keep-yearly", "3"}},
        {RetentionPreset::compact3d2w1m, "compact_3_2_1",
         {"--keep-daily", "3", "--keep-weekly", "2", "--keep-monthly", "1"}},
    };
    // Must stop the test on a mismatch, because the loop indexes the preset list by table row.
    ASSERT_EQ(allRetentionPresets().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].raw);
        EXPECT_EQ(allRetentionPresets()[int(i)], cases[i].preset);
        EXPECT_EQ(rawValue(cases[i].preset), QLatin1String(cases[i].raw));
        EXPECT_EQ(retentionPresetFromRaw(QLatin1String(cases[i].raw)), cases[i].preset);
        EXPECT_EQ(resticForgetPolicyArguments(cases[i].preset), cases[i].arguments);
    }
    // Matching is exact, including case and separators. The deep preset's raw value omits its
    // yearly count, so appending _3 gives an unknown value, not an alias.
    for (const char *unknown : {"deep_14_8_12_3", "Keep_all", "", "std-7-4-6"})
        EXPECT_FALSE(retentionPresetFromRaw(QLatin1String(unknown)).has_value()) << unknown;
}

TEST(RetentionPresetTest, LabelsUseTheMiddleDotSeparator)
{
    EXPECT_EQ(displayName(RetentionPreset::deep14d8w12m3y, AppLanguage::en),
              QStringLiteral("Keep 14d \u00B7 8w \u00B7 12m \u00B7 3y"));
    EXPECT_EQ(displayName(RetentionPreset::compact3d2w1m, AppLanguage::zhHans),
              QStringLiteral("保留 3 天 \u00B7 2 周 \u00B7 1 个月"));
    EXPECT_EQ(displayName(RetentionPreset::keepAll, AppLanguage::zhHans), QStringLiteral("永久保留全部快照"));
}

} // namespace
