/*
 * Checks how restic's JSON records are read, compared and written back. The table test sends a
 * parsed object through a type-erased reader and turns the outcome into text: the error's
 * description, or an empty text when the record was read. The other tests call fromJson directly,
 * because they look at the fields that come out. Together they pin down that a missing or null
 * required key fails, that a null optional reads as absent, and that a present value of the wrong
 * type is reported with its key path.
 */
#include "Engine/BackupStatusEvent.h"
#include "Engine/BackupSummaryEvent.h"
#include "Engine/BackupVerboseStatusEvent.h"
#include "Engine/ResticFindSnapshotResult.h"
#include "Engine/ResticInitResult.h"
#include "Engine/ResticJSONReadError.h"
#include "Engine/ResticSnapshot.h"
#include "Engine/ResticStreamErrorEvent.h"
#include "Engine/ResticVersionInfo.h"
#include "Engine/RestoreStatusEvent.h"
#include "Engine/RestoreSummaryEvent.h"

#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// A parse error is a non-fatal expectation, so the caller goes on with the empty object that an
// invalid document yields. A typo in a test's JSON can therefore bring a second failure such as
// "missing"; look at the parse failure first.
QJsonObject object(const char *json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

// Reads the JSON with a record's reader; the failure text, or empty when it read.
using Reader = std::function<void(const QJsonObject &)>;

// Hides the record type behind one signature, so that rows for different records fit in the same
// table. The record itself is discarded: here it only matters whether fromJson throws.
template <typename Record>
Reader reader()
{
    return [](const QJsonObject &json) { (void)Record::fromJson(json); };
}

// Only ResticJSONReadError becomes text. Another exception type leaves this function and fails the
// running test instead of being compared with a row's expected message.
QString failureOf(const Reader &read, const char *json)
{
    try {
        read(object(json));
    } catch (const ResticJSONReadError &error) {
        return error.description();
    }
    return QString();
}

// Left without its closing brace on purpose: it is not valid JSON until summaryWith has added the
// extra keys and the brace.
constexpr const char *minimalSummary =
    R"({"files_new":1,"files_changed":0,"files_unmodified":0,"dirs_new":1,"dirs_changed":0,"dirs_unmodified":0,)"
    R"("data_blobs":1,"tree_blobs":1,"data_added":10,"total_files_processed":1,"total_bytes_processed":10,"total_duration":0.5)";

// The extra text must be empty or start with a comma, since it follows the value of total_duration
// directly: `,"backup_end":5` gives `..."total_duration":0.5,"backup_end":5}`.
QByteArray summaryWith(const char *extra)
{
    return QByteArray(minimalSummary) + extra + "}";
}

TEST(ResticRecordsTest, SharedReadingRules)
{
    // These byte arrays need names because the rows keep only constData() pointers. A temporary
    // inside the table would be destroyed once the table is built, leaving its row's pointer
    // dangling before the loop runs.
    const QByteArray summaryBadEnd = summaryWith(R"(,"backup_end":"yesterday")");
    const QByteArray summaryNullEnd = summaryWith(R"(,"backup_end":null,"snapshot_id":null)");
    const QByteArray summaryNumberEnd = summaryWith(R"(,"backup_end":5)");
    // Each row expects the exact message, including the path to the value. Array positions count
    // from zero, so in ["a",1] the number is current_files[1], and nested keys are joined by dots,
    // as in error.message. The integer 9223372036854775808 is 2^63, one above the largest signed
    // 64-bit value, and must be refused rather than rounded or wrapped. The row without
    // total_duration spells out its whole object because minimalSummary already holds that key.
    struct Case
    {
        const char *what;
        Reader read;
        const char *json;
        const char *failure; // empty: reads
    } cases[] = {
        {"backup status needs percent_done", reader<BackupStatusEvent>(), R"({"message_type":"status"})",
         "key \"percent_done\": missing"},
        {"restore status does not", reader<RestoreStatusEvent>(), R"({"message_type":"status"})", ""},
        {"integer literal for a real", reader<BackupStatusEvent>(), R"({"percent_done":1})", ""},
        {"null required value", reader<BackupStatusEvent>(), R"({"percent_done":null})",
         "key \"percent_done\": null value"},
        {"text for a real", reader<BackupStatusEvent>(), R"({"percent_done":"0.5"})",
         "key \"percent_done\": expected a number"},
        {"current_files null", reader<BackupStatusEvent>(), R"({"percent_done":0,"current_files":null})", ""},
        {"current_files with a number", reader<BackupStatusEvent>(), R"({"percent_done":0,"current_files":["a",1]})",
         "key \"current_files[1]\": expected text"},
        {"optional of the wrong type is not dropped", reader<BackupStatusEvent>(),
         R"({"percent_done":0,"total_files":"3"})", "key \"total_files\": expected an integer"},
        {"integer beyond 64 bits", reader<BackupStatusEvent>(), R"({"percent_done":0,"bytes_done":9223372036854775808})",
         "key \"bytes_done\": number out of range"},
        {"invalid optional time fails the summary", reader<BackupSummaryEvent>(), summaryBadEnd.constData(),
         "key \"backup_end\": Invalid RFC 3339 timestamp: yesterday"},
        {"time that is not text", reader<BackupSummaryEvent>(), summaryNumberEnd.constData(),
         "key \"backup_end\": expected a timestamp text"},
        {"null optionals", reader<BackupSummaryEvent>(), summaryNullEnd.constData(), ""},
        {"summary without total_duration", reader<BackupSummaryEvent>(),
         R"({"files_new":1,"files_changed":0,"files_unmodified":0,"dirs_new":1,"dirs_changed":0,"dirs_unmodified":0,"data_blobs":1,"tree_blobs":1,"data_added":10,"total_files_processed":1,"total_bytes_processed":10})",
         "key \"total_duration\": missing"},
        {"error line {}", reader<ResticStreamErrorEvent>(), "{}", ""},
        {"error that is a text", reader<ResticStreamErrorEvent>(), R"({"error":"boom"})",
         "key \"error\": expected an object"},
        {"error message that is a number", reader<ResticStreamErrorEvent>(), R"({"error":{"message":3}})",
         "key \"error.message\": expected text"},
        {"verbose status needs item", reader<BackupVerboseStatusEvent>(), R"({"action":"new"})",
         "key \"item\": missing"},
        {"snapshot without short_id", reader<ResticSnapshot>(),
         R"({"id":"abc","time":"2024-05-01T12:00:00Z","tree":"t","paths":["/a"]})", "key \"short_id\": missing"},
        {"snapshot with minimal fields", reader<ResticSnapshot>(),
         R"({"id":"abc","short_id":"ab","time":"2024-05-01T12:00:00Z","tree":"t","paths":[]})", ""},
        {"snapshot summary with a bad time", reader<ResticSnapshot>(),
         R"({"id":"abc","short_id":"ab","time":"2024-05-01T12:00:00Z","tree":"t","paths":[],"summary":{"backup_start":"x"}})",
         "key \"summary.backup_start\": Invalid RFC 3339 timestamp: x"},
        {"find result without hits", reader<ResticFindSnapshotResult>(), R"({"snapshot":"s","matches":[]})",
         "key \"hits\": missing"},
        {"find match without type", reader<ResticFindSnapshotResult>(),
         R"({"hits":1,"snapshot":"s","matches":[{"path":"/a"}]})", "key \"matches[0].type\": missing"},
        {"init needs message_type", reader<ResticInitResult>(), R"({"id":"x","repository":"r"})",
         "key \"message_type\": missing"},
        {"version needs version", reader<ResticVersionInfo>(), R"({"message_type":"version"})",
         "key \"version\": missing"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // A null QString equals an empty one, so the QString() of a successful read matches a row
        // whose failure is "".
        EXPECT_EQ(failureOf(testCase.read, testCase.json), QString::fromUtf8(testCase.failure));
    }
}

// An optional field has to tell "not given" from "given but empty". A null current_files reads as
// no value, while [] reads as a list with no entries, and the two records must compare unequal.
TEST(ResticRecordsTest, AbsentAndEmptyAreKeptApart)
{
    const auto nullFiles = BackupStatusEvent::fromJson(object(R"({"percent_done":0,"current_files":null})"));
    const auto emptyFiles = BackupStatusEvent::fromJson(object(R"({"percent_done":0,"current_files":[]})"));
    EXPECT_FALSE(nullFiles.currentFiles.has_value());
    // Fatal, unlike the check before it, because the next line dereferences the optional.
    ASSERT_TRUE(emptyFiles.currentFiles.has_value());
    EXPECT_TRUE(emptyFiles.currentFiles->isEmpty());
    EXPECT_NE(nullFiles, emptyFiles);

    const auto emptySummary = ResticSnapshot::fromJson(
        object(R"({"id":"abc","short_id":"ab","time":"2024-05-01T12:00:00Z","tree":"t","paths":[],"summary":{}})"));
    ASSERT_TRUE(emptySummary.summary.has_value());
    // An empty summary object still gives a summary, equal to a default-constructed one: none of
    // its keys is required, and reading {} sets nothing.
    EXPECT_EQ(*emptySummary.summary, ResticSnapshotSummary{});
    EXPECT_FALSE(emptySummary.hostname.has_value());
    EXPECT_FALSE(emptySummary.tags.has_value());

    const auto noEnd = BackupSummaryEvent::fromJson(object(summaryWith("").constData()));
    EXPECT_FALSE(noEnd.backupEnd.has_value());
    // The literal has no decimal point, yet it must arrive as the real 1.0.
    EXPECT_DOUBLE_EQ(BackupStatusEvent::fromJson(object(R"({"percent_done":1})")).percentDone, 1.0);
}

TEST(ResticRecordsTest, WritingLeavesOutAbsentFieldsAndReadsBackEqual)
{
    // The start time has nine fractional digits, so the round trip below also covers a time finer
    // than milliseconds. The comparison is between two records, not between the texts.
    const auto summary = BackupSummaryEvent::fromJson(
        object(summaryWith(R"(,"backup_start":"2026-12-16T08:24:59.479713444Z","snapshot_id":"1ff3")").constData()));
    const QJsonObject written = summary.toJson();
    // Asks for the key itself, because contains() is also true for a key holding null. Reading
    // back would not notice a null backup_end, which reads the same as an absent one.
    EXPECT_FALSE(written.contains(QStringLiteral("data_added_packed")));
    EXPECT_FALSE(written.contains(QStringLiteral("backup_end")));
    // toInteger() falls back to 0 when the value is not a whole number, so a count written as text
    // would fail here.
    EXPECT_EQ(written.value(QStringLiteral("files_new")).toInteger(), 1);
    EXPECT_EQ(BackupSummaryEvent::fromJson(written), summary);

    // The error record goes through the same round trip with a nested object; "during" was not in
    // the input and must not appear in the output.
    const auto error = ResticStreamErrorEvent::fromJson(object(R"({"item":"/x","error":{"message":"denied"}})"));
    EXPECT_EQ(ResticStreamErrorEvent::fromJson(error.toJson()), error);
    EXPECT_FALSE(error.toJson().contains(QStringLiteral("during")));
}

} // namespace
} // namespace halvet
