/*
 * Feeds byte pieces to an NDJSONLineBuffer and compares the lines that append returns with the
 * tail that flush returns. Each test starts with an empty buffer, and the order of calls matters:
 * text without a line feed stays held until a later piece completes it or a flush takes it.
 */
#include "Engine/NDJSONLineBuffer.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(NDJSONLineBufferTest, ReturnsCompleteLinesAndKeepsTheUnfinishedTailForFlush)
{
    NDJSONLineBuffer buffer;
    EXPECT_EQ(buffer.append("{\"a\":1}\n{\"b\":2}\n{\"c\""), (QStringList{"{\"a\":1}", "{\"b\":2}"}));
    EXPECT_EQ(buffer.flush(), std::optional<QString>("{\"c\""));
    // The first flush emptied the buffer, so there is no tail left to give.
    EXPECT_EQ(buffer.flush(), std::nullopt);
}

TEST(NDJSONLineBufferTest, JoinsALineSplitAcrossPieces)
{
    NDJSONLineBuffer buffer;
    EXPECT_TRUE(buffer.append("{\"message_type\":\"sta").isEmpty());
    EXPECT_TRUE(buffer.append("tus\",").isEmpty());
    EXPECT_EQ(buffer.append("\"x\":1}\nnext"), QStringList{"{\"message_type\":\"status\",\"x\":1}"});
    EXPECT_EQ(buffer.flush(), std::optional<QString>("next"));
}

TEST(NDJSONLineBufferTest, TrimsDropsBlankLinesAndCarriageReturns)
{
    NDJSONLineBuffer buffer;
    EXPECT_EQ(buffer.append("a\r\n\n   \n\t b \t\r\n\r\n"), (QStringList{"a", "b"}));
    EXPECT_EQ(buffer.flush(), std::nullopt);
    EXPECT_TRUE(buffer.append("").isEmpty());
    EXPECT_EQ(buffer.append("  \r"), QStringList{});
    EXPECT_EQ(buffer.flush(), std::nullopt); // blank tail gives nothing
}

TEST(NDJSONLineBufferTest, DropsLinesThatAreNotUtf8AndKeepsTheirNeighbours)
{
    NDJSONLineBuffer buffer;
    // The lone "\xc3" has no line feed yet, so it is held as the tail and judged only by the flush
    // below.
    EXPECT_EQ(buffer.append(QByteArray("before\n\xff\xfe bad\nüber\n\xc3")), (QStringList{"before", QString::fromUtf8("über")}));
    EXPECT_EQ(buffer.flush(), std::nullopt); // a cut-off UTF-8 sequence is not valid
}

TEST(NDJSONLineBufferTest, KeepsMultibyteCharactersSplitAcrossPieces)
{
    NDJSONLineBuffer buffer;
    const QByteArray text = QString::fromUtf8("日本\n").toUtf8();
    // Each character takes three bytes in UTF-8, so a cut after two falls inside the first one;
    // decoding has to wait for the whole line.
    EXPECT_TRUE(buffer.append(text.left(2)).isEmpty());
    EXPECT_EQ(buffer.append(text.mid(2)), QStringList{QString::fromUtf8("日本")});
}

} // namespace
} // namespace halvet
