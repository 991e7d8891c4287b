/*
 * Pins down how the exit status and the output of a failed restic run become one
 * ResticEngineError. Each case gives classifyFailure() a status, both outputs, the repository's
 * address and the known secrets, and compares the answer with the expected error. Tables cover the
 * general rules and their precedence, the causes behind an unreadable config file and connections
 * lost during a run; separate checks cover ssh's log, the masking of secrets and the JSON record
 * by itself. The functions work on texts alone, so the cases need neither restic nor a server and
 * can run in any order.
 */
#include "Engine/ResticExitErrorPayload.h"
#include "Engine/ResticFailureClassification.h"
#include "Engine/ResticJSONReadError.h"
#include "Security/SecretRedactor.h"

#include <QJsonDocument>
#include <csignal>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// Eight dots whatever the length of the secret. The text goes through fromUtf8() because each dot
// takes several bytes in UTF-8.
const QString mask = QString::fromUtf8("••••••••");

// restic 0.18's own exit-error lines.
const char *wrongPasswordLine = R"({"message_type":"exit_error","code":12,"message":"Fatal: wrong password or no key found"})";
// In a raw string, \n stays a backslash and an n, which is how a line break has to look inside
// JSON. The record is therefore one line of output, although its message has three.
const char *missingRepositoryLine =
    R"({"message_type":"exit_error","code":10,"message":"Fatal: repository does not exist: unable to open config file: stat /r/config: no such file or directory\nIs there a repository at the following location?\n/r"})";
const char *lockedLine =
    R"({"message_type":"exit_error","code":11,"message":"unable to create lock in backend: repository is already locked by PID 14344 on vm by root (UID 0, GID 0)\nlock was created at 2026-01-01 (3.02s ago)\nstorage ID d3ffa399"})";
// The message of lockedLine after JSON decoding: here \n is a real line break. A lock error keeps
// the whole text, with the process that holds the lock and its age.
const QString lockedMessage = QStringLiteral(
    "unable to create lock in backend: repository is already locked by PID 14344 on vm by root (UID 0, GID 0)\n"
    "lock was created at 2026-01-01 (3.02s ago)\nstorage ID d3ffa399");

// One call of classifyFailure() and its answer; the three tables of this file share it. The
// members follow the order in which the rows are written, since the rows fill them by position.
struct ClassificationCase
{
    const char *name;
    // The status of the process, which a record in the output may contradict. In the row with 130
    // the signal line decides: it says "terminated", so SIGTERM is expected, although 130 is the
    // shell's usual number for SIGINT. Status 137 without such a line stays a plain failure with
    // its number.
    qint32 exitCode;
    QString stderr;
    QString stdout;
    // Without an address, the errors that carry one get an empty text, as the rows for the lock
    // phrase and the bare status 10 show.
    std::optional<QString> repositoryPath;
    // Texts to be masked wherever the output repeats them: in plain lines, inside a record's
    // message and in the message of a lock error.
    QStringList secrets;
    ResticEngineError expected;
};

// The rows settle which sign wins when several are present. The code of a usable record goes
// before the process status: code 12 on status 1 is a wrong password. An unknown code does not, so
// code 42 on status 1 stays status 1. A record without a code takes the status, so 10 still means
// a missing repository. A signal line outranks the phrases for key and lock, since a restic that
// is being stopped may print either. A refused permission or a full storage likewise outranks the
// general failure.
TEST(ResticFailureClassificationTest, ClassifiesExitStatusesRecordsAndPhrases)
{
    const QString repo = QStringLiteral("/srv/repo");
    // The message comes from the last usable record on standard output, else from the last one on
    // standard error, else from both outputs, trimmed and joined: "  err line \n" and "\nout
    // line\n" give "err line\nout line". If nothing is left it is "Unknown error". A record with
    // an empty or null message, or with a code that is not a number, is passed over whole, so the
    // code 12 beside an empty message does not make a wrong password. Lines may also be split by
    // \r\n, U+2028 or U+2029.
    const ClassificationCase cases[] = {
        {"status 12 with restic's record", 12, wrongPasswordLine, "", repo, {}, ResticEngineError::wrongPassword()},
        {"wrong password phrase in any case", 1, "Fatal: WRONG Password", "", repo, {}, ResticEngineError::wrongPassword()},
        {"no key found phrase", 1, "fatal: No Key Found for this repo", "", repo, {}, ResticEngineError::wrongPassword()},
        {"record code 12 wins over status 1", 1, R"({"code":12,"message":"whatever"})", "", repo, {}, ResticEngineError::wrongPassword()},
        {"status 11 with restic's record", 11, lockedLine, "", repo, {}, ResticEngineError::repositoryLocked(repo, lockedMessage)},
        {"record code 11 on status 1", 1, QStringLiteral("noise\n{\"message_type\":\"exit_error\",\"code\":11,\"message\":\"held\"}"), "", repo, {},
         ResticEngineError::repositoryLocked(repo, "held")},
        {"lock phrase in plain text", 1, "Fatal: unable to create lock in backend", "", std::nullopt, {},
         ResticEngineError::repositoryLocked("", "Fatal: unable to create lock in backend")},
        // A lock this user may not write is no other program's lock.
        {"lock refused for want of permission", 1,
         R"({"message_type":"exit_error","code":1,"message":"unable to create lock in backend: open /srv/repo/locks/3ec0-tmp: permission denied"})",
         "", repo, {},
         ResticEngineError::repositoryNotWritable(repo, "unable to create lock in backend: open /srv/repo/locks/3ec0-tmp: permission denied")},
        {"a full storage", 1,
         R"({"message_type":"exit_error","code":1,"message":"Fatal: unable to save snapshot: write /srv/repo/data/ac/ac64-tmp: no space left on device"})",
         "", repo, {},
         ResticEngineError::storageFull(repo, "Fatal: unable to save snapshot: write /srv/repo/data/ac/ac64-tmp: no space left on device")},
        // restic stopped from outside while it opened the repository: neither the key nor a lock.
        {"terminated while opening", 130,
         "\x1b[2Ksignal terminated received, cleaning up\n{\"message_type\":\"exit_error\",\"code\":130,\"message\":\"unable to create lock in backend: context canceled\"}",
         "", repo, {}, ResticEngineError::stoppedBySignal("restic", SIGTERM)},
        {"interrupted while the key is searched", 1,
         "signal interrupt received, cleaning up\nFatal: wrong password or no key found", "", repo, {},
         ResticEngineError::stoppedBySignal("restic", SIGINT)},
        {"init on an existing repository", 1, R"({"message_type":"exit_error","code":1,"message":"Fatal: create repository at /srv/repo failed: config file already exists"})",
         "", repo, {}, ResticEngineError::repositoryAlreadyInitialized(repo)},
        {"already initialized phrase", 1, "repository master key and config ALREADY initialized", "", repo, {},
         ResticEngineError::repositoryAlreadyInitialized(repo)},
        {"status 10 with restic's record", 10, missingRepositoryLine, "", repo, {}, ResticEngineError::repositoryNotFound(repo)},
        {"status 10 without output or address", 10, "", "", std::nullopt, {}, ResticEngineError::repositoryNotFound("")},
        // restic asks the question whenever it could not read the config file, for whatever cause.
        {"location question phrase", 1, "Is there a repository at the following location?", "", repo, {},
         ResticEngineError::commandFailed(1, "Is there a repository at the following location?")},
        {"record without code takes the status", 10, R"({"message":"odd"})", "", repo, {}, ResticEngineError::repositoryNotFound(repo)},
        {"nothing at all", 3, "", "", repo, {}, ResticEngineError::commandFailed(3, "Unknown error")},
        {"blank output", 3, " \n\t", "\r\n", repo, {}, ResticEngineError::commandFailed(3, "Unknown error")},
        {"record with an unknown code keeps the process status", 1, R"({"code":42,"message":"Fatal: boom"})", "", repo, {},
         ResticEngineError::commandFailed(1, "Fatal: boom")},
        {"status 0 not allowed", 0, "", "", repo, {}, ResticEngineError::commandFailed(0, "Unknown error")},
        {"status of a killed child", 137, "", "", repo, {}, ResticEngineError::commandFailed(137, "Unknown error")},
        {"standard error, then standard output", 1, "  err line \n", "\nout line\n", repo, {},
         ResticEngineError::commandFailed(1, "err line\nout line")},
        {"a record on standard output wins over one on standard error", 1, R"({"code":1,"message":"from stderr"})",
         R"({"code":1,"message":"from stdout"})", repo, {}, ResticEngineError::commandFailed(1, "from stdout")},
        {"the later record wins", 1, QStringLiteral("{\"message\":\"first\"}\r\n{\"message\":\"second\"}"), "", repo, {},
         ResticEngineError::commandFailed(1, "second")},
        {"a record with an empty message is passed over", 1, QStringLiteral("{\"message\":\"earlier\"}\n{\"code\":12,\"message\":\"\"}"), "",
         repo, {}, ResticEngineError::commandFailed(1, "earlier")},
        {"no usable record: the whole output is the message", 1, QStringLiteral("plain\n{\"code\":12,\"message\":null}"), "", repo, {},
         ResticEngineError::commandFailed(1, "plain\n{\"code\":12,\"message\":null}")},
        {"a record with a code of another type is passed over", 1, R"({"code":"12","message":"text code"})", "", repo, {},
         ResticEngineError::commandFailed(1, R"({"code":"12","message":"text code"})")},
        {"records between other line breaks", 1, QStringLiteral("a\u2028{\"message\":\"sep\"}\u2029\x0b"), "", repo, {},
         ResticEngineError::commandFailed(1, "sep")},
        {"a known secret in plain output is masked", 1, "ssh: password Sup3rSecret rejected", "", repo, {"Sup3rSecret"},
         ResticEngineError::commandFailed(1, "ssh: password " + mask + " rejected")},
        {"a known secret inside a record is masked", 1, R"({"code":1,"message":"Fatal: key Sup3rSecret bad"})", "", repo,
         {"Sup3rSecret"}, ResticEngineError::commandFailed(1, "Fatal: key " + mask + " bad")},
        {"a locked message is masked too", 11, "unable to create lock: held by Sup3rSecret", "", repo, {"Sup3rSecret"},
         ResticEngineError::repositoryLocked(repo, "unable to create lock: held by " + mask)},
    };
    for (const ClassificationCase &testCase : cases) {
        const ResticEngineError error = ResticFailureClassification::classifyFailure(
            testCase.exitCode, testCase.stderr, testCase.stdout, testCase.repositoryPath, testCase.secrets);
        // EXPECT lets the loop go on, so one run reports each wrong row. The name tells which row
        // it was, and the description shows what came out in place of the expected error.
        EXPECT_EQ(error, testCase.expected) << testCase.name << ": got \"" << error.description().toStdString() << "\"";
    }
}

// restic 0.18's exit-error record when it could not read the config file, with the cause.
QString configFailureLine(int code, const QString &cause, const QString &address)
{
    // The three texts go into one arg() call, which fills %2 to %4 in a single pass. In chained
    // calls, the %20 of an address such as my%20bucket would be taken for a place marker itself.
    // Cause and address are put into the JSON as they are, so quotes in them must already be
    // escaped by the caller.
    return QStringLiteral("{\"message_type\":\"exit_error\",\"code\":%1,\"message\":\"Fatal: %2unable to open config file: "
                          "%3\\nIs there a repository at the following location?\\n%4\"}")
        .arg(code)
        .arg(code == 10 ? QStringLiteral("repository does not exist: ") : QString(), cause, address);
}

// Only restic's not-found answer is a missing repository; the cause of any other failure to read
// the config file decides what it is. The causes are restic's own, seen against the S3 test server.
TEST(ResticFailureClassificationTest, TheConfigFilesCauseDecides)
{
    // The bucket's name is percent-encoded in the address; the missing bucket row expects it
    // decoded, as "my bucket".
    const QString s3 = QStringLiteral("s3:https://127.0.0.1:9000/my%20bucket/repo");
    const QString local = QStringLiteral("/srv/repo");
    // Each \\\" gives a backslash and a quote, the escaped form that JSON needs, because
    // configFailureLine() does no escaping. The last row has the same kind of cause as plain text
    // and uses bare quotes.
    const QString refused = QStringLiteral(
        "Stat: Get \\\"https://127.0.0.1:9000/my%20bucket/?location=\\\": dial tcp 127.0.0.1:9000: connect: connection refused");
    const ClassificationCase cases[] = {
        {"no such key", 10, configFailureLine(10, "Stat: The specified key does not exist.", s3), "", s3, {},
         ResticEngineError::repositoryNotFound(s3)},
        {"refused", 1, configFailureLine(1, refused, s3), "", s3, {},
         ResticEngineError::serverUnreachable(s3, "connection refused by 127.0.0.1:9000")},
        {"time-out", 1,
         configFailureLine(1, "Stat: Get \\\"https://10.0.0.2:9000/b/?location=\\\": dial tcp 10.0.0.2:9000: i/o timeout", s3),
         "", s3, {}, ResticEngineError::serverUnreachable(s3, "i/o timeout connecting to 10.0.0.2:9000")},
        {"unknown host", 1,
         configFailureLine(1, "Stat: Get \\\"https://nas.invalid/b/?location=\\\": dial tcp: lookup nas.invalid on 10.0.0.53:53: no such host", s3),
         "", s3, {}, ResticEngineError::serverUnreachable(s3, "no such host: nas.invalid")},
        {"missing bucket", 1, configFailureLine(1, "Stat: The specified bucket does not exist", s3), "", s3, {},
         ResticEngineError::bucketNotFound(s3, "my bucket")},
        {"refused credentials", 1, configFailureLine(1, "Stat: Access Denied.", s3), "", s3, {},
         ResticEngineError::credentialsRefused("Access Denied.")},
        {"cancelled", 1, configFailureLine(1, "context canceled", s3), "", s3, {},
         ResticEngineError::commandFailed(1, "Fatal: unable to open config file: context canceled\nIs there a repository at "
                                             "the following location?\n" + s3)},
        {"a folder that may not be read", 1, configFailureLine(1, "stat /srv/repo/config: permission denied", local), "", local, {},
         ResticEngineError::commandFailed(1, "Fatal: unable to open config file: stat /srv/repo/config: permission denied\nIs "
                                             "there a repository at the following location?\n" + local)},
        {"refused without json", 1,
         QStringLiteral("Fatal: unable to open config file: Stat: Get \"https://127.0.0.1:9000/b/?location=\": dial tcp "
                        "127.0.0.1:9000: connect: connection refused\nIs there a repository at the following location?\n")
             + s3,
         "using temporary cache in /tmp/restic-check-cache-1", s3, {},
         ResticEngineError::serverUnreachable(s3, "connection refused by 127.0.0.1:9000")},
    };
    for (const ClassificationCase &testCase : cases) {
        const ResticEngineError error = ResticFailureClassification::classifyFailure(
            testCase.exitCode, testCase.stderr, testCase.stdout, testCase.repositoryPath, testCase.secrets);
        EXPECT_EQ(error, testCase.expected) << testCase.name << ": got \"" << error.description().toStdString() << "\"";
    }
    // The error carries the address, but the sentence for the user gives only the cause. The next
    // one likewise names the bucket and not the whole address.
    EXPECT_EQ(ResticEngineError::serverUnreachable(s3, "connection refused by 127.0.0.1:9000").description(),
              QStringLiteral("Cannot reach the server (connection refused by 127.0.0.1:9000)."));
    EXPECT_EQ(ResticEngineError::bucketNotFound(s3, "my bucket").description(),
              QStringLiteral("The bucket 'my bucket' does not exist."));
}

// An SSH connection that did not open or that broke is a connection failure in one tidy form,
// ssh's reason once, whether restic wrote JSON or text.
TEST(ResticFailureClassificationTest, AnSshConnectionFailureIsNotTheCommands)
{
    const QString address = QStringLiteral("sftp://u@127.0.0.1:2222//srv/repo");
    // restic's own words for a session that did not open. They say nothing of the reason, which
    // stands only in the ssh lines that the cases below append.
    const QString sessionFailure = QStringLiteral(
        "Fatal: unable to open repository at sftp://u@127.0.0.1:2222//srv/repo: unable to start the sftp session, error: "
        "error receiving version packet from server: server unexpectedly closed connection: unexpected EOF");
    // restic's check writes text; the runner puts ssh's log after restic's standard error.
    const QString changedKeyCheck = sessionFailure + QStringLiteral(
        "\nsubprocess ssh: @@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@"
        "\nsubprocess ssh: @    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @"
        "\nsubprocess ssh: @@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@"
        "\nsubprocess ssh: IT IS POSSIBLE THAT SOMEONE IS DOING SOMETHING NASTY!"
        "\nsubprocess ssh: The fingerprint for the ED25519 key sent by the remote host is"
        "\nsubprocess ssh: SHA256:mGcUoQaMn/fyZA2aUTxA3j+T8rSKxQLkL2UYMHazJD4."
        "\nsubprocess ssh: Offending ED25519 key in /home/u/.local/share/halvet/known_hosts/x:1"
        "\nsubprocess ssh:   ssh-keygen -f \"/home/u/.local/share/halvet/known_hosts/x\" -R \"[127.0.0.1]:2222\""
        "\nsubprocess ssh: Host key for [127.0.0.1]:2222 has changed and you have requested strict checking."
        "\nsubprocess ssh: Host key verification failed.");
    // Standard output holds a harmless notice here, which must not find its way into the message.
    const ResticEngineError changed = ResticFailureClassification::classifyFailure(
        1, changedKeyCheck, QStringLiteral("using temporary cache in /tmp/restic-check-cache-1"), address, {});
    // Fatal, because the checks on the wording below mean little for an error of another kind.
    ASSERT_EQ(changed.kind(), ResticEngineError::Kind::connectionFailed) << changed.description().toStdString();
    const QString said = changed.description();
    // The warning has to appear, but once: a text put together from several parts of the output
    // could repeat it.
    EXPECT_EQ(said.count(QStringLiteral("REMOTE HOST IDENTIFICATION HAS CHANGED")), 1) << said.toStdString();
    // restic's sentence about the session would only hide ssh's reason, so it is dropped.
    EXPECT_FALSE(said.contains(QStringLiteral("unable to start the sftp session"))) << said.toStdString();
    // ssh's hint with the command that removes the stored key is left out; the message keeps the
    // warning and the final verdict.
    EXPECT_FALSE(said.contains(QStringLiteral("ssh-keygen"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("temporary cache"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Host key verification failed."))) << said.toStdString();

    // A connection cut in the middle of a backup, as restic 0.18 and ssh reported it.
    const QString brokenPipe = QStringLiteral(
        "Save(<data/87f7503fca>) returned error, retrying after 569.340616ms: Write /srv/repo/data/87/87f7-restic-temp: connection lost\n"
        "Save(<data/87f7503fca>) failed: ssh command exited: exit status 255\n"
        "{\"message_type\":\"exit_error\",\"code\":1,\"message\":\"Fatal: unable to save snapshot: ssh command exited: exit status 255\"}\n"
        "subprocess ssh: client_loop: send disconnect: Broken pipe");
    // The record says "unable to save snapshot", yet ssh's last line wins over it. The prefix
    // "subprocess ssh: " is shortened to "ssh: ", and the retries before it leave no trace in the
    // message.
    EXPECT_EQ(ResticFailureClassification::classifyFailure(1, brokenPipe, "", address, {}),
              ResticEngineError::connectionFailed(QStringLiteral("ssh: client_loop: send disconnect: Broken pipe")));
    // Lost while restic read the config file: still the connection, with ssh's reason.
    const QString lostAtConfig = QStringLiteral(
        "{\"message_type\":\"exit_error\",\"code\":1,\"message\":\"Fatal: unable to open config file: Lstat: connection "
        "lost\\nIs there a repository at the following location?\\nsftp://u@127.0.0.1:2222//srv/repo\"}\n"
        "subprocess ssh: Connection to 127.0.0.1 closed by remote host.");
    // The record has the form of an unreadable config file, as in the table above. "connection
    // lost" together with a line from ssh makes it a connection failure and not a missing
    // repository or a general one.
    EXPECT_EQ(ResticFailureClassification::classifyFailure(1, lostAtConfig, "", address, {}).description(),
              QStringLiteral("The connection to the server failed: ssh: Connection to 127.0.0.1 closed by remote host."));
    // ssh's own "ssh: " before its line is not said twice.
    const QString refused = sessionFailure + QStringLiteral("\nsubprocess ssh: ssh: connect to host 127.0.0.1 port 2222: "
                                                            "Connection refused");
    // The line starts with "subprocess ssh: ssh: ". Shortening the first prefix alone would leave
    // "ssh: ssh: connect to host".
    EXPECT_EQ(ResticFailureClassification::classifyFailure(1, refused, "", address, {}),
              ResticEngineError::connectionFailed(QStringLiteral("ssh: connect to host 127.0.0.1 port 2222: Connection refused")));
}

// A command whose connection to the backend broke during the run fails with the connection,
// whatever restic made of the files it could not read (a check then reports a damaged index or
// "repository contains errors"); only a run whose backend answered throughout is restic's own
// failure. The lines are restic 0.18's, of checks cut off from the SFTP and the S3 test servers.
TEST(ResticFailureClassificationTest, AConnectionLostDuringARunIsNoFailureOfTheRepository)
{
    // Both kinds of backend are covered because their evidence differs: SFTP failures may come
    // with lines from ssh, while S3 failures show only in restic's own messages.
    const QString sftp = QStringLiteral("sftp://u@127.0.0.1:2222//srv/repo");
    const QString s3 = QStringLiteral("s3:https://127.0.0.1:9000/b/repo");
    // A check ends with this line after real damage as well as after a lost connection, so it
    // cannot decide by itself. The rows that use it differ only in what stands before it.
    const QString contains = QStringLiteral("Fatal: repository contains errors");
    // Where ssh left a line, that is the reason given; without one, it is what restic noted, such
    // as "connection lost". A retry counts only while it is open: in the fourth row, "operation
    // successful after 1 retries" settles the EOF before it, so the damage is real and the whole
    // output becomes the message. In the last row the i/o timeout belongs to a source file that
    // was being read, not to the backend, so the final record is used.
    const ClassificationCase cases[] = {
        {"sftp: the circuit breaker gave up on a key file", 1,
         QStringLiteral("Load(<key/3c2f0e1a8b>, 0, 0) returned error, retrying after 720ms: connection lost\n"
                        "Fatal: circuit breaker open for file <key/3c2f0e1a8b>\n"
                        "subprocess ssh: Connection to 127.0.0.1 closed by remote host."),
         "", sftp, {}, ResticEngineError::connectionFailed("ssh: Connection to 127.0.0.1 closed by remote host.")},
        {"sftp: an index that could not be loaded", 1,
         QStringLiteral("error: error loading index 5a0b…: connection lost\nThe repository index is damaged and must be "
                        "repaired. You must run `restic repair index' to correct this.\n") + contains,
         "load indexes", sftp, {}, ResticEngineError::connectionFailed("connection lost")},
        {"s3: requests still refused when restic gave up", 1,
         QStringLiteral("Load(<data/0f1e2d3c4b>, 0, 0) returned error, retrying after 1.2s: Get \"https://127.0.0.1:9000/b/"
                        "repo/data/0f/0f1e\": dial tcp 127.0.0.1:9000: connect: connection refused\n") + contains,
         "", s3, {}, ResticEngineError::connectionFailed("connection refused by 127.0.0.1:9000")},
        {"retries that went through, then damage", 1,
         QStringLiteral("Load(<data/0f1e2d3c4b>, 0, 0) returned error, retrying after 1.2s: EOF\n"
                        "Load(<data/0f1e2d3c4b>, 0, 0) operation successful after 1 retries\n"
                        "pack 0f1e2d3c: not referenced in any index\n") + contains,
         "", s3, {}, ResticEngineError::commandFailed(1, QStringLiteral(
                                                           "Load(<data/0f1e2d3c4b>, 0, 0) returned error, retrying after 1.2s: "
                                                           "EOF\nLoad(<data/0f1e2d3c4b>, 0, 0) operation successful after 1 "
                                                           "retries\npack 0f1e2d3c: not referenced in any index\n") + contains)},
        {"a file of the backup that timed out is the file's", 1,
         QStringLiteral("{\"message_type\":\"error\",\"error\":{\"message\":\"read /mnt/nfs/a: i/o timeout\"},"
                        "\"during\":\"archival\",\"item\":\"/mnt/nfs/a\"}\n"
                        "{\"message_type\":\"exit_error\",\"code\":1,\"message\":\"Fatal: unable to save snapshot: disk full\"}"),
         "", s3, {}, ResticEngineError::commandFailed(1, "Fatal: unable to save snapshot: disk full")},
    };
    for (const ClassificationCase &testCase : cases) {
        const ResticEngineError error = ResticFailureClassification::classifyFailure(
            testCase.exitCode, testCase.stderr, testCase.stdout, testCase.repositoryPath, testCase.secrets);
        // A wrong answer here would either send the user to repair a sound repository or hide real
        // damage behind a network error, so the rows test both directions.
        EXPECT_EQ(error, testCase.expected) << testCase.name << ": got \"" << error.description().toStdString() << "\"";
    }
}

TEST(ResticFailureClassificationTest, SecretShapedTextIsMaskedWithoutKnownSecrets)
{
    // The list of known secrets is empty, so only the shape of the text, a name such as
    // RESTIC_PASSWORD with a value after it, can give the secret away.
    const ResticEngineError error = ResticFailureClassification::classifyFailure(
        1, "Fatal: s3 failed with RESTIC_PASSWORD=hunter22", "", std::nullopt, {});
    // Checked apart from the next line, which compares with the redactor's own output and would
    // also hold if the redactor let the value through.
    EXPECT_FALSE(error.message().contains("hunter22")) << error.message().toStdString();
    // The message must be what the redactor makes of this line, so the classification itself
    // neither adds to the text nor cuts it.
    EXPECT_EQ(error.message(), SecretRedactor::redactPatterns("Fatal: s3 failed with RESTIC_PASSWORD=hunter22", {}));
}

TEST(ResticExitErrorPayloadTest, ReadsOptionalFieldsAndRejectsOtherTypes)
{
    // Text that is not valid JSON would give an empty object here and read as a payload without
    // fields, so the samples have to be well-formed for the checks to mean anything.
    const auto read = [](const char *json) {
        return ResticExitErrorPayload::fromJson(QJsonDocument::fromJson(json).object());
    };
    // The brackets round the payload are needed: the preprocessor would take the commas between
    // bare braces for further macro arguments.
    EXPECT_EQ(read(wrongPasswordLine),
              (ResticExitErrorPayload{"exit_error", 12, "Fatal: wrong password or no key found"}));
    // A null counts as absent and an unknown key is ignored, so this equals a payload with nothing
    // set.
    EXPECT_EQ(read(R"({"code":null,"other":[1]})"), (ResticExitErrorPayload{}));
    // A number written as text is refused and not converted. The first table has the same record
    // and expects it to be passed over as a source of code and message.
    EXPECT_THROW(read(R"({"code":"12"})"), ResticJSONReadError);
    // A fraction is refused and not rounded; rounding could turn it into a status that restic did
    // not give.
    EXPECT_THROW(read(R"({"code":1.5})"), ResticJSONReadError);
    EXPECT_THROW(read(R"({"message":7})"), ResticJSONReadError);

    // Only the middle field, the code, is set. Absent fields must be left out of the JSON
    // altogether and not written as null.
    const ResticExitErrorPayload partial{std::nullopt, 3, std::nullopt};
    EXPECT_EQ(QJsonDocument(partial.toJson()).toJson(QJsonDocument::Compact), QByteArray(R"({"code":3})"));
}

} // namespace
} // namespace halvet
