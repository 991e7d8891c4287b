/*
 * Feeds short JSON objects to ResticNode::fromJson and checks the fields, the wording of the first
 * error, equality, hashing and the JSON that toJson writes back. Both helpers take the same way
 * in: readNode lets an error pass to the caller, while readFailure catches it and returns its
 * description. The tests share no state, so their order does not matter.
 */
#include "Engine/ResticJSONReadError.h"
#include "Engine/ResticNode.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

namespace halvet {
namespace {

ResticNode readNode(const char *json)
{
    // Text that is not a JSON object becomes an empty object here, so a slip in a test's literal
    // shows up as a missing "path" and not as a syntax error.
    return ResticNode::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

QString readFailure(const char *json)
{
    try {
        readNode(json);
    } catch (const ResticJSONReadError &error) {
        return error.description();
    }
    // Nothing was thrown. The empty text stands for success, which is what the isEmpty() check on
    // an oversized mode relies on.
    return QString();
}

TEST(ResticNodeTest, NameComesFromThePathWhenMissingOrEmpty)
{
    struct Case
    {
        const char *json;
        const char *name;
    } cases[] = {
        {R"({"type":"file","path":"/srv/data/report.pdf"})", "report.pdf"},
        {R"({"type":"dir","path":"/srv/data/"})", "data"},
        {R"({"type":"dir","path":"/"})", "/"},
        {R"({"type":"dir","path":"///"})", "/"},
        {R"({"type":"file","path":"relative.txt"})", "relative.txt"},
        {R"({"type":"file","path":""})", ""},
        {R"({"type":"file","path":"/srv/a.txt","name":""})", "a.txt"},
        {R"({"type":"file","path":"/srv/a.txt","name":null})", "a.txt"},
        {R"({"type":"file","path":"/srv/a.txt","name":"  "})", "  "},
        {R"({"type":"file","path":"/srv/a.txt","name":"other"})", "other"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.json);
        EXPECT_EQ(readNode(testCase.json).name, QString::fromUtf8(testCase.name));
    }
}

TEST(ResticNodeTest, FailsOnTheFirstProblemInReadingOrder)
{
    // A row with several faults pins down the order of reading: {"name":5} has a bad name and
    // neither path nor type, yet only the path is reported.
    struct Case
    {
        const char *json;
        const char *failure;
    } cases[] = {
        {R"({"type":"file"})", "key \"path\": missing"},
        {R"({"path":"/a"})", "key \"type\": missing"},
        // path is read before name, and name before type.
        {R"({"name":5})", "key \"path\": missing"},
        {R"({"path":"/a","name":5})", "key \"name\": expected text"},
        {R"({"path":"/a","type":"file","mode":-1})", "key \"mode\": number out of range"},
        {R"({"path":"/a","type":"file","size":"8"})", "key \"size\": expected an integer"},
        {R"({"path":"/a","type":"file","mtime":"yesterday"})", "key \"mtime\": Invalid RFC 3339 timestamp: yesterday"},
        {R"({"path":"/a","type":"file","uid":1.5})", "key \"uid\": expected an integer"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.json);
        EXPECT_EQ(readFailure(testCase.json), QString::fromUtf8(testCase.failure));
    }
}

TEST(ResticNodeTest, ModeAndInodeAreUnsigned)
{
    // The mode is 2^63, one more than a signed 64-bit integer holds. The inode is 2^64 - 2048, the
    // largest double below 2^64, so it stays exact even where the JSON parser keeps such numbers
    // as doubles.
    const ResticNode node = readNode(R"({"type":"file","path":"/a","mode":9223372036854775808,"inode":18446744073709549568})");
    EXPECT_EQ(node.mode, quint64(9223372036854775808ULL));
    EXPECT_EQ(node.inode, quint64(18446744073709549568ULL));
    // 2147484141 is 2^31 + 493 (octal 755), too large for a signed 32-bit integer.
    EXPECT_EQ(readNode(R"({"type":"dir","path":"/a","mode":2147484141})").mode, quint64(2147484141));
    // 2^64 is the first value that no longer fits.
    EXPECT_FALSE(readFailure(R"({"type":"file","path":"/a","mode":18446744073709551616})").isEmpty());
}

TEST(ResticNodeTest, KindTestsAreExactAndCaseSensitive)
{
    struct Case
    {
        const char *type;
        bool directory, file, symlink;
    } cases[] = {
        {"dir", true, false, false},
        {"file", false, true, false},
        {"symlink", false, false, true},
        {"Dir", false, false, false},
        {"fifo", false, false, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.type);
        ResticNode node;
        node.type = QString::fromUtf8(testCase.type);
        EXPECT_EQ(node.isDirectory(), testCase.directory);
        EXPECT_EQ(node.isFile(), testCase.file);
        EXPECT_EQ(node.isSymlink(), testCase.symlink);
    }
}

TEST(ResticNodeTest, SamePathIsSameIdentityButNotEqualWhenATimeDiffers)
{
    const ResticNode first = readNode(R"({"type":"file","path":"/a","atime":"2024-05-01T12:00:00Z"})");
    const ResticNode second = readNode(R"({"type":"file","path":"/a","atime":"2024-05-01T12:00:01Z"})");
    EXPECT_EQ(first.id(), second.id());
    EXPECT_NE(first, second);

    const ResticNode copy = readNode(R"({"type":"file","path":"/a","atime":"2024-05-01T14:00:00+02:00"})");
    EXPECT_EQ(first, copy); // the same point in time
    // Equal nodes must hash alike under the same seed, or a QSet could keep both.
    EXPECT_EQ(qHash(first, 7), qHash(copy, 7));
    // An absent field and a present zero are different.
    const ResticNode zeroSize = readNode(R"({"type":"file","path":"/a","size":0})");
    const ResticNode noSize = readNode(R"({"type":"file","path":"/a"})");
    EXPECT_NE(zeroSize, noSize);
    // Three nodes go in and two remain, because the repeated noSize counts once.
    EXPECT_EQ(QSet<ResticNode>({zeroSize, noSize, noSize}).size(), 2);
}

TEST(ResticNodeTest, WritesBackUnderRestic_sKeys)
{
    const ResticNode node = readNode(
        R"({"name":"a.txt","type":"file","path":"/s/a.txt","uid":0,"size":6,"mode":420,"mtime":"2026-12-16T08:24:57.339499356Z","struct_type":"node"})");
    const QJsonObject written = node.toJson();
    EXPECT_EQ(written.value(QStringLiteral("mtime")).toString(), QStringLiteral("2026-12-16T08:24:57.339Z"));
    EXPECT_FALSE(written.contains(QStringLiteral("gid")));
    EXPECT_FALSE(written.contains(QStringLiteral("struct_type")));
    // The written time has lost its digits past the millisecond (.339499356 became .339), and the
    // nodes are still equal, so those digits take no part in the comparison.
    EXPECT_EQ(ResticNode::fromJson(written), node);
}

} // namespace
} // namespace halvet
