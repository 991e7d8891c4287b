/*
 * Fixes the texts tied to each overwrite behavior: the raw value, restic's flag and the display
 * names in two languages. One table drives the checks in both directions, from behavior to text
 * and from raw value back.
 */
#include "Engine/RestoreOverwriteBehavior.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(RestoreOverwriteBehaviorTest, TableOfCases)
{
    // isolatedSubfolder and overwriteAlways share the flag "always", so only the raw value
    // identifies a behavior. Row order must match allRestoreOverwriteBehaviors().
    struct Row
    {
        RestoreOverwriteBehavior behavior;
        const char *raw, *flag, *chinese, *english;
    } rows[] = {
        {RestoreOverwriteBehavior::isolatedSubfolder, "isolated_subfolder", "always", "新建快照子目录（安全零覆盖）",
         "New Snapshot Subfolder (Safe)"},
        {RestoreOverwriteBehavior::skipExisting, "never", "never", "跳过同名文件", "Skip Existing Files"},
        {RestoreOverwriteBehavior::overwriteIfNewer, "if-newer", "if-newer", "仅在快照较新时覆盖", "Overwrite If Newer"},
        {RestoreOverwriteBehavior::overwriteAlways, "always", "always", "直接覆盖同名文件", "Overwrite Existing Files"},
    };
    // Fatal, so that at(index) below stays in range. A new behavior needs a row here and a higher
    // count in both places.
    ASSERT_EQ(allRestoreOverwriteBehaviors().size(), 4);
    for (int index = 0; index < 4; ++index) {
        const Row &row = rows[index];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allRestoreOverwriteBehaviors().at(index), row.behavior);
        EXPECT_EQ(rawValue(row.behavior), QString::fromUtf8(row.raw));
        EXPECT_EQ(restoreOverwriteBehaviorFromRaw(QString::fromUtf8(row.raw)), row.behavior);
        EXPECT_EQ(resticFlagValue(row.behavior), QString::fromUtf8(row.flag));
        EXPECT_EQ(displayName(row.behavior, AppLanguage::zhHans), QString::fromUtf8(row.chinese));
        EXPECT_EQ(displayName(row.behavior, AppLanguage::en), QString::fromUtf8(row.english));
    }
}

// Parsing ignores neither case nor spaces, and accepts neither the enumerator's spelling nor an
// underscore for the hyphen in "if-newer".
TEST(RestoreOverwriteBehaviorTest, RawValuesMatchExactly)
{
    for (const char *text : {"Always", "isolatedSubfolder", " never", "", "if_newer"})
        EXPECT_FALSE(restoreOverwriteBehaviorFromRaw(QString::fromUtf8(text)).has_value()) << text;
}

} // namespace
} // namespace halvet
