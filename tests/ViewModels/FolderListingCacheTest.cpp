/*
 * Checks a cache of folder listings that is looked up by location, snapshot and folder path and
 * bounded by total nodes as well as by folders. One cache lives through the whole test, so a block
 * starts from the entries the block before it left, and the order of inserts and finds decides
 * what is evicted next.
 */
#include "ViewModels/FolderListingCache.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

// Paths depend only on the index, so two calls with the same count compare equal and a find can be
// checked against a freshly built list.
QList<ResticNode> nodes(int count)
{
    QList<ResticNode> list;
    for (int index = 0; index < count; ++index) {
        ResticNode node;
        node.path = QStringLiteral("/f/%1").arg(index);
        list.append(node);
    }
    return list;
}

const QUuid drive = QUuid::createUuid();
const QUuid cloud = QUuid::createUuid();

TEST(FolderListingCacheTest, KeepsTheRecentListingsOfOneSnapshotWithinItsBounds)
{
    // At most 10 nodes and 3 folders. Two listings of 4 nodes fit (8); a third would make 12, so
    // one has to go and 8 remain.
    FolderListingCache cache(10, 3);
    cache.insert(drive, QStringLiteral("s1"), QStringLiteral("/a"), nodes(4));
    cache.insert(drive, QStringLiteral("s1"), QStringLiteral("/b"), nodes(4));
    EXPECT_EQ(cache.find(drive, QStringLiteral("s1"), QStringLiteral("/a")), nodes(4));
    EXPECT_FALSE(cache.find(drive, QStringLiteral("s1"), QStringLiteral("/c")));
    EXPECT_FALSE(cache.find(drive, QStringLiteral("s2"), QStringLiteral("/a")));
    EXPECT_FALSE(cache.find(cloud, QStringLiteral("s1"), QStringLiteral("/a")));

    // Too many entries: the listing used longest ago (/b, since /a was just read) goes.
    cache.insert(drive, QStringLiteral("s1"), QStringLiteral("/c"), nodes(4));
    EXPECT_TRUE(cache.find(drive, QStringLiteral("s1"), QStringLiteral("/a")));
    EXPECT_FALSE(cache.find(drive, QStringLiteral("s1"), QStringLiteral("/b")));
    EXPECT_EQ(cache.nodeCount(), 8);

    // Too many folders.
    cache.insert(drive, QStringLiteral("s1"), QStringLiteral("/d"), nodes(1));
    // /e brings the nodes to 4 + 4 + 1 + 1 = 10, still allowed, but it is the fourth folder. /c
    // goes because /a was read after /c was inserted.
    cache.insert(drive, QStringLiteral("s1"), QStringLiteral("/e"), nodes(1));
    EXPECT_EQ(cache.folderCount(), 3);
    EXPECT_FALSE(cache.find(drive, QStringLiteral("s1"), QStringLiteral("/c")));

    // The same folder again replaces its listing; a listing over the bound is not kept at all.
    cache.insert(drive, QStringLiteral("s1"), QStringLiteral("/e"), nodes(2));
    EXPECT_EQ(cache.find(drive, QStringLiteral("s1"), QStringLiteral("/e")), nodes(2));
    cache.insert(drive, QStringLiteral("s1"), QStringLiteral("/huge"), nodes(11));
    EXPECT_FALSE(cache.find(drive, QStringLiteral("s1"), QStringLiteral("/huge")));
    EXPECT_LE(cache.nodeCount(), 10);

    // Another snapshot (or location) replaces everything.
    cache.insert(drive, QStringLiteral("s2"), QStringLiteral("/a"), nodes(1));
    EXPECT_FALSE(cache.find(drive, QStringLiteral("s1"), QStringLiteral("/a")));
    // A count of 1 shows that the old snapshot's listings were dropped, not just missed by the
    // lookup.
    EXPECT_EQ(cache.folderCount(), 1);
    cache.insert(cloud, QStringLiteral("s2"), QStringLiteral("/b"), nodes(1));
    EXPECT_FALSE(cache.find(drive, QStringLiteral("s2"), QStringLiteral("/a")));
    EXPECT_TRUE(cache.find(cloud, QStringLiteral("s2"), QStringLiteral("/b")));

    cache.clear();
    EXPECT_EQ(cache.folderCount(), 0);
    EXPECT_EQ(cache.nodeCount(), 0);
    EXPECT_FALSE(cache.find(cloud, QStringLiteral("s2"), QStringLiteral("/b")));
}

} // namespace
} // namespace halvet
