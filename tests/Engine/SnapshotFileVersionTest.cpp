/*
 * Pins down two small value rules: how a file version's identity is built and when two probe
 * results are equal.
 */
#include "Engine/ConnectionProbeResult.h"
#include "Engine/SnapshotFileVersion.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(SnapshotFileVersionTest, IdentityIsSnapshotAndPath)
{
    SnapshotFileVersion version;
    version.snapshotID = QStringLiteral("4f0c2a1e9b7d4e3f8a6b5c4d3e2f1a0b9c8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f");
    version.shortSnapshotID = QStringLiteral("4f0c2a1e");
    version.node.path = QStringLiteral("/Volumes/Data/report.txt");
    // The identity uses the full snapshot ID, not the short one, followed by a colon and the path.
    EXPECT_EQ(version.id(), version.snapshotID + QStringLiteral(":/Volumes/Data/report.txt"));
}

TEST(SnapshotFileVersionTest, ProbeResultsCompareByCaseAndCount)
{
    EXPECT_EQ(ConnectionProbeResult::existingRepositoryUnlocked(3), ConnectionProbeResult::existingRepositoryUnlocked(3));
    EXPECT_NE(ConnectionProbeResult::existingRepositoryUnlocked(3), ConnectionProbeResult::existingRepositoryUnlocked(4));
    // A count of 0 does not turn an existing repository into an empty location: the case is
    // compared as well as the count.
    EXPECT_NE(ConnectionProbeResult::existingRepositoryUnlocked(0), ConnectionProbeResult::emptyLocationReadyToInitialize());
    ConnectionProbeResult stray = ConnectionProbeResult::existingRepositoryRequiresKey();
    stray.snapshotCount = 9; // a count on a case that carries none does not matter
    EXPECT_EQ(stray, ConnectionProbeResult::existingRepositoryRequiresKey());
}

} // namespace
} // namespace halvet
