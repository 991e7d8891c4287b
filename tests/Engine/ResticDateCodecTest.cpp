/*
 * Runs a table of timestamp texts through ResticDateCodec::parse and compares each result,
 * converted to UTC, with an expected text. Texts that are no complete date, time and zone must
 * give no value.
 */
#include "Engine/ResticDateCodec.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

struct TimestampCase
{
    const char *text;
    const char *expectedUTC; // ISO form with milliseconds, or nullptr when the text is no time
};

TEST(ResticDateCodecTest, ReadsRestic3339TimestampsToTheMillisecond)
{
    // Offsets are subtracted to reach UTC: 00:10:00.25 at -05:30 becomes 05:40:00.250. The refused
    // texts include a day and an hour that do not exist and an offset without its colon.
    const TimestampCase cases[] = {
        {"2024-05-01T12:34:56.123456789+02:00", "2024-05-01T10:34:56.123Z"},
        {"2024-05-01T12:34:56.5Z", "2024-05-01T12:34:56.500Z"},
        {"2024-05-01T12:34:56Z", "2024-05-01T12:34:56.000Z"},
        {"2024-05-01T12:34:56.Z", "2024-05-01T12:34:56.000Z"},
        {"2024-05-01T12:34:56.1234567Z", "2024-05-01T12:34:56.123Z"},
        {"2024-05-01T12:34:56.1239Z", "2024-05-01T12:34:56.123Z"}, // cut, not rounded
        {"2024-05-01T12:34:56+02:00", "2024-05-01T10:34:56.000Z"},
        {"2024-05-01T00:10:00.25-05:30", "2024-05-01T05:40:00.250Z"},
        {"2026-12-16T08:24:59.479713444Z", "2026-12-16T08:24:59.479Z"}, // as restic 0.18 writes it
        {"yesterday", nullptr},
        {"", nullptr},
        {"2024-05-01", nullptr},
        {"2024-05-01 12:34:56Z", nullptr},
        {"2024-02-30T12:34:56Z", nullptr},
        {"2024-05-01T24:00:00Z", nullptr},
        {"2024-05-01T12:34:56.123", nullptr}, // no zone
        {"2024-05-01T12:34:56+0200", nullptr},
        {"2024-05-01T12:34:56.12x3Z", nullptr},
    };
    for (const TimestampCase &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        const auto parsed = ResticDateCodec::parse(QString::fromUtf8(testCase.text));
        if (!testCase.expectedUTC) {
            EXPECT_FALSE(parsed.has_value());
            // There is no parsed value to compare, so the checks below must not run.
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        // Comparing as text with milliseconds also fixes the number of fraction digits, so ".5"
        // has to read as ".500".
        EXPECT_EQ(parsed->toUTC().toString(Qt::ISODateWithMs), QString::fromUtf8(testCase.expectedUTC));
    }
}

} // namespace
} // namespace halvet
