/*
 * Checks the order in which a snapshot's entries are listed: folders first, then names as a file
 * manager compares them. Single pairs test the name rule, and a large random list compares sort
 * with a plain stable sort.
 */
#include "Engine/SnapshotNodeOrder.h"

#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// The position goes into the path, so nodes with the same name and type can still be told apart.
ResticNode node(const QString &name, bool folder, int position)
{
    ResticNode made;
    made.name = name;
    made.type = folder ? QStringLiteral("dir") : QStringLiteral("file");
    made.path = QStringLiteral("/p%1/").arg(position) + name;
    return made;
}

TEST(SnapshotNodeOrderTest, NamesCompareAsAFileManagerDoes)
{
    // Digits compare as numbers: 2 comes before 10, though the character "2" sorts after "1".
    EXPECT_LT(SnapshotNodeOrder::compareNames(QStringLiteral("file2"), QStringLiteral("file10")), 0);
    EXPECT_EQ(SnapshotNodeOrder::compareNames(QStringLiteral("Report"), QStringLiteral("report")), 0);
    EXPECT_LT(SnapshotNodeOrder::compareNames(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
    EXPECT_LT(SnapshotNodeOrder::compareNames(QStringLiteral("été"), QStringLiteral("f")), 0);
}

// Many nodes with repeated names, in a random order: the same result as a plain stable sort by
// the rule (which the sort itself avoids for speed).
TEST(SnapshotNodeOrderTest, SameAsAStableSortByTheRule)
{
    const QStringList names{"a", "A", "b10", "b9", "B2", "Zeta", "zeta", "été", "e", "_x", "10", "9", "a b"};
    // The fixed seed gives the same list on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    QList<ResticNode> nodes;
    for (int position = 0; position < 3000; ++position)
        nodes.append(node(names.at(random.bounded(names.size())), random.bounded(3) == 0, position));
    QList<ResticNode> expected = nodes;
    std::stable_sort(expected.begin(), expected.end(), [](const ResticNode &left, const ResticNode &right) {
        if (left.isDirectory() != right.isDirectory())
            return left.isDirectory();
        return SnapshotNodeOrder::compareNames(left.name, right.name) < 0;
    });
    SnapshotNodeOrder::sort(nodes);
    EXPECT_EQ(nodes, expected);

    QList<ResticNode> empty;
    SnapshotNodeOrder::sort(empty);
    EXPECT_TRUE(empty.isEmpty());
}

} // namespace
} // namespace halvet
