#include "Engine/ResticEngineError.h"
#include "Engine/ResticJSONStreamParser.h"
#include "Engine/ResticNodeLineReader.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <variant>

namespace halvet {
namespace {

// What the full parser makes of a line: the node (or nothing), or its error.
using Outcome = std::variant<std::optional<ResticNode>, ResticEngineError>;

Outcome parsed(const QString &line)
{
    try {
        return ResticJSONStreamParser::parseListNode(line);
    } catch (const ResticEngineError &error) {
        return error;
    }
}

Outcome read(ResticNodeLineReader &reader, const QString &line)
{
    try {
        return reader.read(line);
    } catch (const ResticEngineError &error) {
        return error;
    }
}

// The fast reader must give exactly what the full parser gives, line by line: restic's real
// output, and every deviation that sends a line to the full parser.
TEST(ResticNodeLineReaderTest, SameResultsAsTheFullParser)
{
    const QStringList lines{
        // restic 0.18's own lines
        R"({"time":"2026-12-16T07:23:36.943185431Z","parent":"a3642b5e","tree":"b2b36442","paths":["/t/src"],"hostname":"vm","username":"root","uid":0,"gid":0,"tags":["abs"],"program_version":"restic 0.18.0","summary":{"backup_start":"2026-12-16T07:23:36.9Z","files_new":24},"id":"9dbce02f","short_id":"9dbce02f","message_type":"snapshot","struct_type":"snapshot"})",
        R"({"name":"sub","type":"dir","path":"/t/src/sub","uid":0,"gid":0,"mode":2147484141,"permissions":"drwxr-xr-x","mtime":"2026-12-16T07:23:18.918692435Z","atime":"2026-12-16T07:23:18.918692435Z","ctime":"2026-12-16T07:23:18.918692435Z","inode":10955551,"message_type":"node","struct_type":"node"})",
        R"({"name":"a.txt","type":"file","path":"/t/src/sub/a.txt","uid":0,"gid":0,"size":8,"mode":420,"permissions":"-rw-r--r--","mtime":"2026-12-16T07:23:36.894692435+02:00","atime":"2026-12-16T07:23:36.8Z","ctime":"2026-12-16T07:23:36-05:30","inode":10955555,"message_type":"node","struct_type":"node"})",
        R"({"name":"/","type":"dir","path":"/","message_type":"node","struct_type":"node"})",
        // names that are not the path's last part, or missing, empty or null
        R"({"name":"other","type":"file","path":"/x/a","message_type":"node"})",
        R"({"name":"a","type":"file","path":"/xa","struct_type":"node"})",
        R"({"type":"file","path":"/x/dir/","message_type":"node"})",
        R"({"name":"","type":"file","path":"/x/b","message_type":"node"})",
        R"({"name":null,"type":"file","path":"/x/c","size":null,"permissions":null,"mtime":null,"message_type":"node"})",
        // texts with escapes, and unusual numbers and spacing
        R"({"name":"q\"uote","type":"file","path":"/x/q\"uote","message_type":"node"})",
        R"({"name":"amp\u0026","type":"file","path":"/x/amp\u0026","message_type":"node"})",
        R"({"name":"big","type":"file","path":"/x/big","size":1e3,"inode":18446744073709551615,"message_type":"node"})",
        R"({"name":"neg","type":"file","path":"/x/neg","uid":-1,"mode":-5,"message_type":"node"})",
        R"({"name":"frac","type":"file","path":"/x/frac","size":1.5,"message_type":"node"})",
        R"( { "name" : "spaced" , "type" : "file" , "path" : "/x/spaced" , "message_type" : "node" } )",
        R"({"name":"zero","type":"file","path":"/x/zero","size":0,"gid":01,"message_type":"node"})",
        R"({"name":"extra","type":"file","path":"/x/extra","xattrs":[{"k":"v","n":[1,2.5e-3,true,false,null,{}]}],"message_type":"node"})",
        // hostile numbers: 19 digits and more (64-bit inodes among them), and values out of range
        R"({"name":"i","type":"file","path":"/x/i","inode":9999999999999999999,"message_type":"node"})",
        R"({"name":"i","type":"file","path":"/x/i","inode":1234567890123456789,"uid":-9223372036854775808,"message_type":"node"})",
        R"({"name":"i","type":"file","path":"/x/i","size":123456789012345678901234567890,"message_type":"node"})",
        R"({"name":"i","type":"file","path":"/x/i","gid":-99999999999999999999,"message_type":"node"})",
        R"({"name":"e","type":"file","path":"/x/e","extra":1e400,"message_type":"node"})",
        R"({"name":"e","type":"file","path":"/x/e","extra":[-1.5E+999],"message_type":"node"})",
        R"({"name":"e","type":"file","path":"/x/e","extra":1e-400,"message_type":"node"})",
        R"({"name":"e","type":"file","path":"/x/e","extra":)" + QString(400, u'9') + R"(,"message_type":"node"})",
        R"({"name":"e","type":"file","path":"/x/e","extra":123456789012345678,"message_type":"node"})",
        // timestamps: short and long fractions, offsets, invalid ones
        R"({"name":"t","type":"file","path":"/x/t","mtime":"2024-05-01T12:34:56.Z","atime":"2024-05-01T12:34:56.1239Z","ctime":"2024-02-29T00:00:00+23:59","message_type":"node"})",
        R"({"name":"t","type":"file","path":"/x/t","mtime":"yesterday","message_type":"node"})",
        R"({"name":"t","type":"file","path":"/x/t","mtime":"2023-02-29T00:00:00Z","message_type":"node"})",
        R"({"name":"t","type":"file","path":"/x/t","mtime":"2024-05-01T24:00:00Z","message_type":"node"})",
        R"({"name":"t","type":"file","path":"/x/t","mtime":"2024-05-01 12:00:00Z","message_type":"node"})",
        // broken or incomplete lines
        R"({"name":"x","message_type":"node"})",
        R"({"name":"x","type":null,"path":"/x","message_type":"node"})",
        R"({"name":"x","type":"file","path":"/x","message_type":"node"} trailing)",
        R"({"name":"x","type":"file","path":"/x","message_type":"node")",
        R"({"name":"x","type":"file","path":"/x","path":"/y","message_type":"node"})",
        R"({"name":"x","type":"file","path":"/x","message_type":5})",
        R"({"name":"x","type":"file","path":"/x","uid":"0","message_type":"node"})",
        R"({"message_type":"status"})",
        R"({})",
        R"([])",
        R"(not json)",
    };
    ResticNodeLineReader reader;
    for (int round = 0; round < 2; ++round) { // the second round meets the shared texts of the first
        for (const QString &line : lines) {
            SCOPED_TRACE(line.toStdString());
            const Outcome expected = parsed(line);
            const Outcome actual = read(reader, line);
            ASSERT_EQ(actual.index(), expected.index());
            if (const auto *node = std::get_if<0>(&expected)) {
                EXPECT_EQ(std::get<0>(actual), *node);
            } else {
                EXPECT_EQ(std::get<1>(actual), std::get<1>(expected));
            }
        }
    }
}

// The name is a QString built on the path's own buffer, which leans on Qt's private string layout
// (QArrayDataPointer: a data pointer anywhere inside the allocation, the allocation's terminating
// zero). This proves on the Qt in use that such a name shares the buffer and that every kind of
// change, in place or not, while shared or alone, stays right; a Qt whose strings no longer allow it
// fails here (under the sanitizers of the debug build, loudly).
TEST(ResticNodeLineReaderTest, SharedNameBehavesAsItsOwnText)
{
    ResticNodeLineReader reader;
    std::optional<ResticNode> node =
        reader.read(QStringLiteral(R"({"name":"report.txt","type":"file","path":"/home/me/report.txt","message_type":"node"})"));
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(node->name.constData(), node->path.constData() + node->path.size() - node->name.size());
    EXPECT_FALSE(node->name.isDetached());
    EXPECT_GE(node->name.capacity(), node->name.size());
    QString name = node->name;
    EXPECT_EQ(name, QStringLiteral("report.txt"));
    EXPECT_EQ(QString(reinterpret_cast<const QChar *>(name.utf16())), QStringLiteral("report.txt")); // zero-terminated
    node->path.append(QStringLiteral("-changed"));
    node->name.replace(0, 1, QLatin1Char('R'));
    EXPECT_EQ(name, QStringLiteral("report.txt"));
    EXPECT_EQ(node->name, QStringLiteral("Report.txt"));
    EXPECT_EQ(node->path, QStringLiteral("/home/me/report.txt-changed"));
    node.reset();
    // Alone now: changes may use the buffer's room before and after the name.
    EXPECT_TRUE(name.isDetached());
    name.append(QStringLiteral("!"));
    EXPECT_EQ(name, QStringLiteral("report.txt!"));
    name.prepend(QStringLiteral("my "));
    EXPECT_EQ(name, QStringLiteral("my report.txt!"));
    EXPECT_EQ(QString(reinterpret_cast<const QChar *>(name.utf16())), QStringLiteral("my report.txt!"));
    name.squeeze();
    name.chop(1);
    EXPECT_EQ(name, QStringLiteral("my report.txt"));
}

} // namespace
} // namespace halvet
