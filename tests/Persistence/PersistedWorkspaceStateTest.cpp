/*
 * Checks the JSON form of a PersistedWorkspaceState in both directions: what reading accepts,
 * fills in or refuses, and what writing puts out. Short documents are assembled as text by
 * planDocument() and locationDocument(), pass through read() with a fixed reading time, and are
 * compared as values or written again. KeyOrderScanner looks at the written text itself, because
 * the key order is lost once the text is parsed. Further tests cover older forms of a file,
 * outcomes that are dropped with their plans, and the key path an error must carry.
 */
#include "Persistence/PersistedWorkspaceState.h"
#include "Persistence/WorkspaceFormatError.h"
#include "Persistence/WorkspaceJsonReader.h"

#include "Support/SampleWorkspace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace halvet;

namespace {

// Handed to the reader as the moment of reading, so a missing createdAt gets a known value that
// tests can compare.
const QDateTime readingTime = QDateTime::fromString(QStringLiteral("2025-01-15T09:00:00Z"), Qt::ISODate);

const char *const locationA = "A0000000-0000-4000-8000-00000000000A";
const char *const locationB = "B0000000-0000-4000-8000-00000000000B";
const char *const locationC = "C0000000-0000-4000-8000-00000000000C";

// Passes the fixed readingTime, so two reads of one text give equal documents. A malformed
// document leaves as a WorkspaceFormatError, which the error tests catch.
PersistedWorkspaceState read(const QByteArray &json)
{
    return PersistedWorkspaceState::fromJsonData(json, readingTime);
}

// A document holding one plan object with the given extra members.
QByteArray planDocument(const QByteArray &members)
{
    // The closing brace is left off, so that members can be appended; the return line adds it.
    QByteArray plan = R"({"id": "D0000000-0000-4000-8000-00000000000D", "name": "Plan")";
    if (!members.isEmpty())
        plan += ", " + members;
    return R"({"plans": [)" + plan + "}]}";
}

QByteArray locationDocument(const QByteArray &members)
{
    // Holds just the keys a location needs. Other tests replace pieces of this text, such as
    // credentialID or the backend object, so its spelling and spacing have to match theirs.
    QByteArray location = R"({"id": "A0000000-0000-4000-8000-00000000000A", "name": "Disk",
                               "backend": {"local": {"path": "/srv/restic"}},
                               "credentialID": "E0000000-0000-4000-8000-00000000000E")";
    if (!members.isEmpty())
        location += ", " + members;
    return R"({"repositories": [)" + location + "}]}";
}

// A text that is no UUID gives the null QUuid and no error, so a mistyped constant shows up as a
// failed comparison.
QUuid uuid(const char *text)
{
    return QUuid(QString::fromLatin1(text));
}

// Goes through the written bytes and parses them again, so the checks see what a file would hold.
// A missing list or entry gives an empty object, not a crash.
QJsonObject writtenPlan(const BackupPlan &plan)
{
    PersistedWorkspaceState state;
    state.plans = {plan};
    const QJsonDocument document = QJsonDocument::fromJson(state.toJsonData());
    return document.object().value(QStringLiteral("plans")).toArray().at(0).toObject();
}

// The keys of every object in the JSON text, in the order they appear, one list per object.
class KeyOrderScanner
{
public:
    // The whole scan runs here, after m_text and m_at have been set up, so objects is complete
    // once the scanner exists. The text has to be well-formed JSON.
    explicit KeyOrderScanner(const QByteArray &text)
        : m_text(QString::fromUtf8(text))
    {
        value();
    }
    // An object takes its place when its brace opens, so an outer object comes before those inside
    // it: {"a": {"b": 1}} gives [a], then [b].
    QList<QStringList> objects;

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
    }
    // Starts on the opening quote and ends just past the closing one. After a backslash the next
    // character is taken as it stands, so an escaped quote does not end the string.
    QString string()
    {
        QString result;
        ++m_at; // opening quote
        while (m_text[m_at] != QLatin1Char('"')) {
            if (m_text[m_at] == QLatin1Char('\\'))
                ++m_at;
            result += m_text[m_at++];
        }
        ++m_at;
        return result;
    }
    // Reads one value of whatever kind from m_at and stops right after it, calling itself for
    // members and elements. Keys are recorded, while plain values are passed over.
    void value()
    {
        skipSpace();
        const QChar c = m_text[m_at];
        if (c == QLatin1Char('{')) {
            // An index and not a reference: the nested value() calls append to objects, which may
            // move its entries.
            const qsizetype index = objects.size();
            objects.append(QStringList());
            ++m_at;
            // skipSpace() runs before each look at the closing brace, so {} and a brace on a line
            // of its own both end the loop.
            for (skipSpace(); m_text[m_at] != QLatin1Char('}'); skipSpace()) {
                if (m_text[m_at] == QLatin1Char(',')) {
                    ++m_at;
                    skipSpace();
                }
                objects[index].append(string());
                skipSpace();
                ++m_at; // colon
                value();
            }
            ++m_at;
        } else if (c == QLatin1Char('[')) {
            ++m_at;
            // Each turn takes either a comma or an element, with white space skipped in between.
            for (skipSpace(); m_text[m_at] != QLatin1Char(']'); skipSpace()) {
                if (m_text[m_at] == QLatin1Char(','))
                    ++m_at;
                else
                    value();
            }
            ++m_at;
        } else if (c == QLatin1Char('"')) {
            // Called for its effect on m_at; the text is thrown away, since a string in value
            // position is no key.
            string();
        } else {
            // Numbers, true, false and null end at a comma, a closing bracket or brace, or white
            // space; that character is left for the caller.
            while (m_at < m_text.size() && !QStringLiteral(",]}").contains(m_text[m_at]) && !m_text[m_at].isSpace())
                ++m_at;
        }
    }

    QString m_text;
    // Index of the next character to read; the methods above move it past what they have taken.
    qsizetype m_at = 0;
};

TEST(PersistedWorkspaceStateTest, DocumentSurvivesARoundTrip)
{
    const PersistedWorkspaceState original = test::SampleWorkspace::make();
    // Equality also needs the sample's instants to be whole seconds, since fractions are cut in
    // the written form.
    EXPECT_EQ(read(original.toJsonData()), original);
}

// A document read from a file is the document that saving it writes: reading it back gives the
// same document, and saving that again the same bytes.
TEST(PersistedWorkspaceStateTest, LoadSaveLoadLeavesTheDocumentUnchanged)
{
    // The instants carry fractions, offsets and the ends of the year range.
    // 10:30:00.123456789-05:30 is 16:00:00 UTC once cut, for example, and 23:59:59.999 on the last
    // day of 9999 has to be cut, since rounding up would reach the year 10000.
    const QByteArray documents[] = {
        test::SampleWorkspace::make().toJsonData(),
        planDocument(R"("createdAt": "2024-06-10T10:30:00.999Z", "lastRunAt": "2024-06-10T10:30:00.5+02:00")"),
        planDocument(R"("createdAt": "2024-06-10T10:30:00.123456789-05:30")"),
        planDocument(R"("createdAt": "0001-01-01T00:30:00-01:00", "lastRunAt": "9999-12-31T23:59:59.999Z")"),
        locationDocument(R"("lastBackupAt": "2024-06-10T10:30:00.001Z", "lastCheckAt": "2024-06-10T10:30:00.9+00:00")"),
    };
    for (const QByteArray &document : documents) {
        SCOPED_TRACE(document.toStdString());
        const PersistedWorkspaceState loaded = read(document);
        const QByteArray saved = loaded.toJsonData();
        const PersistedWorkspaceState reloaded = read(saved);
        // This holds only if the fraction is cut in reading already: a loaded .999 would differ
        // from the reloaded whole second.
        EXPECT_EQ(reloaded, loaded);
        EXPECT_EQ(reloaded.toJsonData(), saved);
    }
}

TEST(PersistedWorkspaceStateTest, WrittenFormHasSortedKeysUpperCaseUuidsAndWholeSecondInstants)
{
    PersistedWorkspaceState state = test::SampleWorkspace::make();
    // 750 ms would round up to 10:30:01, so the 10:30:00Z expected below shows that the fraction
    // is cut.
    state.plans[0].lastRunAt = state.plans[0].lastRunAt->addMSecs(750);
    const QByteArray data = state.toJsonData();

    // Scans the text, since QJsonObject keeps its keys sorted and would hide the written order.
    const KeyOrderScanner scanner(data);
    // An empty scan would pass the loop below without a single check.
    ASSERT_GT(scanner.objects.size(), 10);
    for (const QStringList &keys : scanner.objects) {
        QStringList sorted = keys;
        // Compares by UTF-16 code unit, so an upper-case ASCII letter sorts before the lower-case
        // ones.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(keys, sorted);
    }

    const QJsonObject document = QJsonDocument::fromJson(data).object();
    const QJsonObject plan = document.value(QStringLiteral("plans")).toArray().at(0).toObject();
    EXPECT_EQ(plan.value(QStringLiteral("id")).toString(), QStringLiteral("DDDDDDDD-EEEE-4FFF-8000-111111111111"));
    EXPECT_EQ(plan.value(QStringLiteral("lastRunAt")).toString(), QStringLiteral("2024-06-10T10:30:00Z"));
    EXPECT_EQ(plan.value(QStringLiteral("schedule")).toString(), QStringLiteral("daily_12"));
    EXPECT_EQ(plan.value(QStringLiteral("retentionPreset")).toString(), QStringLiteral("deep_14_8_12"));

    // Optional location members appear only when they hold a value.
    const QJsonObject s3Location = document.value(QStringLiteral("repositories")).toArray().at(1).toObject();
    EXPECT_EQ(s3Location.value(QStringLiteral("s3AccessKeyIDHint")).toString(), QStringLiteral("AKIAEXAMPLE"));
    for (const char *absent : {"resticRepositoryID", "keyFingerprint", "lastBackupAt", "lastSnapshotID", "lastCheckAt"})
        EXPECT_FALSE(s3Location.contains(QLatin1String(absent))) << absent;
    // Written even when it has its default: toBool() gives false for a missing key, so absence
    // would fail here.
    EXPECT_TRUE(s3Location.value(QStringLiteral("lastCheckHealthy")).toBool());
}

TEST(PersistedWorkspaceStateTest, MissingTopLevelKeysTakeTheirDefaults)
{
    const PersistedWorkspaceState empty = read("{}");
    EXPECT_EQ(empty.schemaVersion, 1);
    EXPECT_TRUE(empty.repositories.isEmpty());
    EXPECT_TRUE(empty.plans.isEmpty());
    EXPECT_FALSE(empty.onboardingCompleted);

    // Without the flag, onboarding counts as done once there is a location.
    EXPECT_TRUE(read(locationDocument({})).onboardingCompleted);
    // A null flag counts as missing, and with no location the result is false.
    EXPECT_FALSE(read(R"({"repositories": [], "onboardingCompleted": null})").onboardingCompleted);
    // An explicit false beats the rule that a location means onboarding is done.
    EXPECT_FALSE(read(R"({"repositories": [{"id": "A0000000-0000-4000-8000-00000000000A", "name": "Disk",
                          "backend": {"local": {"path": "/x"}}, "credentialID": "E0000000-0000-4000-8000-00000000000E"}],
                          "onboardingCompleted": false})")
                     .onboardingCompleted);
}

TEST(PersistedWorkspaceStateTest, PlanWithOnlyIdAndNameTakesEveryDefault)
{
    const BackupPlan plan = read(planDocument({})).plans.at(0);
    EXPECT_EQ(plan.id, uuid("D0000000-0000-4000-8000-00000000000D"));
    EXPECT_EQ(plan.name, QStringLiteral("Plan"));
    EXPECT_TRUE(plan.destinationIDs.isEmpty());
    EXPECT_TRUE(plan.pausedDestinationIDs.isEmpty());
    EXPECT_TRUE(plan.isEnabled);
    EXPECT_TRUE(plan.sourcePaths.isEmpty());
    EXPECT_TRUE(plan.useDeveloperExcludes);
    EXPECT_TRUE(plan.excludeCloudFiles);
    EXPECT_TRUE(plan.excludeCaches);
    EXPECT_EQ(plan.maxFileSizeGB, 5);
    EXPECT_TRUE(plan.customExcludes.isEmpty());
    EXPECT_EQ(plan.tags, QStringList{QStringLiteral("halvet")});
    EXPECT_EQ(plan.schedule, PlanSchedule::daily22);
    EXPECT_TRUE(plan.wakeCatchUp);
    EXPECT_EQ(plan.guards, (PlanSystemGuards{true, true, true}));
    EXPECT_EQ(plan.retentionPreset, RetentionPreset::keepAll);
    // Taken from the reading time given to read(), not from the system clock.
    EXPECT_EQ(plan.createdAt, readingTime);
    EXPECT_FALSE(plan.lastRunAt.has_value());

    // Null counts as missing wherever a default applies.
    const BackupPlan withNulls =
        read(planDocument(R"("isEnabled": null, "tags": null, "guards": null, "schedule": null, "maxFileSizeGB": null)"))
            .plans.at(0);
    // The whole plan is compared, createdAt included, which works because both reads use the same
    // reading time.
    EXPECT_EQ(withNulls, plan);
}

TEST(PersistedWorkspaceStateTest, LocationWithRequiredKeysOnlyTakesEveryDefault)
{
    const RepositoryProfile location = read(locationDocument({})).repositories.at(0);
    EXPECT_EQ(location.backend, RepositoryBackend::local(QStringLiteral("/srv/restic")));
    EXPECT_EQ(location.credentialID, uuid("E0000000-0000-4000-8000-00000000000E"));
    // Each of these optionals converts to bool, so one that holds a value makes the whole
    // expression true.
    EXPECT_FALSE(location.resticRepositoryID || location.keyFingerprint || location.s3AccessKeyIDHint);
    EXPECT_FALSE(location.lastBackupAt || location.lastSnapshotID || location.lastCheckAt);
    EXPECT_EQ(location.createdAt, readingTime);
    EXPECT_FALSE(location.autoBackupOnMount);
    EXPECT_FALSE(location.autoCheckEnabled);
    EXPECT_TRUE(location.lastCheckHealthy);
    // A file from before the backups' outcomes were kept.
    EXPECT_TRUE(location.lastOutcomeByPlan.isEmpty());
}

// A plan's last backup outcome at a location reads back as written, each kind, with and without a
// message, a failure with its cause.
TEST(PersistedWorkspaceStateTest, TheLastOutcomeOfAPlanAtALocationReadsBackAsWritten)
{
    const QUuid plan = uuid("D0000000-0000-4000-8000-00000000000D");
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00Z"), Qt::ISODate);
    // The last failure has an empty message, which must come back equal as well.
    for (const DestinationOutcome &outcome :
         {DestinationOutcome::running(plan, at), DestinationOutcome::succeeded(plan, at),
          DestinationOutcome::failed(plan, at, BackupFailureKind::diskFull, QStringLiteral("The drive 'Disk' is full")),
          DestinationOutcome::failed(plan, at, BackupFailureKind::other, QString())}) {
        RepositoryProfile location = read(locationDocument({})).repositories.at(0);
        location.lastOutcomeByPlan.insert(plan, outcome);
        // Converted on its own and not inside a document, because reading a document drops
        // outcomes whose plan is not in it, and locationDocument() has no plans. The text argument
        // is the location's key path.
        const QJsonObject written = location.toJson(QStringLiteral("repositories[0]"));
        const RepositoryProfile again = RepositoryProfile::fromJson(
            WorkspaceJsonReader(written, QStringLiteral("repositories[0]"), readingTime));
        EXPECT_EQ(again.lastOutcomeByPlan.value(plan), outcome);
        EXPECT_EQ(again.lastOutcomeByPlan.size(), 1);
    }
}

// A file of before each plan's outcome was kept holds the location's one: it becomes its plan's,
// a failure of no known cause `other`, one found cut off `cutOff`; a cause this Halvet does not
// know reads as `other`.
TEST(PersistedWorkspaceStateTest, ALocationsSingleOutcomeBecomesItsPlans)
{
    const QUuid plan = uuid("D0000000-0000-4000-8000-00000000000D");
    // A cut-off outcome is told by its message: the row uses the text of cutOffMessage(), put into
    // the JSON unescaped, so that text must hold no quote or backslash. The last row names an
    // unknown cause, which must give other and not an error.
    const struct {
        const char *name;
        QByteArray outcome;
        BackupFailureKind failure;
    } cases[] = {
        {"failed", R"({"kind": "failed", "planID": "D0000000-0000-4000-8000-00000000000D", "message": "Fatal: x"})",
         BackupFailureKind::other},
        {"cut off",
         R"({"kind": "failed", "planID": "D0000000-0000-4000-8000-00000000000D", "message": ")"
             + DestinationOutcome::cutOffMessage().toUtf8() + R"("})",
         BackupFailureKind::cutOff},
        {"a cause of a later Halvet",
         R"({"kind": "failed", "planID": "D0000000-0000-4000-8000-00000000000D", "failure": "meteor"})",
         BackupFailureKind::other},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // The plan is listed with this location as a destination, because an outcome without such
        // a plan would be dropped.
        const PersistedWorkspaceState state = read(R"({"repositories": [{"id": "A0000000-0000-4000-8000-00000000000A",
            "name": "Disk", "backend": {"local": {"path": "/srv/restic"}},
            "credentialID": "E0000000-0000-4000-8000-00000000000E", "lastOutcome": )" + test.outcome + R"(}],
            "plans": [{"id": "D0000000-0000-4000-8000-00000000000D", "name": "Docs", "sourcePaths": ["/a"],
            "destinationIDs": ["A0000000-0000-4000-8000-00000000000A"]}]})");
        const RepositoryProfile &location = state.repositories.at(0);
        ASSERT_TRUE(location.lastOutcomeByPlan.contains(plan));
        EXPECT_EQ(location.lastOutcomeByPlan.value(plan).kind, DestinationOutcome::Kind::failed);
        EXPECT_EQ(location.lastOutcomeByPlan.value(plan).failure, test.failure);
        // Written again, it is kept the new way only.
        const QJsonObject written = state.toJson().value(QStringLiteral("repositories")).toArray().at(0).toObject();
        EXPECT_FALSE(written.contains(QStringLiteral("lastOutcome")));
        // The map is keyed by the plan's UUID in upper case without braces.
        EXPECT_TRUE(written.value(QStringLiteral("lastOutcomeByPlan")).toObject().contains(
            QStringLiteral("D0000000-0000-4000-8000-00000000000D")));
    }
}

// An outcome goes with its plan and destination: a plan gone, or one that no longer backs up to
// the location, leaves none behind, in the state read and in the file written; a paused
// destination keeps its plan's.
TEST(PersistedWorkspaceStateTest, OutcomesOfPlansGoneOrNoLongerBackingUpThereAreDropped)
{
    // The names tell what each plan does with location: kept backs up to it, paused has it in the
    // paused list alone, moved goes to other, and deleted is not in the state at all.
    const QUuid kept = uuid("D0000000-0000-4000-8000-00000000000D");
    const QUuid paused = uuid("D0000000-0000-4000-8000-00000000000E");
    const QUuid moved = uuid("D0000000-0000-4000-8000-00000000000F");
    const QUuid deleted = uuid("D0000000-0000-4000-8000-000000000010");
    const QUuid location = uuid("A0000000-0000-4000-8000-00000000000A");
    const QUuid other = uuid("A0000000-0000-4000-8000-00000000000B");
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00Z"), Qt::ISODate);
    PersistedWorkspaceState state;
    RepositoryProfile disk(location, QStringLiteral("Disk"), RepositoryBackend::local(QStringLiteral("/srv/a")),
                           uuid("E0000000-0000-4000-8000-00000000000E"), std::nullopt, std::nullopt, std::nullopt, at);
    // All four start with an outcome, so one that is missing later was dropped by the code under
    // test.
    for (const QUuid &plan : {kept, paused, moved, deleted})
        disk.lastOutcomeByPlan.insert(plan, DestinationOutcome::failed(plan, at, BackupFailureKind::other, {}));
    state.repositories.append(disk);
    const auto plan = [&](const QUuid &id, QList<QUuid> destinations, QList<QUuid> pausedOnes) {
        BackupPlan made;
        made.id = id;
        made.name = QStringLiteral("P");
        made.sourcePaths = {QStringLiteral("/a")};
        made.destinationIDs = std::move(destinations);
        made.pausedDestinationIDs = std::move(pausedOnes);
        made.createdAt = at;
        return made;
    };
    // There is no entry for deleted. For paused, the location is in pausedDestinationIDs and not
    // in destinationIDs, so a lookup in destinationIDs alone would lose its outcome.
    state.plans = {plan(kept, {location}, {}), plan(paused, {other}, {location}), plan(moved, {other}, {})};

    EXPECT_EQ(QSet<QUuid>(state.outcomesOfPlansAt(disk).keyBegin(), state.outcomesOfPlansAt(disk).keyEnd()),
              QSet<QUuid>({kept, paused}));
    // The state still holds four outcomes at this point. Both toJson() and fromJson() are passed,
    // so the check below sees the result of the two together.
    const PersistedWorkspaceState again = PersistedWorkspaceState::fromJson(state.toJson(), readingTime);
    const QHash<QUuid, DestinationOutcome> read = again.repositories.at(0).lastOutcomeByPlan;
    // Compared as sets, because a QHash has no fixed order.
    EXPECT_EQ(QSet<QUuid>(read.keyBegin(), read.keyEnd()), QSet<QUuid>({kept, paused}));
}

TEST(PersistedWorkspaceStateTest, MaxFileSizeIsKeptAsWritten)
{
    // Reading keeps -3, although the BackupPlan constructor would store it as 0; toBackupOptions()
    // gives no limit for either.
    EXPECT_EQ(read(planDocument(R"("maxFileSizeGB": -3)")).plans.at(0).maxFileSizeGB, -3);
    EXPECT_EQ(read(planDocument(R"("maxFileSizeGB": 0)")).plans.at(0).maxFileSizeGB, 0);
}

// members is JSON text that planDocument() places into a plan object, and expected is the
// resulting list in order.
struct DestinationCase
{
    const char *name;
    QByteArray members;
    QList<QUuid> expected;
};

TEST(PersistedWorkspaceStateTest, DestinationsFallBackToTheSingleRepositoryKey)
{
    const QByteArray a = QByteArray("\"") + locationA + "\"";
    const QByteArray b = QByteArray("\"") + locationB + "\"";
    const QByteArray c = QByteArray("\"") + locationC + "\"";
    // An empty or null list counts as no list, and then repositoryID supplies the one destination.
    // Beside a list that has entries the old key is not even parsed, which the junk value shows:
    // on its own, a bad repositoryID is an error.
    const DestinationCase cases[] = {
        {"only the old key", "\"repositoryID\": " + a, {uuid(locationA)}},
        {"the list wins over the old key", "\"destinationIDs\": [" + a + ", " + b + "], \"repositoryID\": " + c,
         {uuid(locationA), uuid(locationB)}},
        {"an empty list falls back", "\"destinationIDs\": [], \"repositoryID\": " + c, {uuid(locationC)}},
        {"a null list falls back", "\"destinationIDs\": null, \"repositoryID\": " + c, {uuid(locationC)}},
        {"an empty list and no old key", "\"destinationIDs\": []", {}},
        {"a lower-case identifier", "\"repositoryID\": \"a0000000-0000-4000-8000-00000000000a\"", {uuid(locationA)}},
        {"the old key is not looked at beside a list", "\"destinationIDs\": [" + b + "], \"repositoryID\": \"junk\"",
         {uuid(locationB)}},
    };
    // c is the row from here on and hides the text c above.
    for (const DestinationCase &c : cases) {
        SCOPED_TRACE(c.name);
        const BackupPlan plan = read(planDocument(c.members)).plans.at(0);
        EXPECT_EQ(plan.destinationIDs, c.expected);

        // Written back: the list always, the old key with the first destination when there is one.
        const QJsonObject written = writtenPlan(plan);
        QJsonArray expectedList;
        for (const QUuid &id : c.expected)
            expectedList.append(id.toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(written.value(QStringLiteral("destinationIDs")).toArray(), expectedList);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(written.contains(QStringLiteral("repositoryID")));
        } else {
            // The old key repeats the first entry, so for the list A, B it holds A.
            EXPECT_EQ(written.value(QStringLiteral("repositoryID")).toString(), expectedList.at(0).toString());
        }
    }
}

// kind and keyPath are what the thrown error must report; keyPath counts list entries from 0.
struct FormatErrorCase
{
    const char *name;
    QByteArray document;
    WorkspaceFormatError::Kind kind;
    const char *keyPath;
};

// Null is treated by place: a required key with null counts as missing, while null inside a list,
// as in sourcePaths[1], is of the wrong type. A guards object may be left out, but a partial one
// fails with the missing key's path and is not filled up with defaults.
TEST(PersistedWorkspaceStateTest, MalformedDocumentsFailWithTheKeyPath)
{
    using Kind = WorkspaceFormatError::Kind;
    // The size limit "5" is wrongType for being text, and 2.5 is invalidValue, a number but not a
    // whole one. 9999-12-31T23:30:00-01:00 is half past midnight on the first day of the year
    // 10000 in UTC, beyond the four-digit years. An outcome is also refused when its planID
    // differs from the key it is stored under. Several rows edit the helpers' text with replace(),
    // which changes nothing if the piece is not found.
    const FormatErrorCase cases[] = {
        {"not JSON", "{\"plans\": [", Kind::notJSON, ""},
        {"not an object", "[]", Kind::wrongType, ""},
        {"plans not an array", R"({"plans": {}})", Kind::wrongType, "plans"},
        {"plan not an object", R"({"plans": [1]})", Kind::wrongType, "plans[0]"},
        {"plan without id", R"({"plans": [{"name": "x"}]})", Kind::missingKey, "plans[0].id"},
        {"plan with null name", R"({"plans": [{"id": "D0000000-0000-4000-8000-00000000000D", "name": null}]})",
         Kind::missingKey, "plans[0].name"},
        {"plan id in braces", R"({"plans": [{"id": "{D0000000-0000-4000-8000-00000000000D}", "name": "x"}]})",
         Kind::invalidValue, "plans[0].id"},
        {"plan name a number", planDocument({}).replace("\"Plan\"", "7"), Kind::wrongType, "plans[0].name"},
        {"unknown schedule", planDocument(R"("schedule": "weekly")"), Kind::invalidValue, "plans[0].schedule"},
        {"schedule in another letter case", planDocument(R"("schedule": "Daily_22")"), Kind::invalidValue,
         "plans[0].schedule"},
        {"unknown preset", planDocument(R"("retentionPreset": "keep_some")"), Kind::invalidValue,
         "plans[0].retentionPreset"},
        {"guards missing a key", planDocument(R"("guards": {"preventSleepDuringBackup": true, "pauseOnPersonalHotspot": false})"),
         Kind::missingKey, "plans[0].guards.pauseOnLowBattery20"},
        {"guard not a boolean",
         planDocument(R"("guards": {"preventSleepDuringBackup": 1, "pauseOnPersonalHotspot": true, "pauseOnLowBattery20": true})"),
         Kind::wrongType, "plans[0].guards.preventSleepDuringBackup"},
        {"bad destination", planDocument(R"("destinationIDs": ["A0000000-0000-4000-8000-00000000000A", "nope"])"),
         Kind::invalidValue, "plans[0].destinationIDs[1]"},
        {"bad old destination key", planDocument(R"("repositoryID": 5)"), Kind::wrongType, "plans[0].repositoryID"},
        {"source path not a string", planDocument(R"("sourcePaths": ["/a", null])"), Kind::wrongType,
         "plans[0].sourcePaths[1]"},
        {"size limit a fraction", planDocument(R"("maxFileSizeGB": 2.5)"), Kind::invalidValue, "plans[0].maxFileSizeGB"},
        {"size limit a string", planDocument(R"("maxFileSizeGB": "5")"), Kind::wrongType, "plans[0].maxFileSizeGB"},
        {"instant without a zone", planDocument(R"("createdAt": "2024-06-10T10:30:00")"), Kind::invalidValue,
         "plans[0].createdAt"},
        {"instant not a date", planDocument(R"("lastRunAt": "yesterday")"), Kind::invalidValue, "plans[0].lastRunAt"},
        {"instant that cannot be written again", planDocument(R"("lastRunAt": "9999-12-31T23:30:00-01:00")"),
         Kind::invalidValue, "plans[0].lastRunAt"},
        {"enabled flag a string", planDocument(R"("isEnabled": "true")"), Kind::wrongType, "plans[0].isEnabled"},
        {"schema version a string", R"({"schemaVersion": "2"})", Kind::wrongType, "schemaVersion"},
        {"onboarding flag a number", R"({"onboardingCompleted": 1})", Kind::wrongType, "onboardingCompleted"},
        {"location without backend",
         R"({"repositories": [{"id": "A0000000-0000-4000-8000-00000000000A", "name": "Disk", "credentialID": "E0000000-0000-4000-8000-00000000000E"}]})",
         Kind::missingKey, "repositories[0].backend"},
        {"location without credential", locationDocument({}).replace("credentialID", "credential"), Kind::missingKey,
         "repositories[0].credentialID"},
        {"backend with two kinds", locationDocument({}).replace(R"({"local": {"path": "/srv/restic"}})",
                                                                R"({"local": {"path": "/a"}, "s3": {"_0": {}}})"),
         Kind::wrongType, "repositories[0].backend"},
        {"local backend without path", locationDocument({}).replace(R"({"path": "/srv/restic"})", "{}"),
         Kind::missingKey, "repositories[0].backend.local.path"},
        {"optional text of the wrong type", locationDocument(R"("keyFingerprint": 12)"), Kind::wrongType,
         "repositories[0].keyFingerprint"},
        {"health flag a string", locationDocument(R"("lastCheckHealthy": "yes")"), Kind::wrongType,
         "repositories[0].lastCheckHealthy"},
        {"plan's outcome not an object",
         locationDocument(R"("lastOutcomeByPlan": {"D0000000-0000-4000-8000-00000000000D": "failed"})"),
         Kind::wrongType, "repositories[0].lastOutcomeByPlan.D0000000-0000-4000-8000-00000000000D"},
        {"plan's outcome of another plan",
         locationDocument(R"("lastOutcomeByPlan": {"D0000000-0000-4000-8000-00000000000D": {"kind": "failed", "planID": "D0000000-0000-4000-8000-00000000000E"}})"),
         Kind::invalidValue, "repositories[0].lastOutcomeByPlan.D0000000-0000-4000-8000-00000000000D"},
        {"outcome not an object", locationDocument(R"("lastOutcome": "failed")"), Kind::wrongType,
         "repositories[0].lastOutcome"},
        {"outcome of an unknown kind",
         locationDocument(R"("lastOutcome": {"kind": "paused", "planID": "D0000000-0000-4000-8000-00000000000D"})"),
         Kind::invalidValue, "repositories[0].lastOutcome.kind"},
        {"outcome without a plan", locationDocument(R"("lastOutcome": {"kind": "failed"})"), Kind::missingKey,
         "repositories[0].lastOutcome.planID"},
        {"plan's snapshots not an object", locationDocument(R"("lastSnapshotIDByPlan": ["4f2a9c1e"])"), Kind::wrongType,
         "repositories[0].lastSnapshotIDByPlan"},
        {"plan's snapshot under no plan id", locationDocument(R"("lastSnapshotIDByPlan": {"Documents": "4f2a9c1e"})"),
         Kind::invalidValue, "repositories[0].lastSnapshotIDByPlan.Documents"},
        {"plan's snapshot not a text",
         locationDocument(R"("lastSnapshotIDByPlan": {"D0000000-0000-4000-8000-00000000000D": 7})"), Kind::wrongType,
         "repositories[0].lastSnapshotIDByPlan.D0000000-0000-4000-8000-00000000000D"},
    };
    for (const FormatErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            read(c.document);
            // Records the failure and goes on, so the remaining rows are still checked; FAIL()
            // would leave the test.
            ADD_FAILURE() << "read without error";
        } catch (const WorkspaceFormatError &error) {
            EXPECT_EQ(error.kind(), c.kind) << error.description().toStdString();
            EXPECT_EQ(error.keyPath(), QLatin1String(c.keyPath)) << error.description().toStdString();
            // A path with no characters is passed over, because any text contains it and the check
            // would prove nothing.
            if (*c.keyPath) {
                EXPECT_TRUE(error.description().contains(QLatin1String(c.keyPath)));
            }
            // One full stop, also after a detail that is a sentence of its own.
            EXPECT_TRUE(error.description().endsWith(QLatin1Char('.'))) << error.description().toStdString();
            EXPECT_FALSE(error.description().endsWith(QLatin1String(".."))) << error.description().toStdString();
        }
    }
}

TEST(PersistedWorkspaceStateTest, AnSFTPLocationSshWouldMisreadDoesNotKeepTheFileFromLoading)
{
    // The location keeps its details (its use refuses them and its edit mends them); every other
    // location and plan loads as written.
    const PersistedWorkspaceState sample = test::SampleWorkspace::make();
    // One value starts like a command-line option and the other holds a space; loading has to take
    // both as they are.
    for (const QByteArray &value : {QByteArray("-oProxyCommand=x"), QByteArray("nas local")}) {
        SCOPED_TRACE(value.constData());
        // Swaps the host in the written text, since the test is about reading. It relies on the
        // sample using nas.local as the host of its SFTP location.
        const PersistedWorkspaceState state = read(sample.toJsonData().replace("nas.local", value));
        PersistedWorkspaceState expected = sample;
        // Index 2 has to be the sample's SFTP location, as its config is dereferenced directly.
        // The config is copied, changed and put back, so the other details stay as in the sample.
        SFTPBackendConfig config = *expected.repositories[2].backend.sftpConfig();
        config.host = QString::fromUtf8(value);
        expected.repositories[2].backend = RepositoryBackend::sftp(config);
        EXPECT_EQ(state, expected);
        // The odd host must also survive being written and read again.
        EXPECT_EQ(read(state.toJsonData()), state);
    }
}

TEST(PersistedWorkspaceStateTest, UnknownKeysAreIgnoredAndDropped)
{
    const PersistedWorkspaceState state =
        read(R"({"futureSetting": 1, "plans": [{"id": "D0000000-0000-4000-8000-00000000000D", "name": "Plan",
                 "colour": "blue", "guards": {"preventSleepDuringBackup": false, "pauseOnPersonalHotspot": true,
                 "pauseOnLowBattery20": true, "pauseOnThermal": true}}]})");
    // false differs from the default true, so this shows that the guards object was read despite
    // its unknown key.
    EXPECT_FALSE(state.plans.at(0).guards.preventSleepDuringBackup);
    const QByteArray written = state.toJsonData();
    // One unknown key for each level: document, plan and guards.
    for (const char *dropped : {"futureSetting", "colour", "pauseOnThermal"})
        EXPECT_FALSE(written.contains(dropped)) << dropped;
}

TEST(PersistedWorkspaceStateTest, AnInstantThatCannotBeWrittenNamesItsKey)
{
    PersistedWorkspaceState state = test::SampleWorkspace::make();
    // A default QDateTime is invalid but still fills the optional, so it is not left out as an
    // absent instant would be, and the writer has to refuse it.
    state.repositories[1].lastCheckAt = QDateTime();
    try {
        state.toJsonData();
        FAIL() << "encoded an invalid instant";
    } catch (const WorkspaceFormatError &error) {
        EXPECT_EQ(error.kind(), WorkspaceFormatError::Kind::invalidValue);
        // The index matches the entry changed above, so the error leads straight to the location
        // that could not be written.
        EXPECT_EQ(error.keyPath(), QStringLiteral("repositories[1].lastCheckAt"));
    }
}

} // namespace
