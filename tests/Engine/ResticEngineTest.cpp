/*
 * Checks how a ResticEngine turns a connection into a restic call, and the outcome of that call
 * into a result or a ResticEngineError. Many tests write a small shell script into the work
 * folder, give its path to an engine as the executable, and compare what the script received or
 * printed with what the engine made of it; two run the installed restic instead. The fixture
 * provides the runtime folder for password files, so an empty secretFolders() after a call shows
 * that the clean-up was done. Calls that could hang mostly carry a stop token from an
 * EngineTimeBound.
 */
#include "Engine/ResticEngine.h"
#include "Engine/ResticEngineError.h"
#include "Support/EngineTimeBound.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Security/EphemeralPasswordFile.h"
#include "Support/EngineErrorCapture.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::EngineTimeBound;
using test::PrivateRuntimeFolder;
using test::engineErrorOf;
using test::TestPaths;

// GoogleTest builds a new fixture for each TEST_F, so scripts and records do not carry over.
// Environment variables belong to the whole process, which is why the tests that set one clear it
// or set it again before they end.
class ResticEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        // Password files must go to this fixture's folder. If they went elsewhere, secretFolders()
        // would be empty whatever a call left behind, and the checks for leftovers would prove
        // nothing.
        ASSERT_EQ(EphemeralPasswordFile::temporaryFolder(), m_runtime.path());
    }

    QStringList secretFolders() const { return m_runtime.secretFolders(); }

    ResticEngine engine() const { return ResticEngine(TestPaths::resticExecutable()); }

    // A fake "restic": a shell script in the work folder.
    QString script(const QString &name, const QByteArray &body) const
    {
        // Opening with WriteOnly empties an existing file, so a test can use one name again for a
        // new script, as the loop in CheckSummaryIsTrimmedRedactedOrDefault does.
        const QString path = QDir(m_work.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        // Closing writes out what QFile still buffers. It must come before the script is started,
        // because Linux refuses to execute a file that is open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    PrivateRuntimeFolder m_runtime;
    QTemporaryDir m_work;
};

// A stand-in password file for building command lines.
struct FrameFixture
{
    EphemeralPasswordFile passwordFile{QStringLiteral("pw")};
    // The destructor runs after a failed ASSERT too, so the file is removed whichever way the test
    // ends.
    ~FrameFixture() { passwordFile.cleanup(); }
};

TEST_F(ResticEngineTest, CommonArgumentsForLocalAndS3Locations)
{
    FrameFixture frame;
    const ResticEngine resticEngine = engine();
    const QString pw = frame.passwordFile.fileURL();

    // The ~ has to become the home folder before restic sees it: with /home/u as home, the
    // expected address is /home/u/Backups/repo. The final true asks for --no-lock, which stands
    // before the cache folder.
    const EngineConnection home = EngineConnection::local(QStringLiteral("~/Backups/repo"), QStringLiteral("pw"),
                                                          QStringLiteral("/cache/C"));
    EXPECT_EQ(resticEngine.baseArguments(home, frame.passwordFile, {QStringLiteral("snapshots"), QStringLiteral("--json")}, true),
              QStringList({QStringLiteral("-r"), QDir::homePath() + QStringLiteral("/Backups/repo"), QStringLiteral("--password-file"),
                           pw, QStringLiteral("--no-lock"), QStringLiteral("--cache-dir"), QStringLiteral("/cache/C"),
                           QStringLiteral("snapshots"), QStringLiteral("--json")}));

    // With no cache folder and a final false, both options drop out and the command follows the
    // password file directly.
    const EngineConnection noCache = EngineConnection::local(QStringLiteral("/srv/repo"), QStringLiteral("pw"));
    EXPECT_EQ(resticEngine.baseArguments(noCache, frame.passwordFile, {QStringLiteral("unlock")}, false),
              QStringList({QStringLiteral("-r"), QStringLiteral("/srv/repo"), QStringLiteral("--password-file"), pw,
                           QStringLiteral("unlock")}));

    EngineConnection s3;
    s3.backend = RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3, QStringLiteral("https://s3.example.com"),
                                                       QString(), QStringLiteral("bucket"), QString(),
                                                       S3BucketLookupStyle::path, 5));
    s3.secrets.repositoryPassword = QStringLiteral("pw");
    s3.secrets.s3AccessKeyID = QStringLiteral("ACCESSKEY");
    s3.secrets.s3SecretAccessKey = QStringLiteral("secret-key-value");
    s3.cacheDirectory = QStringLiteral("/cache/C");
    // Command lines can be seen in the system's process list, so the secret key must not be part
    // of this one.
    const QStringList s3Arguments = resticEngine.baseArguments(s3, frame.passwordFile, {QStringLiteral("check")}, true);
    // The order is shared options, then the backend's options, then the command. The address comes
    // from resticURI(), so this checks where it stands and not how it is formed.
    const QStringList expectedStart{QStringLiteral("-r"), s3.backend.resticURI(), QStringLiteral("--password-file"), pw,
                                    QStringLiteral("--no-lock"), QStringLiteral("--cache-dir"), QStringLiteral("/cache/C")};
    EXPECT_EQ(s3Arguments, expectedStart + s3.backend.resticOptionArguments() + QStringList(QStringLiteral("check")));
    // The options are the configuration's, each after its own "-o".
    const QStringList options = s3.backend.resticOptionArguments();
    // Two pairs of "-o" and value make 4. The check has to be fatal, since at(3) on a shorter list
    // would be out of range.
    ASSERT_EQ(options.size(), 4);
    EXPECT_EQ(options.at(0), QStringLiteral("-o"));
    EXPECT_TRUE(options.at(1).contains(QStringLiteral("s3.bucket-lookup=path")));
    EXPECT_TRUE(options.at(3).contains(QStringLiteral("s3.connections=5")));
    // The keys travel in the environment only.
    EXPECT_FALSE(s3Arguments.join(QLatin1Char(' ')).contains(QStringLiteral("secret-key-value")));
    const auto environment = resticEngine.runtimeEnvironment(s3, nullptr);
    EXPECT_EQ(environment.value(QStringLiteral("AWS_ACCESS_KEY_ID")), QStringLiteral("ACCESSKEY"));
    EXPECT_EQ(environment.value(QStringLiteral("AWS_SECRET_ACCESS_KEY")), QStringLiteral("secret-key-value"));
}

TEST_F(ResticEngineTest, AskPassOnlyForSFTPPasswordLoginWithAPassword)
{
    struct Case
    {
        const char *what;
        SFTPAuthMethod method;
        // Nothing stored and an empty text both mean that there is no password. Two blanks are a
        // password and must not be trimmed away.
        std::optional<QString> password;
        bool askPass;
    } cases[] = {
        {"key login", SFTPAuthMethod::sshKey, QStringLiteral("pw-1"), false},
        {"password login without password", SFTPAuthMethod::password, std::nullopt, false},
        {"password login with an empty password", SFTPAuthMethod::password, QString(), false},
        {"password login with a password", SFTPAuthMethod::password, QStringLiteral("pw-1"), true},
        {"password login with blanks", SFTPAuthMethod::password, QStringLiteral("  "), true},
    };
    const ResticEngine resticEngine = engine();
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EngineConnection connection;
        connection.backend = RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("nas.local"), 22, QStringLiteral("me"),
                                                                       QStringLiteral("/backups"), testCase.method));
        // Set in each row, though it must not reach the environment: the rows without an askpass
        // script expect that to be empty.
        connection.secrets.repositoryPassword = QStringLiteral("repo-pw");
        connection.secrets.sftpPassword = testCase.password;
        const auto askPass = resticEngine.makeAskPassIfNeeded(connection);
        // The key login row carries a password as well, so it shows that the method decides too
        // and not just the presence of a password.
        EXPECT_EQ(askPass != nullptr, testCase.askPass);
        const auto environment = resticEngine.runtimeEnvironment(connection, askPass.get());
        if (!askPass) {
            EXPECT_TRUE(environment.isEmpty());
            continue;
        }
        EXPECT_EQ(environment.value(QStringLiteral("SSH_ASKPASS")), askPass->scriptURL());
        // With force, OpenSSH uses the askpass program even when a terminal is there to ask on. An
        // ssh that does not know this variable looks for DISPLAY, which must be set but need not
        // name a real display.
        EXPECT_EQ(environment.value(QStringLiteral("SSH_ASKPASS_REQUIRE")), QStringLiteral("force"));
        EXPECT_EQ(environment.value(QStringLiteral("DISPLAY")), QStringLiteral("halvet:0"));
        // The script is removed by hand before the check after the loop looks for leftovers.
        askPass->cleanup();
    }
    EXPECT_TRUE(secretFolders().isEmpty());
}

TEST_F(ResticEngineTest, BinaryInfoOfTheRealRestic)
{
    if (!QFileInfo(TestPaths::resticExecutable()).isExecutable())
        HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
    EngineTimeBound bound;
    const EngineBinaryInfo info = engine().binaryInfo(bound.token());
    EXPECT_EQ(info.executableURL, TestPaths::resticExecutable());
    EXPECT_TRUE(info.version.startsWith(QStringLiteral("0.18"))) << info.version.toStdString();
    EXPECT_TRUE(info.goVersion.has_value() && info.goVersion->startsWith(QStringLiteral("go")));
    // Size and checksum are worked out again from the file's own bytes, so they hold for whichever
    // build is installed. The version and the architecture are fixed values, so a restic other
    // than 0.18 for x86_64 fails here.
    QFile file(TestPaths::resticExecutable());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(info.sha256, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(info.fileSizeBytes, bytes.size());
    EXPECT_EQ(info.architectures, QStringList(QStringLiteral("x86_64")));
    EXPECT_EQ(info.license, QStringLiteral("BSD-2-Clause"));
    EXPECT_EQ(info.cryptoSuite, QStringLiteral("AES-256-CTR + Poly1305-AES + scrypt"));
    EXPECT_EQ(info.transportSecurity, QStringLiteral("TLS 1.3 Hybrid PQ (X25519MLKEM768)"));
    EXPECT_TRUE(info.sourceURL.isValid());
    // The install records restic's checksum beside it; the report compares with it.
    if (QFileInfo::exists(TestPaths::resticExecutable() + QStringLiteral(".sha256"))) {
        // The comparison has three answers: true, false, and nullopt when nothing is recorded. The
        // next test covers the other two.
        EXPECT_EQ(info.matchesRecordedSHA256(), std::optional<bool>(true));
    }
    EXPECT_TRUE(secretFolders().isEmpty()); // the report writes no password file
}

TEST_F(ResticEngineTest, BinaryInfoOfOtherExecutables)
{
    EngineTimeBound bound(std::chrono::seconds(30));
    // The JSON holds a message type and a version only, so the Go version has to come out as
    // absent and not as an empty text.
    const QString noGo = script(QStringLiteral("no-go"), R"(echo '{"message_type":"version","version":"9.9.9"}')");
    const EngineBinaryInfo info = ResticEngine(noGo).binaryInfo(bound.token());
    EXPECT_EQ(info.version, QStringLiteral("9.9.9"));
    EXPECT_FALSE(info.goVersion.has_value());
    EXPECT_TRUE(info.architectures.isEmpty()); // a script is no ELF executable
    EXPECT_EQ(info.fileSizeBytes, QFileInfo(noGo).size());
    EXPECT_EQ(info.matchesRecordedSHA256(), std::nullopt); // nothing recorded beside it

    // The checksum recorded beside the executable is read anew by every report.
    QFile recorded(noGo + QStringLiteral(".sha256"));
    // The lambda returns nothing, as the ASSERT inside it requires. The line has the form that
    // sha256sum writes: checksum, two spaces, file name.
    const auto record = [&](const QString &checksum) {
        ASSERT_TRUE(recorded.open(QIODevice::WriteOnly | QIODevice::Truncate));
        recorded.write(checksum.toLatin1() + "  no-go\n");
        recorded.close();
    };
    // First the checksum that the report itself computed, then another text of the same length.
    // The script stays unchanged, so only the recorded file can turn the answer from true to
    // false.
    record(info.sha256);
    EXPECT_EQ(ResticEngine(noGo).binaryInfo(bound.token()).matchesRecordedSHA256(), std::optional<bool>(true));
    record(QString(64, QLatin1Char('0')));
    const EngineBinaryInfo changed = ResticEngine(noGo).binaryInfo(bound.token());
    EXPECT_EQ(changed.recordedSHA256, QString(64, QLatin1Char('0')));
    EXPECT_EQ(changed.matchesRecordedSHA256(), std::optional<bool>(false));

    // The script ends with status 0, so the failure comes from reading text where JSON is
    // expected, and the context names the command whose output could not be read.
    const QString text = script(QStringLiteral("text-version"), "echo 'restic 0.18.0 compiled with go1.24.4'");
    const auto error = engineErrorOf([&] { ResticEngine(text).binaryInfo(bound.token()); });
    EXPECT_EQ(error.kind(), ResticEngineError::Kind::decodingFailed);
    EXPECT_EQ(error.context(), QStringLiteral("version"));

    // QFile creates the file without the execute bit. The path exists but cannot be run, which is
    // an error of its own beside binaryNotFound.
    const QString notExecutable = QDir(m_work.path()).filePath(QStringLiteral("plain"));
    QFile plain(notExecutable);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(engineErrorOf([&] { ResticEngine(notExecutable).binaryInfo(bound.token()); }),
              ResticEngineError::binaryNotExecutable(notExecutable));
}

// A fake restic that records its arguments and environment, then exits with the given status.
TEST_F(ResticEngineTest, RepositoryCommandLinesAndCleanUpOnEveryWayOut)
{
    // The fake writes one argument per line, replacing the record of the call before, then adds
    // "pwfile=" and the content of its fourth argument. After -r, the address and --password-file,
    // the fourth is the password file. FAKE_MODE, inherited from this process, makes it fail with
    // status 12 or sleep for 30 s.
    const QString record = QDir(m_work.path()).filePath(QStringLiteral("record"));
    // The listing of the locks an unlock leaves finds none, and is not the call recorded.
    const QString fake = script(QStringLiteral("fake-restic"),
                                "case \"$*\" in *' list locks'*) exit 0;; esac\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + QFile::encodeName(record) +
                                    "'\nprintf 'pwfile=%s\\n' \"$(cat \"$4\")\" >> '" + QFile::encodeName(record) +
                                    "'\ncase \"$FAKE_MODE\" in fail) echo '{\"message_type\":\"exit_error\",\"code\":12,\"message\":\"Fatal: wrong password or no key found\"}' >&2; exit 12;; "
                                    "slow) sleep 30;; esac\n"
                                    "case \"$*\" in *snapshots*) echo '[]';; *check*) echo 'no errors were found';; esac\nexit 0\n");
    // The last entry is the pwfile line, which shows what the password file held while the fake
    // was running.
    const auto recorded = [&record] {
        QFile file(record);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    ResticEngine fakeEngine(fake);
    EngineTimeBound bound(std::chrono::seconds(60));
    const EngineConnection connection =
        EngineConnection::local(QStringLiteral("/srv/repo"), QStringLiteral("the-password"), QStringLiteral("/cache/C"));
    const QStringList prefixWithoutFile{QStringLiteral("-r"), QStringLiteral("/srv/repo"), QStringLiteral("--password-file")};

    struct Case
    {
        const char *what;
        // Called inside the loop and not while the table is built, because each call replaces the
        // record that the checks then read.
        std::function<void()> call;
        // What the command adds after the shared options. A blank subset adds nothing, while " 5%
        // " is passed on with its blanks. The 12 s for a stuck request lie below the
        // verification's own limit of 18 s.
        QStringList ownArguments;
        // True for the calls that only read the repository. Unlock removes locks and runs without
        // the option.
        bool noLock;
    } cases[] = {
        {"verify", [&] { fakeEngine.verifyConnection(connection, bound.token()); },
         {QStringLiteral("--stuck-request-timeout"), QStringLiteral("12s"), QStringLiteral("snapshots"), QStringLiteral("--json")}, true},
        {"list", [&] { fakeEngine.listSnapshots(connection, bound.token()); }, {QStringLiteral("snapshots"), QStringLiteral("--json")}, true},
        {"check", [&] { fakeEngine.checkRepository(connection, std::nullopt, bound.token()); }, {QStringLiteral("check")}, true},
        {"check blank subset", [&] { fakeEngine.checkRepository(connection, QStringLiteral("  "), bound.token()); },
         {QStringLiteral("check")}, true},
        {"check 5%", [&] { fakeEngine.checkRepository(connection, QStringLiteral(" 5% "), bound.token()); },
         {QStringLiteral("check"), QStringLiteral("--read-data-subset= 5% ")}, true},
        {"unlock", [&] { fakeEngine.unlockStaleLocks(connection, bound.token()); },
         {QStringLiteral("unlock"), QStringLiteral("--json")}, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        testCase.call();
        const QStringList arguments = recorded();
        // Four leading arguments and the pwfile line make 5; with fewer, at(3) would be out of
        // range.
        ASSERT_GE(arguments.size(), 5);
        EXPECT_EQ(arguments.mid(0, 3), prefixWithoutFile);
        EXPECT_TRUE(arguments.at(3).contains(QStringLiteral("halvet-pw-")));
        QStringList rest = arguments.mid(4);
        EXPECT_EQ(rest.takeLast(), QStringLiteral("pwfile=the-password"));
        QStringList expected;
        if (testCase.noLock)
            expected << QStringLiteral("--no-lock");
        // For the list row this gives --no-lock, --cache-dir, /cache/C, snapshots, --json.
        // Comparing whole lists also catches an extra or misplaced argument.
        expected << QStringLiteral("--cache-dir") << QStringLiteral("/cache/C") << testCase.ownArguments;
        EXPECT_EQ(rest, expected);
        EXPECT_TRUE(secretFolders().isEmpty());
    }

    // The cache clean-up names no repository and writes no password file.
    fakeEngine.cleanupCache(std::nullopt, bound.token());
    // The fourth argument is 30 here, which names no file, so cat prints nothing and the password
    // stays empty.
    EXPECT_EQ(recorded(), QStringList({QStringLiteral("cache"), QStringLiteral("--cleanup"), QStringLiteral("--max-age"),
                                       QStringLiteral("30"), QStringLiteral("pwfile=")}));
    fakeEngine.cleanupCache(QStringLiteral("/cache/C"), bound.token());
    EXPECT_EQ(recorded().mid(4, 2), QStringList({QStringLiteral("--cache-dir"), QStringLiteral("/cache/C")}));

    // restic's failure, a cancellation and a time-out leave no secret behind either.
    qputenv("FAKE_MODE", "fail");
    // The fake's record carries code 12, restic's status for a wrong password, so this goes
    // through the classification of failures as well as the clean-up.
    EXPECT_EQ(engineErrorOf([&] { fakeEngine.listSnapshots(connection, bound.token()); }), ResticEngineError::wrongPassword());
    EXPECT_TRUE(secretFolders().isEmpty());

    qputenv("FAKE_MODE", "slow");
    // The record of the failed call still holds a pwfile line. Left in place, it would make the
    // canceller stop at once, before the slow fake has started.
    QFile::remove(record);
    // Declared before the thread that uses it: std::jthread joins in its destructor, so cancel and
    // record still exist until the thread has ended.
    std::stop_source cancel;
    std::jthread canceller([&cancel, &record] {
        // Stop once the fake runs with its password file written.
        for (int waited = 0; waited < 10000; waited += 10) {
            QFile file(record);
            // The fake writes this line once it has read the password file, so the call is then
            // under way with a secret on disk. After about 10 s of waiting the stop is requested
            // anyway, so that the join cannot block for good.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("pwfile="))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        cancel.request_stop();
    });
    EXPECT_EQ(engineErrorOf([&] { fakeEngine.unlockStaleLocks(connection, cancel.get_token()); }), ResticEngineError::cancelled());
    EXPECT_TRUE(secretFolders().isEmpty());
    qunsetenv("FAKE_MODE");
    // The 60 s must not have run out, or the outcomes above could come from the bound and not from
    // their own causes.
    EXPECT_FALSE(bound.expired());
}

TEST_F(ResticEngineTest, CheckSummaryIsTrimmedRedactedOrDefault)
{
    EngineTimeBound bound(std::chrono::seconds(30));
    const EngineConnection connection = EngineConnection::local(QStringLiteral("/srv/repo"), QStringLiteral("the-password"));
    struct Case
    {
        // A shell command that produces the output, not the output itself. printf turns 5%% into
        // 5%, and \377\376 into two bytes that are not valid UTF-8, for which the default summary
        // is expected.
        const char *output;
        // White space at the ends goes, but the break between two lines stays. The connection's
        // password of 12 characters becomes eight dots, so its length does not show either.
        const char *summary;
    } cases[] = {
        {"", "no errors were found"},
        {"printf '  \\n\\t\\n'", "no errors were found"},
        {"printf '\\n read 5%% of data\\nno errors were found \\n'", "read 5% of data\nno errors were found"},
        {"echo 'key the-password leaked'", "key •••••••• leaked"},
        {"printf '\\377\\376'", "no errors were found"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.output);
        const QString fake = script(QStringLiteral("check-restic"), QByteArray(testCase.output) + "\nexit 0\n");
        const IntegrityCheckResult result = ResticEngine(fake).checkRepository(connection, QStringLiteral("5%"), bound.token());
        EXPECT_TRUE(result.passed);
        EXPECT_EQ(result.outputSummary, QString::fromUtf8(testCase.summary));
        EXPECT_EQ(result.readDataSubset, QStringLiteral("5%"));
        EXPECT_LE(qAbs(result.checkedAt.secsTo(QDateTime::currentDateTimeUtc())), 5);
    }
    // A failing check is reported as an error and not as a result with passed set to false, so
    // callers have to catch it.
    const QString failing = script(QStringLiteral("failing-check"), "echo 'Fatal: repository contains errors' >&2\nexit 1\n");
    const auto error = engineErrorOf([&] { ResticEngine(failing).checkRepository(connection, std::nullopt, bound.token()); });
    EXPECT_EQ(error.kind(), ResticEngineError::Kind::commandFailed);
}

TEST_F(ResticEngineTest, SnapshotsComeNewestFirstWithTiesInResticOrder)
{
    EngineTimeBound bound(std::chrono::seconds(30));
    // Snapshot d carries an offset: 13:00+02:00 is 11:00 UTC, the same instant as c. Compared as
    // text it would come first.
    const QByteArray list =
        R"([{"id":"a","short_id":"a","time":"2024-05-01T10:00:00Z","tree":"t","paths":[]},)"
        R"({"id":"b","short_id":"b","time":"2024-05-01T12:00:00Z","tree":"t","paths":[]},)"
        R"({"id":"c","short_id":"c","time":"2024-05-01T11:00:00Z","tree":"t","paths":[]},)"
        R"({"id":"d","short_id":"d","time":"2024-05-01T13:00:00+02:00","tree":"t","paths":[]}])";
    const QString fake = script(QStringLiteral("list-restic"), "echo '" + list + "'\n");
    const auto snapshots =
        ResticEngine(fake).listSnapshots(EngineConnection::local(QStringLiteral("/r"), QStringLiteral("pw")), bound.token());
    QStringList order;
    for (const ResticSnapshot &snapshot : snapshots)
        order << snapshot.id;
    // By instant, b is at 12:00, c and d at 11:00, a at 10:00. Sorting upwards and then turning
    // the list round would put d before c and fail here.
    EXPECT_EQ(order, QStringList({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("a")}));

    // A Go program writes a nil list as null, which has to read as no snapshots and not as a
    // decoding error.
    const QString empty = script(QStringLiteral("null-restic"), "echo null\n");
    EXPECT_TRUE(ResticEngine(empty).listSnapshots(EngineConnection::local(QStringLiteral("/r"), QStringLiteral("pw")), bound.token()).isEmpty());
}

// The verification's own time-out: a backend that never answers ends the call after 18 s.
TEST_F(ResticEngineTest, VerificationTimesOutAfterEighteenSeconds)
{
    const QString hanging = script(QStringLiteral("hanging-restic"), "sleep 60\n");
    // The bound lies above the 18 s under test and below the script's 60 s, so a missing time-out
    // does not hold the test up for the whole sleep.
    EngineTimeBound bound(std::chrono::seconds(45));
    const auto started = std::chrono::steady_clock::now();
    const auto error = engineErrorOf([&] {
        ResticEngine(hanging).verifyConnection(EngineConnection::local(QStringLiteral("/r"), QStringLiteral("pw")), bound.token());
    });
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(error, ResticEngineError::timedOut(18));
    EXPECT_EQ(error.description(),
              QStringLiteral("Connection timed out after 18s. Check Endpoint, Region, and network/proxy settings."));
    // The lower limit shows that the call was not given up early; the upper one leaves 12 s for
    // ending the process on a slow machine.
    EXPECT_GE(elapsed, std::chrono::seconds(18));
    EXPECT_LT(elapsed, std::chrono::seconds(30));
    EXPECT_TRUE(secretFolders().isEmpty());
}

TEST_F(ResticEngineTest, InitOnAnAbsentRemovableDriveStartsNothing)
{
    // The script leaves a file named "ran" when it is started, so the absence of that file shows
    // that no process ran.
    const QString fake = script(QStringLiteral("never-run"), "touch '" + QFile::encodeName(m_work.filePath(QStringLiteral("ran"))) + "'\n");
    // Removable drives are commonly mounted below /media. Creating the missing folders there would
    // put the repository on the system disk in place of the drive.
    const QString path = QStringLiteral("/media/halvet-test-nobody/NoSuchDrive/repo");
    EngineTimeBound bound(std::chrono::seconds(30));
    EXPECT_EQ(engineErrorOf([&] { ResticEngine(fake).initRepository(EngineConnection::local(path, QStringLiteral("pw")), bound.token()); }),
              ResticEngineError::repositoryNotFound(path));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/media/halvet-test-nobody")));
    EXPECT_FALSE(QFileInfo::exists(m_work.filePath(QStringLiteral("ran"))));
    EXPECT_TRUE(secretFolders().isEmpty());
}

TEST_F(ResticEngineTest, MissingExecutableFailsBeforeAnySecretIsWritten)
{
    const QString missing = m_work.filePath(QStringLiteral("no-restic"));
    // Left set, the variable could lead the engine to the real restic, and the call would not fail
    // for want of an executable.
    qputenv("HALVET_RESTIC_PATH", "");
    const auto error = engineErrorOf([&] {
        ResticEngine(missing, {}, m_work.path()).listSnapshots(EngineConnection::local(QStringLiteral("/r"), QStringLiteral("pw")));
    });
    qputenv("HALVET_RESTIC_PATH", QFile::encodeName(TestPaths::resticExecutable()));
    EXPECT_EQ(error.kind(), ResticEngineError::Kind::binaryNotFound);
    // The path given to the engine must be the first one searched. value(0) gives an empty text
    // for an empty list, where at(0) would be out of range.
    EXPECT_EQ(error.searchedPaths().value(0), missing);
    EXPECT_TRUE(secretFolders().isEmpty());
}

// The real restic against a local folder: version, init, snapshots and the failures restic reports.
TEST_F(ResticEngineTest, RealResticOnALocalFolder)
{
    if (!QFileInfo(TestPaths::resticExecutable()).isExecutable())
        HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
    EngineTimeBound bound(std::chrono::seconds(120));
    ResticEngine resticEngine = engine();
    // Neither "nested" nor "new" exists yet, so the folders on the way have to be created too,
    // unlike those below an absent drive.
    const QString repository = m_work.filePath(QStringLiteral("nested/new/repo"));
    const QString cache = m_work.filePath(QStringLiteral("cache"));
    const EngineConnection connection = EngineConnection::local(repository, QStringLiteral("local-test-password"), cache);

    const ResticInitResult init = resticEngine.initRepository(connection, bound.token());
    EXPECT_EQ(init.messageType, QStringLiteral("initialized"));
    EXPECT_EQ(init.id.size(), 64);
    EXPECT_TRUE(QFileInfo::exists(repository + QStringLiteral("/config")));
    EXPECT_TRUE(secretFolders().isEmpty());

    EXPECT_TRUE(resticEngine.listSnapshots(connection, bound.token()).isEmpty());
    EXPECT_TRUE(resticEngine.verifyConnection(connection, bound.token()).isEmpty());
    // The second init must leave the repository as it is: the check further down still opens it
    // with the first password.
    EXPECT_EQ(engineErrorOf([&] { resticEngine.initRepository(connection, bound.token()); }),
              ResticEngineError::repositoryAlreadyInitialized(repository));

    // Only the password differs from the connection that has just worked, so the key is the one
    // thing that can fail.
    EngineConnection wrongKey = connection;
    wrongKey.secrets.repositoryPassword = QStringLiteral("not-the-password");
    EXPECT_EQ(engineErrorOf([&] { resticEngine.verifyConnection(wrongKey, bound.token()); }), ResticEngineError::wrongPassword());

    const QString elsewhere = m_work.filePath(QStringLiteral("no-repository"));
    EXPECT_EQ(engineErrorOf([&] {
                  resticEngine.listSnapshots(EngineConnection::local(elsewhere, QStringLiteral("pw"), cache), bound.token());
              }),
              ResticEngineError::repositoryNotFound(elsewhere));

    const IntegrityCheckResult check = resticEngine.checkRepository(connection, QStringLiteral("5%"), bound.token());
    EXPECT_TRUE(check.passed);
    EXPECT_TRUE(check.outputSummary.contains(QStringLiteral("no errors were found"))) << check.outputSummary.toStdString();
    // Nothing is compared for these two calls: they pass by not throwing, even with no stale lock
    // to remove.
    resticEngine.unlockStaleLocks(connection, bound.token());
    resticEngine.cleanupCache(cache, bound.token());
    EXPECT_TRUE(secretFolders().isEmpty());
    EXPECT_FALSE(bound.expired());
}

} // namespace
} // namespace halvet
