/*
 * Checks how ResticJSONStreamParser turns restic's JSON output into typed events, snapshots, nodes
 * and version data, and how it fails. The earlier tests read recorded output through fixture() or
 * fixtureLines() and compare single fields; the later ones use handwritten JSON for number limits,
 * choice of event kind and error text. Three outcomes are kept apart: a decoded value, an unknown
 * event or empty result when there is no known record, and a thrown ResticEngineError. Expected
 * errors are mostly collected with engineErrorOf() and then checked for kind, context and detail.
 * The tests share no mutable state, so they can run in any order.
 */
#include "Engine/ResticEngineError.h"
#include "Engine/ResticJSONStreamParser.h"
#include "Support/EngineErrorCapture.h"
#include "Support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::TestPaths;
using test::engineErrorOf;

// restic 0.18 output recorded from the real program into tests/data/restic.
QByteArray fixture(const char *name)
{
    QFile file(TestPaths::dataFile(QStringLiteral("restic/") + QString::fromUtf8(name)));
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and does
    // not compile in a function that returns a QByteArray. After a failed open the test therefore
    // goes on with empty data.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Splits a recorded stream into one JSON text per line. SkipEmptyParts drops the empty piece after
// a final newline, so the line counts asserted by the tests are counts of records.
QStringList fixtureLines(const char *name)
{
    return QString::fromUtf8(fixture(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(ResticJSONStreamParserTest, RecordedVersionAndInit)
{
    const ResticVersionInfo version = ResticJSONStreamParser::parseVersion(fixture("version.json"));
    EXPECT_EQ(version.version, QStringLiteral("0.18.0"));
    EXPECT_EQ(version.goVersion, QStringLiteral("go1.24.4"));
    EXPECT_EQ(version.goOS, QStringLiteral("linux"));
    EXPECT_EQ(version.goArch, QStringLiteral("amd64"));
    EXPECT_EQ(version.messageType, QStringLiteral("version"));

    // Unlike the version, the init output goes in as a whole stream, and the parser itself picks
    // the JSON line out of it; InitTakesTheLastJSONLine covers that choice.
    const ResticInitResult init = ResticJSONStreamParser::parseInitResult(fixture("init.ndjson"));
    EXPECT_EQ(init.messageType, QStringLiteral("initialized"));
    EXPECT_EQ(init.id, QStringLiteral("e69461ca9f3c0f8a091d67b8ed14fc72c0946fe5f4b28083dec2e0dbe9025c5f"));
    EXPECT_EQ(init.repository, QStringLiteral("/tmp/engine-fx/repo"));
}

TEST(ResticJSONStreamParserTest, RecordedBackupLinesGiveEveryEngineEvent)
{
    // The checks below address events by index, so the order of appending matters: the two stdout
    // recordings fill 0 to 10, and the two stderr lines follow at 11 and 12.
    QList<BackupProgressEvent> events;
    for (const QString &line : fixtureLines("backup.ndjson") + fixtureLines("backup-warnings.stdout.ndjson"))
        events.append(ResticJSONStreamParser::parseBackupEvent(line));
    const QStringList stderrLines = fixtureLines("backup-warnings.stderr.ndjson");
    // Fatal on purpose: at() must not be called with an index outside the list, so a recording of
    // another length has to end the test here. The same holds for the other ASSERT_EQ checks on
    // sizes.
    ASSERT_EQ(stderrLines.size(), 2);
    events.append(ResticJSONStreamParser::parseBackupEvent(stderrLines.at(0)));
    events.append(ResticJSONStreamParser::parseBackupEvent(stderrLines.at(1)));
    ASSERT_EQ(events.size(), 13);

    // as<T>() gives a null pointer when the event is of another kind. Each such pointer is
    // asserted before its fields are read, so that a wrong kind fails the test instead of crashing
    // it.
    const auto *scan = events.at(0).as<BackupProgressEvent::VerboseStatus>();
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->event.action, QStringLiteral("scan_finished"));
    // QString() compares equal to an empty string whether or not that one is null, so this only
    // requires that no item text was read.
    EXPECT_EQ(scan->event.item, QString());
    EXPECT_EQ(scan->event.dataSize, 300012);
    EXPECT_EQ(scan->event.totalFiles, 3);

    const auto *status = events.at(1).as<BackupProgressEvent::Status>();
    ASSERT_NE(status, nullptr);
    // The value is a fraction of 1, not a number up to 100. Here it is the 300000 bytes done over
    // the 300012 bytes found by the scan: 300000 / 300012 = 0.99996.
    EXPECT_DOUBLE_EQ(status->event.percentDone, 0.999960001599936);
    EXPECT_EQ(status->event.totalFiles, 3);
    EXPECT_EQ(status->event.bytesDone, 300000);
    // A counter that the line leaves out stays unset. It must not turn into 0, which would claim
    // that no file had been finished.
    EXPECT_FALSE(status->event.filesDone.has_value());
    EXPECT_EQ(status->event.currentFiles,
              QStringList({QStringLiteral("/tmp/engine-fx/src/b.txt"), QStringLiteral("/tmp/engine-fx/src/big.bin")}));

    const auto *summary = events.at(9).as<BackupProgressEvent::Summary>();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->event.filesNew, 3);
    EXPECT_EQ(summary->event.dirsNew, 4);
    // This counter is not bounded by the bytes processed: 302476 were added while 300012 were read
    // from the source.
    EXPECT_EQ(summary->event.dataAdded, 302476);
    EXPECT_EQ(summary->event.dataAddedPacked, 301879);
    EXPECT_EQ(summary->event.totalBytesProcessed, 300012);
    EXPECT_DOUBLE_EQ(summary->event.totalDuration, 0.728336025);
    // Converted to UTC before formatting, so that the expected text holds whatever time zone the
    // test machine uses. The format with milliseconds also proves that the fraction of the second
    // survives.
    EXPECT_EQ(summary->event.backupStart->toUTC().toString(Qt::ISODateWithMs), QStringLiteral("2026-12-16T08:24:59.479Z"));
    EXPECT_EQ(summary->event.snapshotID,
              QStringLiteral("1ff38a7ae9b16c5017eea48b0cb930d1078b42026b41792700a8f03d47aaaec0"));
    EXPECT_TRUE(events.at(10).is<BackupProgressEvent::Summary>());

    const auto *error = events.at(11).as<BackupProgressEvent::Error>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->event.item, QStringLiteral("/tmp/engine-fx/src/sub/noread.txt"));
    EXPECT_EQ(error->event.during, QStringLiteral("archival"));
    ASSERT_TRUE(error->event.error.has_value());
    EXPECT_EQ(error->event.error->message, QStringLiteral("open /tmp/engine-fx/src/sub/noread.txt: permission denied"));

    // restic's exit-error record is no event kind of the backup: it passes as unknown.
    const auto *exitError = events.at(12).as<BackupProgressEvent::Unknown>();
    ASSERT_NE(exitError, nullptr);
    EXPECT_EQ(exitError->messageType, QStringLiteral("exit_error"));
    // An unknown event carries its input line unchanged, so a caller can still log or inspect a
    // record that the parser has no type for.
    EXPECT_EQ(exitError->rawJSON, stderrLines.at(1));
}

TEST(ResticJSONStreamParserTest, RecordedRestoreLinesGiveEveryRestoreEvent)
{
    const QStringList lines = fixtureLines("restore.ndjson");
    ASSERT_EQ(lines.size(), 6);
    const RestoreProgressEvent first = ResticJSONStreamParser::parseRestoreEvent(lines.at(0));
    ASSERT_TRUE(first.is<RestoreProgressEvent::Status>());
    EXPECT_DOUBLE_EQ(*first.as<RestoreProgressEvent::Status>()->event.percentDone, 0.0); // the literal 0
    // The event stays in a named local for as long as the pointer obtained from as() is used. The
    // other events below are held in the same way.
    const RestoreProgressEvent progressEvent = ResticJSONStreamParser::parseRestoreEvent(lines.at(2));
    const auto *progress = progressEvent.as<RestoreProgressEvent::Status>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->event.bytesRestored, 29378191);
    EXPECT_EQ(progress->event.totalBytes, 60000000);
    // As with the backup, an absent counter is unset and not zero, even though the byte counters
    // of the same line were read.
    EXPECT_FALSE(progress->event.filesRestored.has_value());

    const RestoreProgressEvent summaryEvent = ResticJSONStreamParser::parseRestoreEvent(lines.at(5));
    const auto *summary = summaryEvent.as<RestoreProgressEvent::Summary>();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->event.filesRestored, 4);
    EXPECT_EQ(summary->event.bytesRestored, 60000000);
    EXPECT_FALSE(summary->event.filesSkipped.has_value());

    // A restore with --verbose=2 over existing files: verbose lines are unknown to the restore.
    const QStringList verbose = fixtureLines("restore-verbose.ndjson");
    // The first and last lines show both sides of the rule: an unfamiliar kind early in the stream
    // is no error, and the summary that ends the same stream is still decoded.
    const RestoreProgressEvent unchanged = ResticJSONStreamParser::parseRestoreEvent(verbose.first());
    ASSERT_TRUE(unchanged.is<RestoreProgressEvent::Unknown>());
    EXPECT_EQ(unchanged.as<RestoreProgressEvent::Unknown>()->messageType, QStringLiteral("verbose_status"));
    const RestoreProgressEvent skippedEvent = ResticJSONStreamParser::parseRestoreEvent(verbose.last());
    const auto *skipped = skippedEvent.as<RestoreProgressEvent::Summary>();
    ASSERT_NE(skipped, nullptr);
    // filesSkipped is optional, and an empty optional never equals a plain number. The comparison
    // therefore checks that the value is present as well as that it is 3.
    EXPECT_EQ(skipped->event.filesSkipped, 3);
    EXPECT_EQ(skipped->event.bytesSkipped, 300020);

    const QStringList errors = fixtureLines("restore-errors.stderr.ndjson");
    const RestoreProgressEvent errorEvent = ResticJSONStreamParser::parseRestoreEvent(errors.first());
    const auto *error = errorEvent.as<RestoreProgressEvent::Error>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->event.during, QStringLiteral("restore"));
    EXPECT_EQ(error->event.item, QStringLiteral("/tmp/engine-fx/src/sub/a.txt"));
    // The last stderr record is not one of the restore's own kinds either, so it passes as unknown
    // instead of throwing.
    EXPECT_TRUE(ResticJSONStreamParser::parseRestoreEvent(errors.last()).is<RestoreProgressEvent::Unknown>());
}

TEST(ResticJSONStreamParserTest, RecordedSnapshotsAndTheirSummaries)
{
    const QList<ResticSnapshot> snapshots = ResticJSONStreamParser::parseSnapshots(fixture("snapshots.json"));
    ASSERT_EQ(snapshots.size(), 2);
    const ResticSnapshot &first = snapshots.at(0);
    EXPECT_EQ(first.id, QStringLiteral("1ff38a7ae9b16c5017eea48b0cb930d1078b42026b41792700a8f03d47aaaec0"));
    // The short form matches the first eight characters of the full id above.
    EXPECT_EQ(first.shortID, QStringLiteral("1ff38a7a"));
    EXPECT_EQ(first.time.toUTC().toString(Qt::ISODateWithMs), QStringLiteral("2026-12-16T08:24:59.479Z"));
    EXPECT_EQ(first.paths, QStringList(QStringLiteral("/tmp/engine-fx/src")));
    EXPECT_EQ(first.hostname, QStringLiteral("fxhost"));
    EXPECT_EQ(first.username, QStringLiteral("root"));
    EXPECT_EQ(first.tags, QStringList(QStringLiteral("t1")));
    EXPECT_EQ(first.programVersion, QStringLiteral("restic 0.18.0"));
    ASSERT_TRUE(first.summary.has_value());
    EXPECT_EQ(first.summary->totalFilesProcessed, 3);
    EXPECT_EQ(first.summary->dataAdded, 302476);
    EXPECT_TRUE(first.summary->backupEnd.has_value());
    EXPECT_EQ(snapshots.at(1).shortID, QStringLiteral("736d2e87")); // restic's order kept

    EXPECT_TRUE(ResticJSONStreamParser::parseSnapshots(fixture("snapshots-empty.json")).isEmpty());
    // Empty output, a bare null and either of them amid whitespace mean no snapshots and must not
    // throw. This differs from a valid document of the wrong shape, such as a single object, which
    // fails with the context "snapshots".
    for (const char *empty : {"", "null", "  \n", "\t null \n"})
        EXPECT_TRUE(ResticJSONStreamParser::parseSnapshots(QByteArray(empty)).isEmpty()) << empty;
    // Bytes that are not valid UTF-8 also give an empty list here rather than an error.
    EXPECT_TRUE(ResticJSONStreamParser::parseSnapshots(QByteArray("\xff\xfe")).isEmpty());
}

TEST(ResticJSONStreamParserTest, RecordedListingAndSearch)
{
    const QStringList lines = fixtureLines("ls.ndjson");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(ResticJSONStreamParser::parseListNode(lines.at(0)).has_value()); // the snapshot line
    const auto folder = ResticJSONStreamParser::parseListNode(lines.at(1));
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->isDirectory());
    // The value is above 2147483647, so it would not fit a signed 32-bit integer.
    EXPECT_EQ(folder->mode, quint64(2147484141));
    EXPECT_FALSE(folder->size.has_value());
    const auto file = ResticJSONStreamParser::parseListNode(lines.at(2));
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->isFile());
    EXPECT_EQ(file->name, QStringLiteral("a.txt"));
    EXPECT_EQ(file->size, 6);
    EXPECT_EQ(file->permissions, QStringLiteral("-rw-r--r--"));
    EXPECT_EQ(file->inode, quint64(10953385));
    // A well-formed line of another kind gives no node, just like the snapshot line. Only text
    // that cannot be decoded, or a node line with bad fields, throws.
    EXPECT_FALSE(ResticJSONStreamParser::parseListNode(QStringLiteral(R"({"struct_type":"other","x":1})")).has_value());

    // find: two results of one match each, in order; names come from the paths.
    const QList<ResticNode> matches = ResticJSONStreamParser::parseFindMatches(fixture("find.json"));
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches.at(0).name, QStringLiteral("a.txt"));
    EXPECT_EQ(matches.at(0).path, QStringLiteral("/tmp/engine-fx/src/sub/a.txt"));
    EXPECT_TRUE(ResticJSONStreamParser::parseFindMatches(fixture("find-none.json")).isEmpty());

    // The recorded search has one match per result, so it could not reveal a parser that keeps
    // just the first match of each. Here results of two and one matches must flatten to /a, /b, /c
    // in document order.
    const QByteArray twoAndOne = R"([{"hits":2,"snapshot":"s1","matches":[{"path":"/a","type":"file"},{"path":"/b","type":"file"}]},)"
                                 R"({"hits":1,"snapshot":"s2","matches":[{"path":"/c","type":"dir"}]}])";
    const QList<ResticNode> three = ResticJSONStreamParser::parseFindMatches(twoAndOne);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three.at(0).path, QStringLiteral("/a"));
    EXPECT_EQ(three.at(1).path, QStringLiteral("/b"));
    EXPECT_EQ(three.at(2).path, QStringLiteral("/c"));
    EXPECT_TRUE(ResticJSONStreamParser::parseFindMatches(QByteArray(" [] ")).isEmpty());
}

// restic writes inode numbers and modes as Go's unsigned 64-bit integers: each is read exactly, up
// to 2^64 - 1, in a listing line and in a search's document alike. A value of that size is still
// no signed number or text, and digits inside a text stay text.
TEST(ResticJSONStreamParserTest, UnsignedSixtyFourBitValuesAreExact)
{
    // The rows straddle the places where a narrower type would go wrong. 2^63 - 1 is the largest
    // signed value and the next two exceed it. Doubles near 2^64 are 2048 apart, so the last three
    // rows would all round to 2^64 if they passed through one.
    const struct
    {
        const char *digits;
        quint64 value;
    } exact[] = {
        {"9223372036854775807", 9223372036854775807ULL},
        {"9223372036854775808", 9223372036854775808ULL},
        {"9223372036854775809", 9223372036854775809ULL},
        {"12345678901234567891", 12345678901234567891ULL},
        {"18446744073709550592", 18446744073709550592ULL}, // 2^64 - 1024: as a double, 2^64
        {"18446744073709551614", 18446744073709551614ULL},
        {"18446744073709551615", 18446744073709551615ULL},
    };
    for (const auto &c : exact) {
        SCOPED_TRACE(c.digits);
        const QString digits = QString::fromLatin1(c.digits);
        // One arg() call replaces every %1, so the same digits appear as mode and inode and also
        // inside two texts. The name puts them between escaped quotes, which would trip a scan for
        // numbers that mistakes an escaped quote for the end of the text.
        const std::optional<ResticNode> listed = ResticJSONStreamParser::parseListNode(
            QStringLiteral(R"({"name":"n \"%1\"","type":"file","path":"/x/%1","mode":%1,"inode":%1,"message_type":"node"})")
                .arg(digits));
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(listed->inode, c.value);
        EXPECT_EQ(listed->mode, c.value);
        EXPECT_EQ(listed->name, QStringLiteral("n \"%1\"").arg(digits));
        EXPECT_EQ(listed->path, QStringLiteral("/x/") + digits);
        // The large value sits in a different field of each match, so both fields and both
        // positions in the nested array are covered.
        const QList<ResticNode> found = ResticJSONStreamParser::parseFindMatches(
            QStringLiteral(R"([{"hits":2,"snapshot":"s","matches":[{"path":"/a","type":"file","inode":%1},)"
                           R"({"path":"/b","type":"file","inode":1,"mode":%1}]}])")
                .arg(digits)
                .toUtf8());
        ASSERT_EQ(found.size(), 2);
        EXPECT_EQ(found.at(0).inode, c.value);
        EXPECT_EQ(found.at(1).mode, c.value);
    }

    // Inputs just past a limit or of the wrong type. 18446744073709551616 is 2^64, one too many
    // for inode, while size is signed and already fails at 2^63. For path and mtime the complaint
    // is about the type, since a number of any size is wrong there.
    const struct
    {
        const char *line;
        const char *failure;
    } refused[] = {
        {R"({"type":"file","path":"/a","inode":18446744073709551616,"message_type":"node"})",
         "key \"inode\": number out of range"},
        {R"({"type":"file","path":"/a","size":9223372036854775808,"message_type":"node"})",
         "key \"size\": number out of range"},
        {R"({"type":"file","path":9223372036854775808,"message_type":"node"})", "key \"path\": expected text"},
        {R"({"type":"file","path":"/a","mtime":9223372036854775808,"message_type":"node"})",
         "key \"mtime\": expected a timestamp text"},
        {R"({"type":"file","path":"/a","inode":-9223372036854775809,"message_type":"node"})",
         "key \"inode\": number out of range"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.line);
        try {
            ResticJSONStreamParser::parseListNode(QString::fromUtf8(c.line));
            ADD_FAILURE() << "read";
        } catch (const ResticEngineError &error) {
            // The detail starts with the key and the reason, and the excerpt of the input comes
            // after them. Only the beginning is compared, so the excerpt is left open here.
            EXPECT_TRUE(error.detail().startsWith(QString::fromUtf8(c.failure) + QStringLiteral(" | payload: ")))
                << error.detail().toStdString();
        }
    }
    // A large integer where a real number is read is still that number.
    const BackupProgressEvent status = ResticJSONStreamParser::parseBackupEvent(
        QStringLiteral(R"({"message_type":"status","percent_done":18446744073709551615})"));
    ASSERT_TRUE(status.is<BackupProgressEvent::Status>());
    // Exact equality works because the parsed number and the literal both round to the same
    // double, 2^64.
    EXPECT_EQ(status.as<BackupProgressEvent::Status>()->event.percentDone, 18446744073709551615.0);
}

TEST(ResticJSONStreamParserTest, LineKindChoosesTheEvent)
{
    const QString statusBody = QStringLiteral(R"("percent_done":0.5,"total_files":2)");
    const auto viaMessageType = ResticJSONStreamParser::parseBackupEvent(
        QStringLiteral(R"({"message_type":"status",)") + statusBody + QLatin1Char('}'));
    const auto viaStructType = ResticJSONStreamParser::parseBackupEvent(
        QStringLiteral(R"({"struct_type":"status",)") + statusBody + QLatin1Char('}'));
    EXPECT_TRUE(viaMessageType.is<BackupProgressEvent::Status>());
    // Equal events mean that nothing in the result tells which of the two keys named the kind.
    EXPECT_EQ(viaMessageType, viaStructType);
    // If struct_type were preferred, this line would be read as a status and throw for its missing
    // percent_done. The unknown event proves that message_type is looked at first.
    const QString messageTypeWins = QStringLiteral(R"({"message_type":"other","struct_type":"status"})");
    EXPECT_EQ(ResticJSONStreamParser::parseBackupEvent(messageTypeWins),
              BackupProgressEvent::unknown(QStringLiteral("other"), messageTypeWins));

    const QString noKind = QStringLiteral(R"({"a":1})");
    // An object without a kind is not an error: it becomes an unknown event with an empty type and
    // the full line.
    EXPECT_EQ(ResticJSONStreamParser::parseBackupEvent(noKind), BackupProgressEvent::unknown(QString(), noKind));
    EXPECT_EQ(ResticJSONStreamParser::parseRestoreEvent(noKind), RestoreProgressEvent::unknown(QString(), noKind));
    // Kinds are matched with case, so "Status" is not "status", and the spelling found is kept in
    // the event.
    const QString upper = QStringLiteral(R"({"message_type":"Status"})");
    EXPECT_EQ(ResticJSONStreamParser::parseBackupEvent(upper), BackupProgressEvent::unknown(QStringLiteral("Status"), upper));
}

TEST(ResticJSONStreamParserTest, FailuresNameTheirContextAndRedactTheExcerpt)
{
    const QString masterKey = QStringLiteral("HALV-ABCD-EFGH-IJKL-MNOP");

    // Text that is not JSON fails before a kind is known, hence the "envelope" context and an
    // excerpt marked " | line: ". The excerpt can end up in logs, so the key in it must come out
    // masked.
    const auto plainText = engineErrorOf([&] { ResticJSONStreamParser::parseBackupEvent(QStringLiteral("key ") + masterKey); });
    EXPECT_EQ(plainText.kind(), ResticEngineError::Kind::decodingFailed);
    EXPECT_EQ(plainText.context(), QStringLiteral("backup envelope"));
    EXPECT_TRUE(plainText.detail().endsWith(QStringLiteral(" | line: key HALV-••••-REDACTED"))) << plainText.detail().toStdString();
    EXPECT_TRUE(plainText.description().startsWith(QStringLiteral("Failed to decode restic JSON (backup envelope): ")));

    // Valid JSON is not enough: a line must be an object, and an array is refused at the envelope
    // stage.
    const auto restoreText = engineErrorOf([] { ResticJSONStreamParser::parseRestoreEvent(QStringLiteral("[1]")); });
    EXPECT_EQ(restoreText.context(), QStringLiteral("restore envelope"));
    // A kind that is present but not text is an error, unlike an absent kind, which gives an
    // unknown event.
    const auto badKindType = engineErrorOf([] { ResticJSONStreamParser::parseBackupEvent(QStringLiteral(R"({"message_type":3})")); });
    EXPECT_EQ(badKindType.context(), QStringLiteral("backup envelope"));

    // A long status line without percent_done: at most 300 bytes of it follow " | payload: ".
    const QString longStatus = QStringLiteral(R"({"message_type":"status","current_files":[")") + QString(400, QLatin1Char('x')) +
                               QStringLiteral("\"]}");
    const auto missing = engineErrorOf([&] { ResticJSONStreamParser::parseBackupEvent(longStatus); });
    EXPECT_EQ(missing.context(), QStringLiteral("backup status"));
    // The text is plain ASCII, so 300 characters are 300 bytes. The opening takes 43 of them,
    // which leaves 257 of the 400 x's in the excerpt.
    EXPECT_EQ(missing.detail(), QStringLiteral("key \"percent_done\": missing | payload: ") + longStatus.left(300));

    // Each row fails at a chosen stage, and the context must name it. An "envelope" context means
    // the line could not be read far enough to learn its kind; the other line contexts mean that
    // the kind was recognised but a field was missing or of the wrong type.
    struct ContextCase
    {
        const char *context;
        std::function<void()> call;
    } contexts[] = {
        {"backup summary", [] { ResticJSONStreamParser::parseBackupEvent(QStringLiteral(R"({"message_type":"summary"})")); }},
        {"backup verbose_status",
         [] { ResticJSONStreamParser::parseBackupEvent(QStringLiteral(R"({"message_type":"verbose_status"})")); }},
        {"backup error", [] { ResticJSONStreamParser::parseBackupEvent(QStringLiteral(R"({"message_type":"error","error":"x"})")); }},
        {"restore status",
         [] { ResticJSONStreamParser::parseRestoreEvent(QStringLiteral(R"({"message_type":"status","percent_done":"x"})")); }},
        {"restore summary",
         [] { ResticJSONStreamParser::parseRestoreEvent(QStringLiteral(R"({"message_type":"summary","total_files":-0.5})")); }},
        {"restore error", [] { ResticJSONStreamParser::parseRestoreEvent(QStringLiteral(R"({"message_type":"error","item":1})")); }},
        {"ls envelope", [] { ResticJSONStreamParser::parseListNode(QStringLiteral("not json")); }},
        {"ls node", [] { ResticJSONStreamParser::parseListNode(QStringLiteral(R"({"struct_type":"node","path":"/a"})")); }},
        {"version", [] { ResticJSONStreamParser::parseVersion("restic 0.18.0 compiled with go1.24.4"); }},
        {"snapshots", [] { ResticJSONStreamParser::parseSnapshots(R"([{"id":"x"}])"); }},
        {"snapshots", [] { ResticJSONStreamParser::parseSnapshots(R"({"id":"x"})"); }},
        {"find", [] { ResticJSONStreamParser::parseFindMatches(R"([{"snapshot":"s","matches":[]}])"); }},
        {"init", [] { ResticJSONStreamParser::parseInitResult("{\"message_type\":\"initialized\"}"); }},
    };
    for (const ContextCase &testCase : contexts) {
        SCOPED_TRACE(testCase.context);
        const auto error = engineErrorOf(testCase.call);
        EXPECT_EQ(error.kind(), ResticEngineError::Kind::decodingFailed);
        EXPECT_EQ(error.context(), QString::fromUtf8(testCase.context));
        // Here even the unreadable ls line uses the " | payload: " marker, while the backup
        // envelope above uses " | line: ".
        EXPECT_TRUE(error.detail().contains(QStringLiteral(" | payload: "))) << error.detail().toStdString();
    }

    // An excerpt that cuts a multi-byte character at byte 300 is "<binary>".
    const QByteArray cutCharacter = QByteArray("{\"message_type\":\"status\",\"x\":\"") + QByteArray(269, 'a') + "\xc3\xa9\"}";
    // The text before the accented letter is 30 + 269 = 299 bytes long. Its first byte is thus
    // byte 300 and its second is cut off, leaving an excerpt that is not valid UTF-8. The missing
    // percent_done is what makes the line fail at all.
    const auto binary = engineErrorOf([&] { ResticJSONStreamParser::parseBackupEvent(QString::fromUtf8(cutCharacter)); });
    EXPECT_TRUE(binary.detail().endsWith(QStringLiteral(" | payload: <binary>"))) << binary.detail().toStdString();
}

TEST(ResticJSONStreamParserTest, InitTakesTheLastJSONLine)
{
    // Plain text before and after the JSON line is passed over, and the indentation, trailing
    // spaces and carriage return around it do no harm.
    const QByteArray surrounded = "created restic repository\n  {\"message_type\":\"initialized\",\"id\":\"one\",\"repository\":\"r\"}  \r\nPlease note\n";
    EXPECT_EQ(ResticJSONStreamParser::parseInitResult(surrounded).id, QStringLiteral("one"));

    // U+2028 separates the two objects and must count as a line break. Without that they would
    // form one line holding two objects, which is not a valid JSON document.
    const QByteArray two = "{\"message_type\":\"initialized\",\"id\":\"one\",\"repository\":\"r\"}\u2028"
                           "{\"message_type\":\"initialized\",\"id\":\"two\",\"repository\":\"r\"}";
    EXPECT_EQ(ResticJSONStreamParser::parseInitResult(two).id, QStringLiteral("two"));

    // The last JSON line is decoded even when an earlier one would have read.
    const QByteArray lastBroken = "{\"message_type\":\"initialized\",\"id\":\"one\",\"repository\":\"r\"}\n{broken";
    // "{broken" still counts as a JSON line, so its failure is reported and the parser does not
    // fall back to "one".
    EXPECT_EQ(engineErrorOf([&] { ResticJSONStreamParser::parseInitResult(lastBroken); }).context(), QStringLiteral("init"));

    const auto none = engineErrorOf([] { ResticJSONStreamParser::parseInitResult("no json here RESTIC_PASSWORD=hunter22"); });
    // With no JSON line to decode, the message quotes the output itself. The value of the password
    // variable is masked, while its name stays readable.
    EXPECT_EQ(none, ResticEngineError::decodingFailed(QStringLiteral("init"),
                                                      QStringLiteral("No JSON object in output: no json here RESTIC_PASSWORD=••••••••")));
    // Output that is not valid UTF-8 leaves nothing after the colon, not the "<binary>" mark used
    // for payload excerpts.
    EXPECT_EQ(engineErrorOf([] { ResticJSONStreamParser::parseInitResult("\xff"); }),
              ResticEngineError::decodingFailed(QStringLiteral("init"), QStringLiteral("No JSON object in output: ")));
}

} // namespace
} // namespace halvet
