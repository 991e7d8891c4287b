/*
 * Checks how a BackupPlan normalises what its constructor is given, how its first destination is
 * read and replaced, and how toBackupOptions() turns its fields into BackupOptions. The tests
 * share nothing but the fixed ids below and build their own plans, so they can run in any order.
 * Rules kept by the constructor do not hold for later direct writes to a field, which is why some
 * tests assign fields after construction.
 */
#include "Persistence/BackupPlan.h"

#include "Engine/DeveloperExcludePreset.h"

#include <gtest/gtest.h>

using namespace halvet;

namespace {

const QUuid planID(QStringLiteral("D0000000-0000-4000-8000-00000000000D"));
const QUuid first(QStringLiteral("A0000000-0000-4000-8000-00000000000A"));
const QUuid second(QStringLiteral("B0000000-0000-4000-8000-00000000000B"));

TEST(BackupPlanTest, ConstructorBuildsTheDestinationList)
{
    EXPECT_EQ(BackupPlan(planID, QStringLiteral("p"), first).destinationIDs, QList<QUuid>{first});
    // A list that is passed wins over the single id and keeps its order: first is not moved to the
    // front.
    EXPECT_EQ(BackupPlan(planID, QStringLiteral("p"), first, QList<QUuid>{second, first}).destinationIDs,
              (QList<QUuid>{second, first}));
    // An empty list is not the same as no list: first is not filled in here, while leaving the
    // argument out gives {first}.
    EXPECT_TRUE(BackupPlan(planID, QStringLiteral("p"), first, QList<QUuid>{}).destinationIDs.isEmpty());
    // The zero id names no location, so it never becomes a destination.
    EXPECT_TRUE(BackupPlan(planID, QStringLiteral("p"), QUuid()).destinationIDs.isEmpty());
}

TEST(BackupPlanTest, ConstructorStoresANegativeSizeLimitAsZero)
{
    const auto withLimit = [](qint64 limit) {
        return BackupPlan(planID, QStringLiteral("p"), first, std::nullopt, {}, true, {}, true, true, true, limit)
            .maxFileSizeGB;
    };
    EXPECT_EQ(withLimit(-4), 0);
    EXPECT_EQ(withLimit(0), 0);
    EXPECT_EQ(withLimit(12), 12);
}

TEST(BackupPlanTest, RepositoryIDReadsAndReplacesTheFirstDestination)
{
    BackupPlan plan(planID, QStringLiteral("p"), first, QList<QUuid>{first, second});
    EXPECT_EQ(plan.repositoryID(), first);
    plan.setRepositoryID(second);
    // Index 0 alone is overwritten and duplicates stay, so {first, second} becomes {second,
    // second}.
    EXPECT_EQ(plan.destinationIDs, (QList<QUuid>{second, second}));

    BackupPlan empty(planID, QStringLiteral("p"), first, QList<QUuid>{});
    EXPECT_TRUE(empty.repositoryID().isNull());
    // With no entry to replace, the setter adds one.
    empty.setRepositoryID(first);
    EXPECT_EQ(empty.destinationIDs, QList<QUuid>{first});
}

struct OptionsCase
{
    qint64 maxFileSizeGB;
    int requestedFPS;
    std::optional<qint64> expectedLimit;
    int expectedFPS;
};

TEST(BackupPlanTest, BackupOptionsClampTheRateAndDropANonPositiveLimit)
{
    // Columns are limit, requested rate, expected limit, expected rate. The rate is held to 1..60,
    // so 0 and -5 give 1 and 61 gives 60.
    const OptionsCase cases[] = {
        {0, 0, std::nullopt, 1},   {1, 61, 1, 60},          {-2, 30, std::nullopt, 30},
        {5, 8, 5, 8},              {2048, -5, 2048, 1},
    };
    for (const OptionsCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.maxFileSizeGB << ", fps " << c.requestedFPS);
        BackupPlan plan(planID, QStringLiteral("p"), first);
        // Set on the field, because the constructor would store -2 as 0 and the negative case
        // would not be reached.
        plan.maxFileSizeGB = c.maxFileSizeGB;
        const BackupOptions options = plan.toBackupOptions(c.requestedFPS);
        EXPECT_EQ(options.excludeLargerThanGB, c.expectedLimit);
        EXPECT_EQ(options.progressFPS, c.expectedFPS);
        EXPECT_EQ(options.retryLockDuration, QStringLiteral("1m"));
        EXPECT_FALSE(options.oneFileSystem);
    }
}

TEST(BackupPlanTest, BackupOptionsCarryTheSwitchesTagsAndExcludes)
{
    BackupPlan plan(planID, QStringLiteral("p"), first);
    plan.tags = {QStringLiteral("halvet"), QStringLiteral("work")};
    plan.excludeCloudFiles = false;
    plan.excludeCaches = true;
    plan.customExcludes = {QStringLiteral("  *.iso \n"), QStringLiteral("   "), QStringLiteral("build/")};

    plan.useDeveloperExcludes = true;
    BackupOptions options = plan.toBackupOptions(8);
    EXPECT_EQ(options.tags, plan.tags);
    EXPECT_FALSE(options.excludeCloudFiles);
    EXPECT_TRUE(options.excludeCaches);
    // Preset patterns come first, then the custom ones, trimmed, with the blank entry dropped.
    const QStringList expected =
        DeveloperExcludePreset::standardPatterns() + QStringList{QStringLiteral("*.iso"), QStringLiteral("build/")};
    EXPECT_EQ(options.excludes, expected);

    plan.useDeveloperExcludes = false;
    options = plan.toBackupOptions(8);
    EXPECT_EQ(options.excludes, (QStringList{QStringLiteral("*.iso"), QStringLiteral("build/")}));
}

} // namespace
