#include "Services/DiagnosticLogStore.h"
#include "Support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace halvet;
using Level = DiagnosticLogRecord::Level;

namespace {

const QDateTime fixedTime = QDateTime::fromString(QStringLiteral("2025-03-04T05:06:07.089Z"), Qt::ISODateWithMs);

class DiagnosticLogStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir scratch;
    QString logFile() const { return scratch.filePath(QStringLiteral("logs/Halvet/halvet-diagnostics.log")); }

    QByteArray fileContent() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFileContent(const QByteArray &content) const
    {
        QDir().mkpath(QFileInfo(logFile()).absolutePath());
        QFile file(logFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static mode_t modeOf(const QString &path)
    {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 07777;
    }
};

} // namespace

TEST_F(DiagnosticLogStoreTest, CapHasAFloorAndTheDefaultFileIsInTheStateHome)
{
    EXPECT_EQ(DiagnosticLogStore(logFile(), 100).maxBytes(), 512);
    EXPECT_EQ(DiagnosticLogStore(logFile(), 10485760).maxBytes(), 10485760);

    std::optional<test::ScopedEnvironment> stateHome(std::in_place, "XDG_STATE_HOME", scratch.path());
    const DiagnosticLogStore store;
    EXPECT_EQ(store.logFileURL(), scratch.path() + QStringLiteral("/Halvet/halvet-diagnostics.log"));
    stateHome.reset();
    EXPECT_EQ(store.ioQueueLabel(), QStringLiteral("app.halvet.diagnostic-log.io"));
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("Halvet")))); // nothing touched yet
}

TEST_F(DiagnosticLogStoreTest, LineFormatForEveryLevel)
{
    DiagnosticLogStore store(logFile(), 4096);
    store.append(Level::info, QStringLiteral("started"), fixedTime);
    store.append(Level::success, QStringLiteral("done"), fixedTime.addSecs(1));
    store.append(Level::warning, QStringLiteral("careful"), fixedTime.addMSecs(1));
    const DiagnosticLogRecord record = store.append(Level::error, QStringLiteral("failed: x"), fixedTime.addDays(1));
    EXPECT_EQ(fileContent(), QByteArray("2025-03-04T05:06:07.089Z [INFO] started\n"
                                        "2025-03-04T05:06:08.089Z [OK] done\n"
                                        "2025-03-04T05:06:07.090Z [WARN] careful\n"
                                        "2025-03-05T05:06:07.089Z [ERROR] failed: x\n"));
    EXPECT_EQ(record.level, Level::error);
    EXPECT_EQ(record.timestamp, fixedTime.addDays(1));
    EXPECT_EQ(record.message, QStringLiteral("failed: x"));
    EXPECT_FALSE(record.id.isNull());
    // Folders created on the way are private, and so is the file.
    EXPECT_EQ(modeOf(QFileInfo(logFile()).absolutePath()), 0700u);
    EXPECT_EQ(modeOf(scratch.filePath(QStringLiteral("logs"))), 0700u);
    EXPECT_EQ(modeOf(logFile()), 0600u);
}

TEST_F(DiagnosticLogStoreTest, ATimeInAnotherZoneIsWrittenInUTC)
{
    const QDateTime inShanghai = fixedTime.toTimeZone(QTimeZone("Asia/Shanghai"));
    EXPECT_EQ(DiagnosticLogStore::formatISO8601Static(inShanghai), QStringLiteral("2025-03-04T05:06:07.089Z"));
}

TEST_F(DiagnosticLogStoreTest, LineBreaksBecomeSpaces)
{
    DiagnosticLogStore store(logFile(), 4096);
    const DiagnosticLogRecord record = store.append(Level::info, QStringLiteral("a\r\nb\nc\rd"), fixedTime);
    EXPECT_EQ(record.message, QStringLiteral("a b c d"));
    EXPECT_EQ(fileContent(), QByteArray("2025-03-04T05:06:07.089Z [INFO] a b c d\n"));
}

TEST_F(DiagnosticLogStoreTest, EverySecretShapeIsMaskedInTheFileAndTheRecord)
{
    struct Case
    {
        const char *name;
        QString message;
        QString secret; // must not survive
        QStringList extraSecrets;
    };
    const Case cases[] = {
        {"known secret", QStringLiteral("login with swordfish-42 failed"), QStringLiteral("swordfish-42"),
         {QStringLiteral("swordfish-42")}},
        {"known secret across a line break", QStringLiteral("key:\nswordfish-42"), QStringLiteral("swordfish-42"),
         {QStringLiteral("swordfish-42")}},
        {"master key", QStringLiteral("key HALV-7K2M-PQ9X-4TR8-ZZ21 used"), QStringLiteral("7K2M-PQ9X"), {}},
        {"access key id", QStringLiteral("id AKIAIOSFODNN7EXAMPLE rejected"), QStringLiteral("IOSFODNN7EXAMPLE"), {}},
        {"secret key assignment", QStringLiteral("AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG"),
         QStringLiteral("wJalrXUtnFEMI"), {}},
        {"session token assignment", QStringLiteral("AWS_SESSION_TOKEN: FwoGZXIvYXdzEBY"), QStringLiteral("FwoGZXIvYXdzEBY"),
         {}},
        {"restic password assignment", QStringLiteral("RESTIC_PASSWORD=hunter2"), QStringLiteral("hunter2"), {}},
        {"password file assignment", QStringLiteral("RESTIC_PASSWORD_FILE=/run/user/0/x/pw"), QStringLiteral("/run/user/0/x/pw"),
         {}},
        {"askpass assignment", QStringLiteral("SSH_ASKPASS=/run/user/0/askpass.sh"), QStringLiteral("askpass.sh"), {}},
        {"URL credentials", QStringLiteral("sftp://backup:t0ps3cret@nas.local//srv/restic unreachable"),
         QStringLiteral("t0ps3cret"), {}},
        {"signed token", QStringLiteral("token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.abc"),
         QStringLiteral("eyJzdWIiOiIxMjM0NTY3ODkwIn0"), {}},
        {"password-folder path", QStringLiteral("cannot read /run/user/0/halvet-pw-0A1B2C3D/repo.key"),
         QStringLiteral("0A1B2C3D"), {}},
    };
    DiagnosticLogStore store(logFile(), 1 << 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DiagnosticLogRecord record = store.append(Level::error, c.message, fixedTime, c.extraSecrets);
        EXPECT_FALSE(record.message.contains(c.secret)) << record.message.toStdString();
        EXPECT_TRUE(record.message.contains(QStringLiteral("••••")) || record.message.contains(QStringLiteral("REDACTED")))
            << record.message.toStdString();
        const QList<DiagnosticLogRecord> read = store.loadRecentRecords(1);
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0].message, record.message); // the file holds what the caller was given
    }
    EXPECT_FALSE(fileContent().contains("hunter2"));
}

TEST_F(DiagnosticLogStoreTest, RollingKeepsWholeNewestLines)
{
    DiagnosticLogStore store(logFile(), 512);
    QString last;
    int rolls = 0;
    for (int i = 0; i < 40; ++i) {
        last = QStringLiteral("entry number %1 with some padding text").arg(i);
        const qsizetype before = fileContent().size();
        store.append(Level::info, last, fixedTime.addSecs(i));
        const QByteArray content = fileContent();
        ASSERT_LE(content.size(), 512);
        if (content.size() < before) {
            ++rolls;
            EXPECT_LE(content.size(), 256);
        }
    }
    EXPECT_GE(rolls, 3);
    const QByteArray content = fileContent();
    EXPECT_TRUE(content.startsWith("2025-03-04T")); // starts at a line start
    EXPECT_TRUE(content.endsWith(last.toUtf8() + '\n'));
    for (const QByteArray &line : content.split('\n')) {
        if (!line.isEmpty()) {
            EXPECT_TRUE(DiagnosticLogStore::parseLine(QString::fromUtf8(line))) << line.constData();
        }
    }
    EXPECT_EQ(modeOf(logFile()), 0600u);
}

TEST_F(DiagnosticLogStoreTest, RollingCutsRightAfterTheFirstLineFeedOfTheTail)
{
    // 539 bytes already there; the appended line (34 bytes) takes the file to 573, past 512.
    const QByteArray before = QByteArray(299, 'a') + '\n' + QByteArray(99, 'b') + '\n' + QByteArray(138, 'c') + '\n';
    ASSERT_EQ(before.size(), 539);
    writeFileContent(before);
    DiagnosticLogStore store(logFile(), 512);
    store.append(Level::info, QStringLiteral("x"), fixedTime);
    const QByteArray line = "2025-03-04T05:06:07.089Z [INFO] x\n";
    // The last 256 bytes start inside the b line; what is kept starts with the c line.
    const QByteArray expected = QByteArray(138, 'c') + '\n' + line;
    EXPECT_EQ(fileContent(), expected);
}

TEST_F(DiagnosticLogStoreTest, RollingATailWithoutLineFeedKeepsItWhole)
{
    DiagnosticLogStore store(logFile(), 512);
    store.append(Level::info, QString(1000, QLatin1Char('z')), fixedTime);
    const QByteArray content = fileContent();
    EXPECT_EQ(content.size(), 256);
    // The tail's only line feed is its last byte: written whole, starting mid-line.
    EXPECT_TRUE(content.startsWith("zzz"));
    EXPECT_TRUE(content.endsWith("z\n"));
}

TEST_F(DiagnosticLogStoreTest, LoadsNewestFirstUpToTheLimit)
{
    DiagnosticLogStore store(logFile(), 1 << 20);
    EXPECT_TRUE(store.loadRecentRecords(5).isEmpty()); // no file yet
    EXPECT_TRUE(store.loadRecentRecords(0).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(logFile())); // loading creates nothing
    const Level levels[] = {Level::info, Level::error, Level::success, Level::warning, Level::info,
                            Level::info, Level::success, Level::error, Level::info, Level::success};
    for (int i = 0; i < 10; ++i)
        store.append(levels[i], QStringLiteral("line %1").arg(i), fixedTime.addSecs(i));

    QList<DiagnosticLogRecord> records = store.loadRecentRecords(3);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].message, QStringLiteral("line 9"));
    EXPECT_EQ(records[1].message, QStringLiteral("line 8"));
    EXPECT_EQ(records[2].message, QStringLiteral("line 7"));
    EXPECT_EQ(records[0].level, Level::success);
    EXPECT_EQ(records[0].timestamp, fixedTime.addSecs(9));

    // Only warnings and errors count toward the limit.
    records = store.loadRecordsForReport(true, 2);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].message, QStringLiteral("line 7"));
    EXPECT_EQ(records[1].message, QStringLiteral("line 3"));
    EXPECT_EQ(store.loadRecordsForReport(true, 100).size(), 3);
    EXPECT_TRUE(store.loadRecordsForReport(true, 0).isEmpty());
}

TEST_F(DiagnosticLogStoreTest, LinesThatAreNoRecordsAreSkipped)
{
    writeFileContent("2025-03-04T05:06:07.089Z [INFO] first\n"
                     "no brackets at all\n"
                     "2025-03-04T05:06:07.089Z [DEBUG] unknown tag\n"
                     "2025-03-04T05:06:07.089Z [info] tag in lower case\n"
                     "2025-03-04T05:06:07.089Z [WARN]\n"
                     "yesterday [ERROR] unreadable time\n"
                     "2025-03-04 05:06:07 [ERROR] time without the T\n"
                     "\n"
                     "2025-03-04T05:06:08Z [OK] no milliseconds\n"
                     "2025-03-04T05:06:09.5+08:00 [WARN] offset and one digit\n"
                     "2025-03-04T05:06:10.000Z [ERROR] bad \xff byte\n");
    DiagnosticLogStore store(logFile(), 1 << 20);
    const QList<DiagnosticLogRecord> records = store.loadRecentRecords(100);
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0].message, QStringLiteral("bad \uFFFD byte"));
    EXPECT_EQ(records[1].level, Level::warning);
    EXPECT_EQ(records[1].timestamp, QDateTime::fromString(QStringLiteral("2025-03-03T21:06:09.500Z"), Qt::ISODateWithMs));
    EXPECT_EQ(records[2].level, Level::success);
    EXPECT_EQ(records[2].message, QStringLiteral("no milliseconds"));
    EXPECT_EQ(records[2].timestamp, fixedTime.addMSecs(1000 - 89));
    EXPECT_EQ(records[3].message, QStringLiteral("first"));
}

TEST_F(DiagnosticLogStoreTest, ParseLineKeepsEverythingAfterTheSecondSpace)
{
    const std::optional<DiagnosticLogRecord> record =
        DiagnosticLogStore::parseLine(QStringLiteral("2025-03-04T05:06:07.089Z [[ERROR]] two  spaces ] [ inside "));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->level, Level::error);
    EXPECT_EQ(record->message, QStringLiteral("two  spaces ] [ inside "));
    // A line needs " [" and "] " and three parts.
    EXPECT_FALSE(DiagnosticLogStore::parseLine(QStringLiteral("2025-03-04T05:06:07.089Z [OK]")));
    EXPECT_FALSE(DiagnosticLogStore::parseLine(QStringLiteral("2025-03-04T05:06:07.089Z [OK]x y")));
    EXPECT_FALSE(DiagnosticLogStore::parseLine(QStringLiteral("2025-03-04T05:06:07.089Z[OK] x")));
    EXPECT_FALSE(DiagnosticLogStore::parseISO8601Timestamp(QStringLiteral("2025-03-04T05:06:07.089")));
    EXPECT_FALSE(DiagnosticLogStore::parseISO8601Timestamp(QStringLiteral("2025-13-04T05:06:07Z")));
}

TEST_F(DiagnosticLogStoreTest, BackgroundLinesReachTheFileInCallOrder)
{
    DiagnosticLogStore store(logFile(), 1 << 20);
    QList<DiagnosticLogRecord> returned;
    for (int i = 0; i < 200; ++i)
        returned.append(store.appendAsync(Level::info, QStringLiteral("async %1").arg(i), fixedTime));
    // Loading waits for the queued lines.
    const QList<DiagnosticLogRecord> records = store.loadRecentRecords(1000);
    ASSERT_EQ(records.size(), 200);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(records[199 - i].message, returned[i].message);

    // Writers on several threads: every line arrives whole.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 50; ++i) {
                if (i % 2)
                    store.append(Level::warning, QStringLiteral("thread %1 line %2").arg(t).arg(i), fixedTime);
                else
                    store.appendAsync(Level::warning, QStringLiteral("thread %1 line %2").arg(t).arg(i), fixedTime);
            }
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    store.flush();
    EXPECT_EQ(store.loadRecordsForReport(true, 1000).size(), 200);
}

TEST_F(DiagnosticLogStoreTest, LinesQueuedBeforeTheStoreGoesAwayAreWritten)
{
    {
        DiagnosticLogStore store(logFile(), 1 << 20);
        for (int i = 0; i < 200; ++i)
            store.appendAsync(Level::error, QStringLiteral("last words %1").arg(i), fixedTime);
    }
    const QByteArray content = fileContent();
    EXPECT_EQ(content.count('\n'), 200);
    EXPECT_TRUE(content.endsWith("last words 199\n"));
}

TEST_F(DiagnosticLogStoreTest, EnsureFileExistsCreatesAPrivateEmptyFile)
{
    DiagnosticLogStore store(logFile(), 4096);
    store.ensureFileExists();
    EXPECT_TRUE(QFileInfo(logFile()).isFile());
    EXPECT_EQ(QFileInfo(logFile()).size(), 0);
    EXPECT_EQ(modeOf(logFile()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(logFile()).absolutePath()), 0700u);
    // Modes are set again on an existing file.
    ::chmod(QFile::encodeName(logFile()).constData(), 0644);
    store.ensureFileExists();
    EXPECT_EQ(modeOf(logFile()), 0600u);
}

TEST_F(DiagnosticLogStoreTest, ALinkInPlaceOfTheLogIsNeverFollowed)
{
    // Something else stands where the log belongs: a link to another file of the user's. Writing,
    // rolling and the mode change must not reach through it.
    const QString other = scratch.filePath(QStringLiteral("notes.txt"));
    const QByteArray otherContent = QByteArray(600, 'n') + '\n';
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(otherContent);
    }
    ::chmod(QFile::encodeName(other).constData(), 0644);
    QDir().mkpath(QFileInfo(logFile()).absolutePath());
    ASSERT_TRUE(QFile::link(other, logFile()));

    DiagnosticLogStore store(logFile(), 512);
    store.ensureFileExists();
    store.append(Level::info, QStringLiteral("x"), fixedTime);
    store.appendAsync(Level::error, QStringLiteral("y"), fixedTime);
    store.flush();

    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), otherContent);
    EXPECT_EQ(modeOf(other), 0644u);
    EXPECT_TRUE(QFileInfo(logFile()).isSymLink());
}

TEST(DiagnosticLogReportTest, HeaderFiltersAndEntries)
{
    const QList<DiagnosticLogRecord> records = {
        {QUuid::createUuid(), fixedTime.addSecs(2), Level::error, QStringLiteral("backup failed")},
        {QUuid::createUuid(), fixedTime.addSecs(1), Level::info, QStringLiteral("backup started")},
        {QUuid::createUuid(), fixedTime, Level::warning, QStringLiteral("on battery")},
    };
    const QString all = DiagnosticLogStore::formatReport(records, false, QStringLiteral("0.1.0"),
                                                         QStringLiteral("0.18.0"), QStringLiteral("Debian GNU/Linux 12"),
                                                         true, {});
    const QStringList lines = all.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], QStringLiteral("# Halvet Redacted Diagnostic Log"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^# Generated: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("# Halvet: 0.1.0 | restic: 0.18.0"));
    EXPECT_EQ(lines[3], QStringLiteral("# Linux: Debian GNU/Linux 12"));
    EXPECT_EQ(lines[4], QStringLiteral("# File Access: granted"));
    EXPECT_EQ(lines[5], QStringLiteral("# Filter: all | Entries: 3"));
    EXPECT_EQ(lines[6], QString());
    EXPECT_EQ(lines[7], QStringLiteral("2025-03-04T05:06:09.089Z [ERROR] backup failed"));
    EXPECT_EQ(lines[8], QStringLiteral("2025-03-04T05:06:08.089Z [INFO] backup started"));
    EXPECT_EQ(lines[9], QStringLiteral("2025-03-04T05:06:07.089Z [WARN] on battery"));
    EXPECT_EQ(lines[10], QString()); // final line feed

    const QString errors = DiagnosticLogStore::formatReport(records, true, QStringLiteral("0.1.0"),
                                                            QStringLiteral("0.18.0"), QStringLiteral("x"), false, {});
    EXPECT_TRUE(errors.contains(QStringLiteral("\n# File Access: not_granted\n")));
    EXPECT_TRUE(errors.contains(QStringLiteral("\n# Filter: warnings_and_errors_only | Entries: 2\n\n")));
    EXPECT_FALSE(errors.contains(QStringLiteral("backup started")));
    EXPECT_TRUE(errors.endsWith(QStringLiteral("[WARN] on battery\n")));
}

TEST(DiagnosticLogReportTest, EmptyReportsAndRedactionOfTheWholeText)
{
    const QList<DiagnosticLogRecord> onlyInfo = {{QUuid::createUuid(), fixedTime, Level::info, QStringLiteral("hello")}};
    EXPECT_TRUE(DiagnosticLogStore::formatReport({}, false, QStringLiteral("1"), QStringLiteral("2"),
                                                 QStringLiteral("3"), true, {})
                    .endsWith(QStringLiteral("| Entries: 0\n\n# (No activity log entries recorded yet.)\n")));
    EXPECT_TRUE(DiagnosticLogStore::formatReport(onlyInfo, true, QStringLiteral("1"), QStringLiteral("2"),
                                                 QStringLiteral("3"), true, {})
                    .endsWith(QStringLiteral("| Entries: 0\n\n# (No warnings or backup errors recorded.)\n")));

    // Records that reach the report unredacted (the activity list's fallback) are masked here.
    const QList<DiagnosticLogRecord> leaking = {
        {QUuid::createUuid(), fixedTime, Level::error, QStringLiteral("RESTIC_PASSWORD=hunter2 and swordfish")}};
    const QString report = DiagnosticLogStore::formatReport(leaking, false, QStringLiteral("1"), QStringLiteral("2"),
                                                            QStringLiteral("3"), true, {QStringLiteral("swordfish")});
    EXPECT_FALSE(report.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(report.contains(QStringLiteral("swordfish")));
}

TEST(DiagnosticLogRecordTest, LevelsAndKeyedForm)
{
    for (const auto &[level, raw, tag] :
         {std::tuple{Level::info, "info", "INFO"}, std::tuple{Level::success, "success", "OK"},
          std::tuple{Level::warning, "warning", "WARN"}, std::tuple{Level::error, "error", "ERROR"}}) {
        EXPECT_EQ(DiagnosticLogRecord::rawValue(level), QLatin1String(raw));
        EXPECT_EQ(DiagnosticLogRecord::levelFromRaw(QLatin1String(raw)), level);
        EXPECT_EQ(DiagnosticLogRecord::tag(level), QLatin1String(tag));
        EXPECT_EQ(DiagnosticLogRecord::levelFromTag(QLatin1String(tag)), level);
    }
    EXPECT_FALSE(DiagnosticLogRecord::levelFromRaw(QStringLiteral("INFO")));
    EXPECT_FALSE(DiagnosticLogRecord::levelFromTag(QStringLiteral("ok")));

    const DiagnosticLogRecord record{QUuid::createUuid(), fixedTime, Level::warning, QStringLiteral("m")};
    EXPECT_EQ(DiagnosticLogRecord::fromJson(record.toJson()), record);
    for (const char *key : {"id", "timestamp", "level", "message"}) {
        QJsonObject missing = record.toJson();
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(DiagnosticLogRecord::fromJson(missing)) << key;
    }
    QJsonObject badLevel = record.toJson();
    badLevel[QStringLiteral("level")] = QStringLiteral("WARN");
    EXPECT_FALSE(DiagnosticLogRecord::fromJson(badLevel));
}
