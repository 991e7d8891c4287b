/*
 * Builds a small power-supply tree on disk for each case, one subfolder per supply and one file
 * per attribute, and checks what the reader makes of it. A row's supplies are written by
 * writeSupply under a fresh temporary root, that root is handed to read(), and the result is
 * compared whole with the expected mains flag and level. Passing the root in keeps the results
 * independent of the machine that runs the tests.
 */
#include "Platform/SysfsPowerSupplyReader.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace halvet;

namespace {

using Supply = QMap<QString, QString>; // attribute file → content

// ASSERT_TRUE returns from this helper only: a failed write marks the test as failed, but the
// calling loop still goes on to read().
void writeSupply(const QString &root, const QString &name, const Supply &attributes)
{
    const QDir folder(root + QLatin1Char('/') + name);
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        QFile file(folder.filePath(it.key()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sysfs attributes end in a newline, so the reader has to get 19 out of "19\n".
        file.write(it.value().toUtf8() + '\n');
    }
}

} // namespace

TEST(SysfsPowerSupplyReaderTest, ReadsMainsAndBatteryLevel)
{
    struct Case
    {
        const char *name;
        // QMap sorts its keys, so supplies are created in name order, BAT0 before BAT1, whatever
        // order a row lists them in.
        QMap<QString, Supply> supplies;
        PowerSourceInfo expected;
    };
    // Without a capacity the level comes from a now/full pair: 45000000 of 50000000 is 90, while 5
    // of 0 gives none. Without any mains supply the battery's status decides: Discharging reads as
    // false, Full as true.
    const Case cases[] = {
        {"no supplies: mains, no level", {}, {true, std::nullopt}},
        {"desktop with mains only", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, {true, std::nullopt}},
        {"laptop unplugged",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "19"}}}},
         {false, 19}},
        {"laptop plugged in",
         {{"ADP1", {{"type", "Mains"}, {"online", "1"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "19"}}}},
         {true, 19}},
        {"level from energy counters: 45 of 50 is 90",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}},
          {"BAT0", {{"type", "Battery"}, {"energy_now", "45000000"}, {"energy_full", "50000000"}}}},
         {false, 90}},
        {"a full counter of 0 gives no level",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}},
          {"BAT0", {{"type", "Battery"}, {"charge_now", "5"}, {"charge_full", "0"}}}},
         {false, std::nullopt}},
        {"a level above 100 reads as 100",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"capacity", "104"}}}},
         {false, 100}},
        {"a mouse battery is not the machine's",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}},
          {"BAT0", {{"type", "Battery"}, {"capacity", "55"}}},
          {"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}}}},
         {false, 55}},
        {"the last battery with a level wins",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}},
          {"BAT0", {{"type", "Battery"}, {"capacity", "80"}}},
          {"BAT1", {{"type", "Battery"}, {"capacity", "30"}}}},
         {false, 30}},
        {"battery only, discharging", {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "40"}}}},
         {false, 40}},
        {"battery only, full", {{"BAT0", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}}, {true, 100}},
        {"a USB charger online counts as mains",
         {{"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "12"}}}},
         {true, 12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each row, as supplies left over from the row before would change the
        // reading.
        QTemporaryDir root;
        for (auto it = c.supplies.cbegin(); it != c.supplies.cend(); ++it)
            writeSupply(root.path(), it.key(), it.value());
        EXPECT_EQ(SysfsPowerSupplyReader::read(root.path()), c.expected);
    }
}

TEST(SysfsPowerSupplyReaderTest, MissingFolderReadsAsMains)
{
    // Unlike the first row above, where the folder exists but is empty, this path does not exist
    // at all.
    EXPECT_EQ(SysfsPowerSupplyReader::read(QStringLiteral("/nonexistent/power_supply")), PowerSourceInfo{});
}
