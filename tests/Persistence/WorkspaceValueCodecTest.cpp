/*
 * Pins down the text forms in which instants and UUIDs are written and read back. Writing
 * normalises: instants become UTC with whole seconds, and UUIDs become upper case without braces.
 * Reading is strict about the shape of the text and gives an empty optional for what it refuses,
 * so the tables pair accepted texts with near misses.
 */
#include "Persistence/WorkspaceValueCodec.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace halvet;

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

TEST(WorkspaceValueCodecTest, InstantsAreWrittenInUtcWithWholeSeconds)
{
    // The 999 milliseconds are cut off, not rounded: 20:30:05.999 stays at second 05.
    EXPECT_EQ(WorkspaceValueCodec::instantText(utc(2024, 6, 10, 20, 30, 5, 999)), QStringLiteral("2024-06-10T20:30:05Z"));
    // Berlin is two hours ahead of UTC in June, so 22:30:05 there is written as 20:30:05Z.
    const QDateTime berlinEvening(QDate(2024, 6, 10), QTime(22, 30, 5), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(WorkspaceValueCodec::instantText(berlinEvening), QStringLiteral("2024-06-10T20:30:05Z"));
    EXPECT_FALSE(WorkspaceValueCodec::instantText(QDateTime()).has_value());
}

TEST(WorkspaceValueCodecTest, InstantReading)
{
    // The offset is subtracted to reach UTC: 20:30:05 at -01:30 is 22:00:05. The range is checked
    // after that step: 00:30 on the first day of year 1 at +01:00 falls into the year before, and
    // 23:30 on the last day of 9999 at -01:00 falls into year 10000, so both are refused.
    const struct
    {
        const char *text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2024-06-10T20:30:05Z", utc(2024, 6, 10, 20, 30, 5)},
        // a fraction is dropped, as writing drops it
        {"2024-06-10T20:30:05.25Z", utc(2024, 6, 10, 20, 30, 5)},
        {"2024-06-10T20:30:05.999999999-01:30", utc(2024, 6, 10, 22, 0, 5)},
        // an offset that moves the instant out of the years that can be written
        {"0001-01-01T00:30:00+01:00", std::nullopt},
        {"9999-12-31T23:30:00-01:00", std::nullopt},
        {"0001-01-01T00:30:00-01:00", utc(1, 1, 1, 1, 30, 0)},
        {"2024-06-10T22:30:05+02:00", utc(2024, 6, 10, 20, 30, 5)},
        {"2024-06-10T00:30:05-05:30", utc(2024, 6, 10, 6, 0, 5)},
        {"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-06-10T24:00:00Z", std::nullopt},
        {"2024-06-10T20:30:05", std::nullopt},
        {"2024-06-10 20:30:05Z", std::nullopt},
        {"2024-06-10", std::nullopt},
        {"2024-06-10T20:30Z", std::nullopt},
        {" 2024-06-10T20:30:05Z", std::nullopt},
        {"2024-06-10T20:30:05+0200", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WorkspaceValueCodec::instantFromText(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(WorkspaceValueCodecTest, UuidsAreWrittenUpperCaseAndReadOnlyInTheirPlainForm)
{
    // QUuid reads the braced form itself, while the codec must refuse it below; the codec
    // therefore has to check the shape of the text as well.
    const QUuid id(QStringLiteral("{6a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3}"));
    EXPECT_EQ(WorkspaceValueCodec::uuidText(id), QStringLiteral("6A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"));
    EXPECT_EQ(WorkspaceValueCodec::uuidFromText(QStringLiteral("6a1b2c3d-4E5F-4a6b-8c7d-8e9fa0b1c2d3")), id);
    // In order: braces, no hyphens, one digit short, a letter that is no hex digit, a leading
    // space, and no text at all.
    for (const char *invalid : {"{6A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}", "6A1B2C3D4E5F4A6B8C7D8E9FA0B1C2D3",
                                "6A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D", "6A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2DG",
                                " 6A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3", ""})
        EXPECT_FALSE(WorkspaceValueCodec::uuidFromText(QLatin1String(invalid)).has_value()) << invalid;
}

} // namespace
