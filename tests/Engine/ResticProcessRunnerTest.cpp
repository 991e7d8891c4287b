/*
 * Runs real shell scripts through ResticProcessRunner and checks their output, exit status,
 * errors, timing and the processes they leave behind. Output is taken in two ways: run returns it
 * whole, while streamItems hands it over item by item, to a callback or through an EventStream
 * read with next(). Where a stop must meet a running child, the script first writes a marker or
 * its pid, and a helper thread, the callback or the reader of the stream acts only after that.
 * Such pids are then looked up under /proc to see that the process has ended.
 */
#include "Engine/ResticEngineError.h"
#include "Engine/ResticProcessRunner.h"
#include "Support/EngineErrorCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <stop_token>
#include <thread>

namespace halvet {
namespace {

using test::engineErrorOf;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using StreamItem = ResticProcessRunner::StreamItem;

const QString shell = QStringLiteral("/bin/sh");

QStringList script(const QString &text)
{
    return {QStringLiteral("-c"), text};
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Alive means: exists and is not a zombie waiting for its reaper.
bool processIsAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = stat.readAll();
    // The command name stands in parentheses and may itself contain spaces or parentheses, so the
    // last one is what counts. In "123 (sh) S 1" it is at index 7 and the state letter at index 9.
    const qsizetype close = content.lastIndexOf(')');
    return close >= 0 && close + 2 < content.size() && content.at(close + 2) != 'Z';
}

// Looks every 10 ms and returns false if the process is still alive past the limit. The deadline
// is checked only after a look at the process, so even a very short limit gives it one chance.
bool waitUntilGone(qint64 pid, std::chrono::milliseconds limit = 2s)
{
    const auto deadline = Clock::now() + limit;
    while (processIsAlive(pid)) {
        if (Clock::now() > deadline)
            return false;
        QThread::msleep(10);
    }
    return true;
}


class ResticProcessRunnerTest : public ::testing::Test
{
protected:
    // Unless told otherwise, a run accepts exit status 0 only and has no time limit, no stop
    // request and no variables of its own. The text s3cr3t-pw is passed as a secret, so scripts
    // can print it to see it masked.
    ResticProcessRunner::CommandOutput run(const QString &text,
                                           const QSet<qint32> &allowed = {0},
                                           std::optional<double> timeout = std::nullopt,
                                           std::stop_token stopToken = {},
                                           const ResticProcessRunner::Environment &environment = {})
    {
        return runner.run(shell, script(text), environment, QStringLiteral("/repo"), allowed, {QStringLiteral("s3cr3t-pw")},
                          timeout, stopToken);
    }

    // Collects a streamed run: its items and its error, if any.
    struct Streamed
    {
        QList<StreamItem> items;
        std::optional<ResticEngineError> error;
    };
    Streamed stream(const QString &text, const QSet<qint32> &allowed = {0})
    {
        Streamed result;
        EventStream<StreamItem> items =
            runner.streamItems(shell, script(text), {}, QStringLiteral("/repo"), allowed, {QStringLiteral("s3cr3t-pw")});
        try {
            // next() gives nothing at a regular end and throws when the run fails. Items are
            // stored as they come, so those delivered before a failure are kept beside the error.
            while (auto item = items.next())
                result.items.append(*item);
        } catch (const ResticEngineError &error) {
            result.error = error;
        }
        return result;
    }

    static QList<StreamItem> lines(const QStringList &texts)
    {
        QList<StreamItem> items;
        for (const QString &text : texts)
            items.append(StreamItem::line(text));
        return items;
    }

    ResticProcessRunner runner;
    QTemporaryDir folder;
};

TEST_F(ResticProcessRunnerTest, CollectsLargeOutputCompletelyAndInOrder)
{
    QByteArray expected;
    for (int number = 1; number <= 60000; ++number)
        expected += QByteArray::number(number) + '\n';
    // The 60,000 lines make 348,894 bytes against 327,680, five times the 65,536 bytes a Linux
    // pipe usually holds. The child can finish only if it is read while it runs.
    ASSERT_GT(expected.size(), 5 * 65536);
    // Standard error gets 168,894 bytes, also more than a pipe holds, so a runner that emptied one
    // pipe after the other would hang.
    const auto output = run(QStringLiteral("seq 1 60000; seq 1 30000 >&2"));
    EXPECT_EQ(output.exitCode, 0);
    EXPECT_EQ(output.stdout, expected);
    EXPECT_EQ(output.stderr.count('\n'), 30000);
}

TEST_F(ResticProcessRunnerTest, ChildReadsNothingFromStandardInput)
{
    const auto start = Clock::now();
    // cat ends only at the end of its input, so an inherited terminal or an open pipe would keep
    // it waiting.
    EXPECT_EQ(run(QStringLiteral("cat; echo done")).stdout, QByteArray("done\n"));
    EXPECT_LT(secondsSince(start), 5);
}

TEST_F(ResticProcessRunnerTest, AcceptsOnlyAllowedExitCodes)
{
    const struct
    {
        // Status 0 has no special standing here: with only 3 allowed, a child that exits with 0
        // has failed.
        QSet<qint32> allowed;
        int exitCode;
        bool succeeds;
    } cases[] = {
        {{0}, 0, true}, {{0, 3}, 3, true}, {{0, 3}, 0, true}, {{3}, 0, false}, {{0}, 3, false}, {{0, 3}, 1, false},
    };
    for (const auto &testCase : cases) {
        const QString text = QStringLiteral("echo out; exit %1").arg(testCase.exitCode);
        if (testCase.succeeds) {
            const auto output = run(text, testCase.allowed);
            EXPECT_EQ(output.exitCode, testCase.exitCode);
            EXPECT_EQ(output.stdout, QByteArray("out\n"));
        } else {
            // With nothing on standard error, the message is taken from standard output, without
            // its line feed.
            EXPECT_EQ(engineErrorOf([&] { run(text, testCase.allowed); }),
                      ResticEngineError::commandFailed(testCase.exitCode, "out"))
                << "exit " << testCase.exitCode;
        }
    }
}

TEST_F(ResticProcessRunnerTest, DisallowedStatusIsClassifiedWithSecretsMasked)
{
    // The code 12 is given both in the JSON message and as the exit status, so this check does not
    // tell which of them decides.
    EXPECT_EQ(engineErrorOf([&] {
                  run(R"(echo '{"message_type":"exit_error","code":12,"message":"Fatal: wrong password or no key found"}' >&2; exit 12)");
              }),
              ResticEngineError::wrongPassword());
    // The mask has eight dots for a secret of nine characters, so it does not give away the
    // length.
    const ResticEngineError error = engineErrorOf([&] { run(QStringLiteral("echo 'bad s3cr3t-pw here' >&2; exit 1")); });
    EXPECT_EQ(error, ResticEngineError::commandFailed(1, QString::fromUtf8("bad •••••••• here")));
    // The child prints nothing, so the status alone leads to this error, and the location in it is
    // the one the fixture passed in.
    EXPECT_EQ(engineErrorOf([&] { run(QStringLiteral("exit 10")); }), ResticEngineError::repositoryNotFound("/repo"));
}

// A child ended by a signal from outside (kill, the out-of-memory killer) is no exit status of
// its own: the failure names the signal, whatever the child wrote before, and a child that
// exits with 137 by itself is not taken for one.
TEST_F(ResticProcessRunnerTest, AChildEndedByASignalSaysSo)
{
    // The shell kills itself, and the error names it by the last part of /bin/sh. The warning it
    // wrote before does not become the message.
    EXPECT_EQ(engineErrorOf([&] { run(QStringLiteral("echo 'Warning: something' >&2; kill -9 $$")); }),
              ResticEngineError::stoppedBySignal(QStringLiteral("sh"), 9));
    EXPECT_EQ(ResticEngineError::stoppedBySignal(QStringLiteral("restic"), 9).description(),
              QStringLiteral("restic was stopped by signal 9 (killed) before it finished"));
    // 137 is 128 + 9, the status by which shells report a command killed by signal 9. With no
    // output at all, the message is "Unknown error".
    EXPECT_EQ(engineErrorOf([&] { run(QStringLiteral("exit 137")); }), ResticEngineError::commandFailed(137, "Unknown error"));
}

TEST_F(ResticProcessRunnerTest, TimeOutStopsTheChildAndReportsRoundedSeconds)
{
    const auto start = Clock::now();
    // 0.3 would round to 0, but the report says 1.
    EXPECT_EQ(engineErrorOf([&] { run(QStringLiteral("sleep 20"), {0}, 0.3); }), ResticEngineError::timedOut(1));
    EXPECT_LT(secondsSince(start), 3);
    EXPECT_EQ(ResticEngineError::timedOut(1).description(),
              "Connection timed out after 1s. Check Endpoint, Region, and network/proxy settings.");

    // No value, zero and a negative value all mean no limit. The child outlasts the 0.3 s used
    // above, so a limit of that order would show.
    for (const std::optional<double> none : {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-1.0)})
        EXPECT_EQ(run(QStringLiteral("sleep 0.4; echo late"), {0}, none).stdout, QByteArray("late\n"));
}

// 2.5 is reported as 3, where rounding halves to the even number would give 2. The test itself
// takes about two and a half seconds.
TEST_F(ResticProcessRunnerTest, TimeOutRoundsHalvesAwayFromZero)
{
    // Rounded seconds are reported, the unrounded ones are waited.
    EXPECT_EQ(engineErrorOf([&] { run(QStringLiteral("sleep 20"), {0}, 2.5); }), ResticEngineError::timedOut(3));
}

TEST_F(ResticProcessRunnerTest, ChildIgnoringTerminateIsKilled)
{
    const QString pidFile = QDir(folder.path()).filePath("pid");
    std::stop_source stop;
    // Written by the helper thread and read by the test, hence atomic. If it were never set, the
    // elapsed time would be negative and the lower bound would fail.
    std::atomic<Clock::time_point> stoppedAt{Clock::time_point::max()};
    // Started before the run, because run blocks this thread until the child has ended.
    std::jthread canceller([&] {
        // Stop only once the child has set its trap and written its pid: on a busy machine the
        // shell may not have got that far within a fixed delay.
        for (int waited = 0; waited < 10000 && !QFileInfo(pidFile).size(); waited += 10)
            QThread::msleep(10);
        stoppedAt = Clock::now();
        stop.request_stop();
    });
    EXPECT_EQ(engineErrorOf([&] {
                  // The trap is set before the pid is written, and the finished file is moved into
                  // place, so whoever sees it finds a child that already ignores SIGTERM and a
                  // complete pid.
                  run(QStringLiteral("trap '' TERM; echo $$ > '%1.tmp'; mv '%1.tmp' '%1'; while :; do sleep 0.05; done")
                          .arg(pidFile),
                      {0}, std::nullopt, stop.get_token());
              }),
              ResticEngineError::cancelled());
    const double elapsed = std::chrono::duration<double>(Clock::now() - stoppedAt.load()).count();
    EXPECT_GT(elapsed, 0.35); // SIGTERM was ignored, SIGKILL came 0.4 s later
    EXPECT_LT(elapsed, 3);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(waitUntilGone(file.readAll().trimmed().toLongLong()));
}

TEST_F(ResticProcessRunnerTest, ChildEndingOnTerminateIsNotWaitedFor)
{
    const QString marker = QDir(folder.path()).filePath("started");
    std::stop_source stop;
    std::atomic<Clock::time_point> stoppedAt{Clock::time_point::max()};
    std::jthread canceller([&] {
        // Stop once the child runs, however long a busy machine takes to start it.
        for (int waited = 0; waited < 10000 && !QFile::exists(marker); waited += 10)
            QThread::msleep(10);
        stoppedAt = Clock::now();
        stop.request_stop();
    });
    EXPECT_EQ(engineErrorOf([&] {
                  // exec puts sleep in the shell's place, so SIGTERM goes to the very process the
                  // runner started and ends it at once.
                  run(QStringLiteral("touch '%1'; exec sleep 20").arg(marker), {0}, std::nullopt, stop.get_token());
              }),
              ResticEngineError::cancelled());
    // Ended by SIGTERM, well before the forced kill 0.4 s after the stop.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - stoppedAt.load()).count(), 0.35);
}

TEST_F(ResticProcessRunnerTest, CancelledRunNeverStartsTheChild)
{
    std::stop_source stop;
    stop.request_stop();
    const QString marker = QDir(folder.path()).filePath("started");
    const QString text = QStringLiteral("touch '%1'").arg(marker);
    EXPECT_EQ(engineErrorOf([&] { run(text, {0}, std::nullopt, stop.get_token()); }), ResticEngineError::cancelled());
    // The callback form must refuse as well. Its consumer would take every item, so the error can
    // only come from the stop token.
    EXPECT_EQ(engineErrorOf([&] {
                  runner.streamItems(shell, script(text), {}, std::nullopt, {0}, {}, [](const StreamItem &) { return true; },
                                     stop.get_token());
              }),
              ResticEngineError::cancelled());
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ResticProcessRunnerTest, LaunchFailureIsReported)
{
    const QString missing = QDir(folder.path()).filePath("no-such-restic");
    const ResticEngineError error =
        engineErrorOf([&] { runner.run(missing, {}, {}, std::nullopt, {0}, {}); });
    // Only the start itself failed, so this is no commandFailed with an exit status.
    EXPECT_EQ(error.kind(), ResticEngineError::Kind::processLaunchFailed);
    EXPECT_TRUE(error.message().contains("No such file or directory")) << error.message().toStdString();

    QFile notExecutable(QDir(folder.path()).filePath("plain"));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.write("#!/bin/sh\n");
    // Closing the file leaves the missing execute permission as the reason for the failure, and
    // not a file still open for writing.
    notExecutable.close();
    EXPECT_EQ(engineErrorOf([&] { runner.run(notExecutable.fileName(), {}, {}, std::nullopt, {0}, {}); }).kind(),
              ResticEngineError::Kind::processLaunchFailed);
}

TEST_F(ResticProcessRunnerTest, ChildEnvironmentDropsInheritedResticAndAwsSettings)
{
    const char *inherited[][2] = {
        {"RESTIC_PASSWORD", "inherited-password"},
        {"RESTIC_PASSWORD_COMMAND", "echo inherited"},
        {"RESTIC_REPOSITORY_FILE", "/elsewhere"},
        {"RESTIC_COMPRESSION", "max"},
        {"AWS_ACCESS_KEY_ID", "AKIAINHERITED"},
        {"AWS_SECRET_ACCESS_KEY", "inherited-secret"},
        {"AWS_PROFILE", "other"},
        {"AWS_DEFAULT_REGION", "eu-west-1"},
        {"HALVET_KEEP_ME", "kept"},
    };
    for (const auto &variable : inherited)
        qputenv(variable[0], variable[1]);
    // AWS_ACCESS_KEY_ID is both inherited and given: the inherited value must go and the given one
    // must arrive.
    const auto output = run(QStringLiteral("env"), {0}, std::nullopt, {},
                            {{"RESTIC_PASSWORD_FILE", "/given/pw"}, {"AWS_ACCESS_KEY_ID", "GIVEN"}});
    // Taken away before the checks, so that a failed expectation does not leave them to later
    // tests.
    for (const auto &variable : inherited)
        qunsetenv(variable[0]);

    QMap<QString, QString> seen;
    for (const QByteArray &line : output.stdout.split('\n')) {
        // Split at the first equals sign, since a value may contain more of them. Lines without a
        // name before the sign are skipped.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            seen.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    for (const char *dropped : {"RESTIC_PASSWORD", "RESTIC_PASSWORD_COMMAND", "RESTIC_REPOSITORY_FILE", "RESTIC_COMPRESSION",
                                "AWS_SECRET_ACCESS_KEY", "AWS_PROFILE", "AWS_DEFAULT_REGION"})
        EXPECT_FALSE(seen.contains(dropped)) << dropped;
    EXPECT_EQ(seen.value("RESTIC_PASSWORD_FILE"), "/given/pw");
    EXPECT_EQ(seen.value("AWS_ACCESS_KEY_ID"), "GIVEN");
    EXPECT_EQ(seen.value("HALVET_KEEP_ME"), "kept");
    // Nobody gave this one; the runner sets it on its own.
    EXPECT_EQ(seen.value("LC_ALL"), "en_US.UTF-8");
}

TEST_F(ResticProcessRunnerTest, GivenVariablesWinOverEverything)
{
    const ResticProcessRunner::Environment own{{"LC_ALL", "C"}, {"PATH", "/bin"}, {"RESTIC_CACHE_DIR", "/x"}};
    // The first argument plays the inherited environment: LC_ALL is replaced, PATH passes through
    // and the RESTIC_ variable is dropped.
    EXPECT_EQ(ResticProcessRunner::childEnvironment(own, {}),
              (ResticProcessRunner::Environment{{"LC_ALL", "en_US.UTF-8"}, {"PATH", "/bin"}}));
    // Given variables come last, so they replace even the runner's own LC_ALL and bring back a
    // name that was dropped.
    EXPECT_EQ(ResticProcessRunner::childEnvironment(own, {{"LC_ALL", "de_DE.UTF-8"}, {"RESTIC_CACHE_DIR", "/c"}}),
              (ResticProcessRunner::Environment{{"LC_ALL", "de_DE.UTF-8"}, {"PATH", "/bin"}, {"RESTIC_CACHE_DIR", "/c"}}));
}

TEST_F(ResticProcessRunnerTest, NoDescendantOutlivesTheChild)
{
    // The shell ends at once, leaving a background job that holds the output pipe.
    const auto start = Clock::now();
    // The job inherits the output pipe, so waiting for the end of that pipe alone would take 30 s.
    const auto output = run(QStringLiteral("sleep 30 & echo $!"));
    EXPECT_LT(secondsSince(start), 1.5);
    EXPECT_TRUE(waitUntilGone(output.stdout.trimmed().toLongLong()));

    // A cancelled child's descendants go with it.
    const QString pidFile = QDir(folder.path()).filePath("pid");
    std::stop_source stop;
    std::jthread canceller([&] {
        // Stop once the descendant runs and its pid is written.
        for (int waited = 0; waited < 10000 && !QFileInfo(pidFile).size(); waited += 10)
            QThread::msleep(10);
        stop.request_stop();
    });
    EXPECT_EQ(engineErrorOf([&] {
                  // wait keeps the shell alive, so the stop meets a running child together with
                  // its descendant. The move makes the pid appear complete.
                  run(QStringLiteral("sleep 30 & echo $! > '%1.tmp'; mv '%1.tmp' '%1'; wait").arg(pidFile), {0}, std::nullopt,
                      stop.get_token());
              }),
              ResticEngineError::cancelled());
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(waitUntilGone(file.readAll().trimmed().toLongLong()));
}

TEST_F(ResticProcessRunnerTest, DrainAfterTheChildEndedIsBounded)
{
    // A descendant that left the process group keeps the output pipe open; the run still ends.
    const auto start = Clock::now();
    // setsid gives the sleep a process group of its own, out of reach of a signal to the child's
    // group. The short sleep lets that happen before the shell ends. Started this way setsid does
    // not fork, so $! is still the right pid.
    const auto output = run(QStringLiteral("setsid sleep 30 & sleep 0.3; echo $!"));
    // Measured before the process is killed below, so that closing its pipe cannot make the run
    // look shorter.
    const double elapsed = secondsSince(start);
    const qint64 escaped = output.stdout.trimmed().toLongLong();
    // Must hold before the kill: a pid of 0 would send SIGKILL to the test's own process group,
    // and a negative one to another group or to many processes.
    ASSERT_GT(escaped, 0);
    ::kill(static_cast<pid_t>(escaped), SIGKILL);
    EXPECT_LT(elapsed, 4);
}

TEST_F(ResticProcessRunnerTest, StreamDeliversTrimmedLinesAndTheLastLineWithoutLineFeed)
{
    // The empty line is dropped and "  b  " arrives as "b". The pause splits the output into
    // separate writes, and the last piece has only the end of the pipe to complete it.
    const Streamed result = stream(QStringLiteral("printf 'a\\n\\n  b  \\n'; sleep 0.1; printf 'tail-without-feed'"));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.items, lines({"a", "b", "tail-without-feed"}));
}

TEST_F(ResticProcessRunnerTest, StreamDeliversLargeOutputLineByLine)
{
    const Streamed result = stream(QStringLiteral("seq 1 50000"));
    ASSERT_FALSE(result.error);
    // Has to stop the test on failure, because front() and back() below need a list that is not
    // empty.
    ASSERT_EQ(result.items.size(), 50000);
    EXPECT_EQ(result.items.front(), StreamItem::line("1"));
    EXPECT_EQ(result.items.back(), StreamItem::line("50000"));
}

TEST_F(ResticProcessRunnerTest, StreamEndsByExitStatus)
{
    {
        const Streamed result = stream(QStringLiteral("echo l1; echo 'warn s3cr3t-pw' >&2; exit 3"), {0, 3});
        EXPECT_FALSE(result.error);
        QList<StreamItem> expected = lines({"l1"});
        // An allowed status other than 0 adds one last item after the lines, with the status and
        // the masked error output, its line feed kept.
        expected.append(StreamItem::exitedWithAllowedNonZero(3, QString::fromUtf8("warn ••••••••\n")));
        EXPECT_EQ(result.items, expected);
    }
    {
        // Status 0 ends a stream normally even though only 3 is allowed, whereas run refuses the
        // same combination.
        const Streamed result = stream(QStringLiteral("echo l1"), {3});
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.items, lines({"l1"}));
    }
    {
        // Status 0 with something on standard error (restic's notice of a skipped source).
        const Streamed result = stream(QStringLiteral("echo l1; echo ' ' >&2; echo '/gone s3cr3t-pw does not exist, skipping' >&2"));
        EXPECT_FALSE(result.error);
        QList<StreamItem> expected = lines({"l1"});
        // The error output comes whole and untrimmed, including its blank first line; only the
        // secret is masked.
        expected.append(StreamItem::succeededWithErrorOutput(QString::fromUtf8(" \n/gone •••••••• does not exist, skipping\n")));
        EXPECT_EQ(result.items, expected);
        EXPECT_EQ(stream(QStringLiteral("echo l1; printf ' \\n' >&2")).items, lines({"l1"})); // white space only
    }
    {
        // The lines read before the failure are still delivered. The failure then comes as an
        // exception and not as an item.
        const Streamed result = stream(QStringLiteral("echo l1; echo l2; echo 'Fatal: boom' >&2; exit 1"), {0, 3});
        EXPECT_EQ(result.items, lines({"l1", "l2"}));
        EXPECT_EQ(result.error, ResticEngineError::commandFailed(1, "Fatal: boom"));
    }
}

TEST_F(ResticProcessRunnerTest, ConsumerThatStopsReadingStopsTheChild)
{
    const QString pidFile = QDir(folder.path()).filePath("pid");
    // The pid can be written in place here, because the file is read only after the run has ended.
    const QString text = QStringLiteral("echo $$ > '%1'; while :; do echo tick; sleep 0.02; done").arg(pidFile);
    int delivered = 0;
    const auto start = Clock::now();
    EXPECT_EQ(engineErrorOf([&] {
                  // Returns true for the first and second item and false for the third. That
                  // answer alone ends the run as cancelled, without any stop token.
                  runner.streamItems(shell, script(text), {}, std::nullopt, {0}, {},
                                     [&](const StreamItem &) { return ++delivered < 3; });
              }),
              ResticEngineError::cancelled());
    EXPECT_EQ(delivered, 3); // nothing more after the consumer said stop
    EXPECT_LT(secondsSince(start), 3);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The short limit expects the child to be gone by the time streamItems returns, not some time
    // later.
    EXPECT_TRUE(waitUntilGone(file.readAll().trimmed().toLongLong(), 100ms));
}

TEST_F(ResticProcessRunnerTest, DroppingOrCancellingTheStreamStopsTheChild)
{
    const QString pidFile = QDir(folder.path()).filePath("pid");
    // The pid is written and the trap set before the first tick, so once a tick has been read the
    // file is complete and SIGTERM no longer ends the child.
    const QString text = QStringLiteral("echo $$ > '%1'; trap '' TERM; while :; do echo tick; sleep 0.02; done").arg(pidFile);
    {
        EventStream<StreamItem> items = runner.streamItems(shell, script(text), {}, std::nullopt, {0}, {});
        EXPECT_EQ(items.next(), StreamItem::line("tick"));
        const auto start = Clock::now();
        items.cancel();
        std::optional<ResticEngineError> error;
        try {
            // Ticks read from the child before the stop may still come out first, so reading goes
            // on until the error is thrown.
            while (items.next()) {
            }
        } catch (const ResticEngineError &caught) {
            error = caught;
        }
        EXPECT_EQ(error, ResticEngineError::cancelled());
        EXPECT_LT(secondsSince(start), 3);
    }
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 firstPid = file.readAll().trimmed().toLongLong();
    // Closed so that the same QFile can be opened again for the second child's pid.
    file.close();
    EXPECT_TRUE(waitUntilGone(firstPid, 100ms));

    {
        EventStream<StreamItem> items = runner.streamItems(shell, script(text), {}, std::nullopt, {0}, {});
        EXPECT_EQ(items.next(), StreamItem::line("tick"));
    } // dropped: the destructor stops the child and waits for it
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 secondPid = file.readAll().trimmed().toLongLong();
    // A different pid shows that the second child has rewritten the file, so the check below does
    // not look at the first one again.
    EXPECT_NE(secondPid, firstPid);
    EXPECT_TRUE(waitUntilGone(secondPid, 100ms));
}

TEST_F(ResticProcessRunnerTest, ConcurrentRunsKeepTheirOwnOutput)
{
    // Each child must see end of file on its own pipes, whatever the others are doing.
    std::vector<std::jthread> threads;
    std::atomic<int> correct{0};
    for (int index = 0; index < 6; ++index) {
        // The index is copied, since the loop changes it while the threads run.
        threads.emplace_back([&, index] {
            ResticProcessRunner local;
            // Both places in the script take the index: 3 gives "sleep 0.3; echo 3". The runs
            // overlap but end at different times, and the 20 s limit ends a run whose pipe never
            // closes.
            const auto output = local.run(shell, script(QStringLiteral("sleep 0.%1; echo %1").arg(index)), {}, std::nullopt, {0}, {},
                                          20.0);
            if (output.stdout == QByteArray::number(index) + '\n')
                ++correct;
        });
    }
    // Destroying the threads joins them, so the count is final before it is read.
    threads.clear();
    EXPECT_EQ(correct.load(), 6);
}

} // namespace
} // namespace halvet
