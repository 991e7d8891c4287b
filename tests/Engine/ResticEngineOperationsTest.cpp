/*
 * Drives the restic engine against a shell script that plays restic, checking command lines,
 * events, results and errors without a real repository. A test puts canned output and exit
 * statuses into the script's folder, calls the engine, then compares what comes back with the
 * arguments the script logged. The fixture gives each test its own script, engine and private
 * runtime folder, and after each test expects that no folder holding secrets is left. Outputs,
 * call counters and the log are plain files that persist from run to run within a test, so a test
 * that changes scenario must overwrite or reset them.
 */
#include "Engine/ResticEngine.h"
#include "Engine/RestoreIncompleteError.h"
#include "Engine/ResticEngineError.h"
#include "Support/EngineTimeBound.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/EngineErrorCapture.h"
#include "Security/SecretRedactor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::EngineTimeBound;
using test::PrivateRuntimeFolder;
using test::engineErrorOf;

// A stand-in "restic": records every call's arguments (and RESTIC_PROGRESS_FPS), then prints what
// the test set for its command ("stdout-<command>[-<n>]", "stderr-…") and exits with
// "status-<command>[-<n>]" (0 when not set), n counting the calls of that command from 1.
class FakeRestic
{
public:
    // Writes the script into a fresh temporary folder. It takes as the command the first argument
    // that exactly equals one of the listed words, so the switches and paths before it are
    // skipped. It then adds one to that command's counter file and looks for each output under the
    // numbered name before the plain one. With "status-backup-1" set and no "status-backup", the
    // first backup exits with that status and the second with 0.
    FakeRestic()
    {
        // The script shares its folder with the log, the counters and the outputs, and reset()
        // recognises it by this name. A new name here needs the same change there, or reset()
        // would delete the script.
        const QString script = m_folder.filePath(QStringLiteral("restic"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray dir = QFile::encodeName(m_folder.path());
        file.write("#!/bin/sh\n"
                   "d='" + dir + "'\n"
                   "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf 'FPS=%s\\n--end--\\n' \"$RESTIC_PROGRESS_FPS\"; } >> \"$d/log\"\n"
                   "cmd=''\n"
                   "for a in \"$@\"; do case \"$a\" in backup|ls|find|dump|restore|forget|prune|snapshots) cmd=\"$a\"; break;; esac; done\n"
                   "n=$(( $(cat \"$d/count-$cmd\" 2>/dev/null || echo 0) + 1 )); echo $n > \"$d/count-$cmd\"\n"
                   "for s in \"-$n\" ''; do if [ -f \"$d/stdout-$cmd$s\" ]; then cat \"$d/stdout-$cmd$s\"; break; fi; done\n"
                   "for s in \"-$n\" ''; do if [ -f \"$d/stderr-$cmd$s\" ]; then cat \"$d/stderr-$cmd$s\" >&2; break; fi; done\n"
                   "for s in \"-$n\" ''; do if [ -f \"$d/status-$cmd$s\" ]; then exit \"$(cat \"$d/status-$cmd$s\")\"; fi; done\n"
                   "exit 0\n");
        // Closing writes out the buffered text and gives up the write handle. Linux refuses to run
        // a file that is still open for writing.
        file.close();
        // A newly created file has no execute permission, and without it the engine could not
        // start the script.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_path = script;
    }

    QString path() const { return m_path; }

    // Replaces what was set under the same name and adds no line break, so a caller that needs
    // complete lines must include them. Empty content still makes a file: setting "stderr-backup"
    // to nothing silences an earlier text. A numbered file wins over the plain one for its own
    // call.
    void set(const QString &what, const QByteArray &content) const
    {
        QFile file(m_folder.filePath(what));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Every call since the last reset(), each as its argument list (the last entry "FPS=…").
    QList<QStringList> calls() const
    {
        QFile file(m_folder.filePath(QStringLiteral("log")));
        QList<QStringList> result;
        // The script creates the log on its first call, so a missing log means that restic was not
        // run and the answer is an empty list.
        if (!file.open(QIODevice::ReadOnly))
            return result;
        // Arguments gather here until the end mark closes the call. The log "ls", "snap", "FPS=",
        // "--end--" gives one list of three entries. The empty piece that split() leaves after the
        // last line break stays in this list and is dropped, because no end mark follows it.
        QStringList current;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line == QLatin1String("--end--")) {
                result.append(current);
                current.clear();
            } else {
                current.append(line);
            }
        }
        return result;
    }

    // Forgets the calls, the call counters and every output set.
    void reset() const
    {
        // Deletes everything except the script. With the counter files gone the next call of a
        // command is number 1 again, so numbered outputs must be set after the reset, not before
        // it.
        QDir dir(m_folder.path());
        for (const QString &name : dir.entryList(QDir::Files)) {
            if (name != QLatin1String("restic"))
                dir.remove(name);
        }
    }

private:
    // Owns everything the script reads and writes, and deletes it all when the fake is destroyed.
    QTemporaryDir m_folder;
    QString m_path;
};

// Clears HALVET_RESTIC_PATH for its life, so a missing explicit executable is really missing.
class NoResticOnPath
{
public:
    // The environment belongs to the whole process, so the object must outlive both the making of
    // the engine and its run. The tests give it a block of its own, so that later calls see the
    // saved value again.
    NoResticOnPath()
        : m_saved(qgetenv("HALVET_RESTIC_PATH"))
    {
        qputenv("HALVET_RESTIC_PATH", "");
    }
    ~NoResticOnPath() { qputenv("HALVET_RESTIC_PATH", m_saved); }

private:
    QByteArray m_saved;
};

// googletest builds a new fixture for each test, so call counters and outputs do not pass from one
// test to the next. The checks before and after the body apply to every test that uses it.
class ResticEngineOperationsTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without a usable
    // runtime folder.
    void SetUp() override { ASSERT_TRUE(m_runtime.isValid()); }
    // Runs after the body's local variables are destroyed, so streams kept there are gone by now.
    // Every engine call of a test, failed ones included, must have removed the folder holding its
    // password file.
    void TearDown() override { EXPECT_TRUE(m_runtime.secretFolders().isEmpty()); }

    // The password is a recognisable word because the masking tests plant it in restic's output
    // and then look for it. The cache directory adds two arguments to each command line, which the
    // tests that cut argument lists at a fixed position count on.
    static EngineConnection localConnection()
    {
        return EngineConnection::local(QStringLiteral("/srv/repo"), QStringLiteral("the-password"), QStringLiteral("/cache/C"));
    }

    // The events of a stream until its end, and its error when it ends with one.
    template <typename Event>
    static QList<Event> drain(EventStream<Event> stream, std::optional<ResticEngineError> *error = nullptr)
    {
        // Events read before a failure are still returned, so a test can check both. Without an
        // `error` pointer an engine error fails the test. With one, the pointer is written only on
        // failure and never cleared, so a caller that reuses its optional must reset it before a
        // run whose error it wants to judge. Exceptions of unrelated types pass through to the
        // caller.
        QList<Event> events;
        try {
            while (auto event = stream.next())
                events.append(*event);
        } catch (const ResticEngineError &failure) {
            if (error)
                *error = failure;
            else
                ADD_FAILURE() << failure.description().toStdString();
        }
        return events;
    }

    // The order of these members matters: they are built from top to bottom, and the engine's
    // initializer reads the path of the fake, which must exist by then.
    PrivateRuntimeFolder m_runtime;
    FakeRestic m_fake;
    ResticEngine m_engine{m_fake.path()};
    // The blocking calls of the tests take their token from here, which keeps a hanging run from
    // holding up the suite without end.
    EngineTimeBound m_bound{std::chrono::seconds(120)};
};

// restic's JSON list of `count` copies of one snapshot.
QByteArray snapshotList(int count)
{
    // The copies share one id, so counts taken from such a list depend on its length and not on
    // distinct ids. A count of 2 gives "[{…},{…}]", and 0 gives the valid empty list "[]".
    const QByteArray snapshot = R"({"id":"a","short_id":"a","time":"2024-05-01T10:00:00Z","tree":"t","paths":["/a"]})";
    QByteArrayList items;
    for (int i = 0; i < count; ++i)
        items << snapshot;
    return "[" + items.join(',') + "]";
}

// Keeps the order of the nodes, so comparing the result checks sorting as well as content.
QStringList paths(const QList<ResticNode> &nodes)
{
    QStringList result;
    for (const ResticNode &node : nodes)
        result << node.path;
    return result;
}

// Every operation's command line on every kind of location: the common start (with the no-lock
// switch for the read-only operations), then exactly the operation's own arguments.
TEST_F(ResticEngineOperationsTest, CommandLinesOfEveryOperationOnEveryBackend)
{
    // A kind of location with the name that failure messages show for it.
    struct Backend
    {
        const char *what;
        EngineConnection connection;
    };
    QList<Backend> backends;
    backends.append({"local", localConnection()});
    // The S3 keys are set but appear in no expected argument of their own. As the whole command
    // line is compared, a key passed as an additional argument would fail the test.
    EngineConnection s3;
    s3.backend = RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3, QStringLiteral("https://s3.example.com"),
                                                       QString(), QStringLiteral("bucket"), QStringLiteral("prefix"),
                                                       S3BucketLookupStyle::path, 5));
    s3.secrets.repositoryPassword = QStringLiteral("pw");
    s3.secrets.s3AccessKeyID = QStringLiteral("KEYID");
    s3.secrets.s3SecretAccessKey = QStringLiteral("secret");
    s3.cacheDirectory = QStringLiteral("/cache/S");
    backends.append({"s3", s3});
    // Both ways of logging in get a login password, but only the key login gets a key path. No
    // cache directory is set here, unlike for the two connections above, so the command line is
    // also checked without one where the connection has none.
    for (const SFTPAuthMethod method : {SFTPAuthMethod::sshKey, SFTPAuthMethod::password}) {
        EngineConnection sftp;
        sftp.backend = RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("nas.local"), 2222, QStringLiteral("me"),
                                                                 QStringLiteral("/backups/repo"), method,
                                                                 method == SFTPAuthMethod::sshKey ? std::optional<QString>(QStringLiteral("/keys/id"))
                                                                                                  : std::nullopt,
                                                                 QStringLiteral("/keys/known_hosts")));
        sftp.secrets.repositoryPassword = QStringLiteral("pw");
        sftp.secrets.sftpPassword = QStringLiteral("login-pw");
        backends.append({method == SFTPAuthMethod::sshKey ? "sftp key" : "sftp password", sftp});
    }

    // The values return in the expected arguments: 2 as "--exclude-larger-than 2G", 8 as the
    // progress rate "FPS=8", and "1m" as "--retry-lock 1m", the last only on a second try after a
    // lock.
    BackupOptions everything({QStringLiteral("T1"), QStringLiteral("T2")}, {QStringLiteral("P")}, true, true, true, 2, 8,
                             QStringLiteral("1m"));
    // Checks what counts as not set. Empty tags, an empty exclude pattern, a size limit of 0 and
    // an empty lock wait add no argument. A tag of two spaces is not empty and is passed on
    // unchanged, while the progress rate 3 still reaches the environment.
    BackupOptions nothing({QString(), QStringLiteral("  ")}, {QString()}, false, false, false, 0, 3, QString());
    // The other options keep their defaults, so this case also pins the default progress rate,
    // seen as "FPS=1". A limit of -1 adds no switch, just as 0 does.
    BackupOptions negativeLimit;
    negativeLimit.excludeLargerThanGB = -1;
    // Restores and the extraction write below this folder, and its path is part of the expected
    // arguments. It is shared by all cases and removed at the end of the test.
    const QString target = QDir::temp().filePath(QStringLiteral("halvet-ops-target"));
    // Streams must be read to their end for the run to finish. No error pointer is passed, so a
    // backup that ends with an engine error fails its case, including the one that meets a lock
    // first.
    const auto drainBackup = [&](const EngineConnection &connection, const QStringList &sources, const BackupOptions &options) {
        drain(m_engine.backup(connection, sources, options));
    };
    const auto drainRestore = [&](const EngineConnection &connection, const QStringList &includes, RestoreOverwriteBehavior policy) {
        drain(m_engine.restore(connection, QStringLiteral("snap"), includes, target, policy));
    };

    // `own` holds what follows the common start of the command line. `fps` is the expected
    // progress rate; left empty, it means that the variable must be unset or empty, because the
    // script then logs a bare "FPS=".
    struct Case
    {
        const char *what;
        std::function<void(const EngineConnection &)> call;
        QStringList own;
        bool noLock;
        QString fps = QString();
    };
    const QList<Case> cases = {
        // The first try waits for no lock; the lock it meets is waited for by the second.
        {"backup with every option, waiting for a lock", [&](const EngineConnection &c) {
             // Only the first backup gets status 11 and the lock message. The second finds no
             // status file and succeeds, and its arguments are the ones compared. These outputs
             // are set inside the call because the loop resets the fake just before it.
             m_fake.set(QStringLiteral("status-backup-1"), "11");
             m_fake.set(QStringLiteral("stderr-backup-1"), R"json({"message_type":"exit_error","code":11,"message":"unable to create lock in backend: repository is already locked exclusively by PID 4242 on laptop by alice (UID 1000, GID 1000)"})json");
             drainBackup(c, {QStringLiteral("/src/folder"), QStringLiteral("/src/-file")}, everything); },
         {"backup", "--json", "--retry-lock", "1m", "--exclude-caches", "--one-file-system", "--exclude-larger-than", "2G",
          "--tag", "T1", "--tag", "T2", "--exclude", "P", "--", "/src/folder", "/src/-file"}, false, "8"},
        {"backup with every option, the repository free", [&](const EngineConnection &c) { drainBackup(c, {QStringLiteral("/src/folder"), QStringLiteral("/src/-file")}, everything); },
         {"backup", "--json", "--exclude-caches", "--one-file-system", "--exclude-larger-than", "2G",
          "--tag", "T1", "--tag", "T2", "--exclude", "P", "--", "/src/folder", "/src/-file"}, false, "8"},
        {"backup with nothing set", [&](const EngineConnection &c) { drainBackup(c, {QStringLiteral("/a")}, nothing); },
         {"backup", "--json", "--tag", "  ", "--", "/a"}, false, "3"},
        {"backup with a negative size limit", [&](const EngineConnection &c) { drainBackup(c, {QStringLiteral("/a")}, negativeLimit); },
         {"backup", "--json", "--", "/a"}, false, "1"},
        {"flat listing of the root", [&](const EngineConnection &c) { m_engine.listSnapshotDirectory(c, "snap", std::nullopt, false, m_bound.token()); },
         {"ls", "--json", "--", "snap", "/"}, true},
        {"recursive listing of everything", [&](const EngineConnection &c) { m_engine.listSnapshotDirectory(c, "snap", QStringLiteral(" \n"), true, m_bound.token()); },
         {"ls", "--json", "--recursive", "--", "snap"}, true},
        {"flat listing of a blank path", [&](const EngineConnection &c) { m_engine.listSnapshotDirectory(c, "snap", QStringLiteral("  "), false, m_bound.token()); },
         {"ls", "--json", "--", "snap", "/"}, true},
        {"listing of a relative path", [&](const EngineConnection &c) { m_engine.listSnapshotDirectory(c, "snap", QStringLiteral("home/me"), false, m_bound.token()); },
         {"ls", "--json", "--", "snap", "/home/me"}, true},
        {"listing with trailing slashes", [&](const EngineConnection &c) { m_engine.listSnapshotDirectory(c, "snap", QStringLiteral("/home/me//"), false, m_bound.token()); },
         {"ls", "--json", "--", "snap", "/home/me//"}, true},
        {"recursive listing of the root", [&](const EngineConnection &c) { m_engine.listSnapshotDirectory(c, "snap", QStringLiteral("/"), true, m_bound.token()); },
         {"ls", "--json", "--recursive", "--", "snap", "/"}, true},
        {"search for a word", [&](const EngineConnection &c) { m_engine.findSnapshotNodes(c, "snap", QStringLiteral(" report \n"), m_bound.token()); },
         {"find", "--json", "-i", "-s", "snap", "--", "*report*"}, true},
        {"search with ?", [&](const EngineConnection &c) { m_engine.findSnapshotNodes(c, "snap", QStringLiteral("a?[b]"), m_bound.token()); },
         {"find", "--json", "-i", "-s", "snap", "--", "a?[b]"}, true},
        {"search with brackets", [&](const EngineConnection &c) { m_engine.findSnapshotNodes(c, "snap", QStringLiteral("x[1]"), m_bound.token()); },
         {"find", "--json", "-i", "-s", "snap", "--", "*x\\[1\\]*"}, true},
        {"search for a dash", [&](const EngineConnection &c) { m_engine.findSnapshotNodes(c, "snap", QStringLiteral("-v"), m_bound.token()); },
         {"find", "--json", "-i", "-s", "snap", "--", "*-v*"}, true},
        {"extraction (after the listing that makes sure it is a file)", [&](const EngineConnection &c) {
             // The engine looks the path up before it extracts, so the listing needs an entry of
             // type "file" for it. The log then holds "ls" followed by "dump", and the second is
             // compared. The file name starts with a dash, and "--" stands before the snapshot and
             // path so that neither can be read as a switch.
             m_fake.set(QStringLiteral("stdout-ls"), R"({"name":"-f.txt","type":"file","path":"/home/-f.txt","message_type":"node","struct_type":"node"})");
             m_engine.dumpFile(c, "snap", QStringLiteral("/home/-f.txt"), target + QStringLiteral("/out"), m_bound.token()); },
         {"dump", "--", "snap", "/home/-f.txt"}, true},
        {"restore everything, overwriting", [&](const EngineConnection &c) { drainRestore(c, {}, RestoreOverwriteBehavior::overwriteAlways); },
         {"restore", "--json", "--overwrite", "always", "--target", target, "--", "snap"}, true, "8"},
        {"restore into a new subfolder", [&](const EngineConnection &c) { drainRestore(c, {QStringLiteral("/a")}, RestoreOverwriteBehavior::isolatedSubfolder); },
         {"restore", "--json", "--overwrite", "always", "--target", target, "--include", "/a", "--", "snap"}, true, "8"},
        {"restore, skipping existing files", [&](const EngineConnection &c) { drainRestore(c, {QStringLiteral("/a")}, RestoreOverwriteBehavior::skipExisting); },
         {"restore", "--json", "--overwrite", "never", "--target", target, "--include", "/a", "--", "snap"}, true, "8"},
        {"restore of trimmed and escaped paths when newer", [&](const EngineConnection &c) {
             drainRestore(c, {QStringLiteral(" /a b \n"), QStringLiteral("  "), QStringLiteral("/x*y[1]\\z?")}, RestoreOverwriteBehavior::overwriteIfNewer); },
         {"restore", "--json", "--overwrite", "if-newer", "--target", target, "--include", "/a b", "--include", "/x\\*y\\[1\\]\\\\z\\?", "--", "snap"}, true, "8"},
        {"prune by the standard preset", [&](const EngineConnection &c) { m_engine.forgetAndPrune(c, RetentionPreset::standard7d4w6m, m_bound.token()); },
         {"forget", "--keep-daily", "7", "--keep-weekly", "4", "--keep-monthly", "6", "--group-by", "host,paths", "--prune",
          "--retry-lock", "2m", "--json"}, false},
        {"prune of one plan's snapshots", [&](const EngineConnection &c) {
             // The filter's paths do not appear among the expected arguments. Host and tag alone
             // select the snapshots, and grouping is by host instead of by host and paths as in
             // the prune without a filter.
             m_engine.forgetAndPrune(c, RetentionPreset::compact3d2w1m, ForgetFilter{QStringLiteral("my-pc"), {QStringLiteral("/home/a/"), QStringLiteral("/srv/b")}, QStringLiteral("halvet-plan:a")}, m_bound.token()); },
         {"forget", "--keep-daily", "3", "--keep-weekly", "2", "--keep-monthly", "1", "--host", "my-pc", "--tag", "halvet-plan:a",
          "--group-by", "host", "--dry-run", "--json"}, true},
    };

    // Runs each case on each connection. The reset between cases keeps one case's statuses, such
    // as the lock set for the first backup, from reaching the next.
    for (const Backend &backend : backends) {
        for (const Case &testCase : cases) {
            SCOPED_TRACE(std::string(backend.what) + ": " + testCase.what);
            m_fake.reset();
            testCase.call(backend.connection);
            QList<QStringList> calls = m_fake.calls();
            // The lines below take the first or second call by position, so an empty log has to
            // stop the test here.
            ASSERT_FALSE(calls.isEmpty());
            // The retention prune first counts the snapshots; the forget is the call that follows. A
            // plan's prune starts with its dry run (the fake prints nothing, so nothing follows).
            QStringList arguments = calls.size() > 1 ? calls.at(1) : calls.at(0);
            // Guards the fixed positions used below: "-r", the repository, "--password-file" and
            // its path, with the logged progress rate at the end.
            ASSERT_GE(arguments.size(), 5);
            // takeLast() also removes the rate, which is not an argument, so what remains can be
            // compared as a whole with the expected command line.
            EXPECT_EQ(arguments.takeLast(), QStringLiteral("FPS=") + testCase.fps);
            // The password file has a new path on each run, so the expected list copies it from
            // the call itself, and the check below only looks at its name. The order after it is
            // fixed: "--no-lock", the cache directory, the connection's options, then the
            // operation's own arguments.
            QStringList expected{QStringLiteral("-r"), backend.connection.backend.resticURI(), QStringLiteral("--password-file"),
                                 arguments.value(3)};
            EXPECT_TRUE(arguments.value(3).contains(QStringLiteral("halvet-pw-")));
            if (testCase.noLock)
                expected << QStringLiteral("--no-lock");
            if (backend.connection.cacheDirectory)
                expected << QStringLiteral("--cache-dir") << *backend.connection.cacheDirectory;
            // ssh writes its messages into the run's private folder, beside the password file.
            const std::optional<QString> sshLog = backend.connection.backend.sftpConfig()
                ? std::optional<QString>(QFileInfo(arguments.value(3)).absolutePath() + QStringLiteral("/ssh.log"))
                : std::nullopt;
            // The options come from the same method of the connection that production code offers,
            // so this checks their place in the command line and the path of ssh's log, not the
            // wording of each option.
            expected << backend.connection.backend.resticOptionArguments(sshLog) << testCase.own;
            EXPECT_EQ(arguments, expected);
        }
    }
    // The folder has a fixed name in the system's temporary folder, so nothing removes it by
    // itself.
    QDir(target).removeRecursively();
}

// A backslash goes before each of the five characters * ? [ ] and backslash, so the five-character
// input of the second check comes back as ten. Spaces at the ends stay, because trimming is done
// by the restore before it escapes, and characters outside ASCII are untouched.
TEST_F(ResticEngineOperationsTest, GlobEscaping)
{
    EXPECT_EQ(ResticEngine::escapeResticGlob(QStringLiteral("plain name.txt")), QStringLiteral("plain name.txt"));
    EXPECT_EQ(ResticEngine::escapeResticGlob(QStringLiteral("\\*?[]")), QStringLiteral("\\\\\\*\\?\\[\\]"));
    EXPECT_EQ(ResticEngine::escapeResticGlob(QStringLiteral(" a*b ")), QStringLiteral(" a\\*b "));
    EXPECT_EQ(ResticEngine::escapeResticGlob(QStringLiteral("日本[語]")), QStringLiteral("日本\\[語\\]"));
}

// One fake serves the whole test. The three lines set on its standard output stay in place until
// the reset, so the first four runs each start with the same three events and differ only in
// status and error output.
TEST_F(ResticEngineOperationsTest, BackupStreamEventsAndEndings)
{
    const EngineConnection connection = localConnection();
    m_fake.set(QStringLiteral("stdout-backup"),
               R"({"message_type":"status","percent_done":0.5,"total_files":2,"files_done":1,"total_bytes":10,"bytes_done":5})" "\n"
               R"({"message_type":"something_new","x":1})" "\n"
               R"({"message_type":"summary","files_new":2,"files_changed":0,"files_unmodified":0,"dirs_new":1,"dirs_changed":0,"dirs_unmodified":0,"data_blobs":2,"tree_blobs":1,"data_added":10,"total_files_processed":2,"total_bytes_processed":10,"total_duration":0.1,"snapshot_id":"abc"})" "\n");

    // Exit status 0: one event per line in the printed order, then the normal end.
    std::optional<ResticEngineError> error;
    // Of the three lines, the middle one has a type the engine does not know. It must arrive as an
    // event carrying that type and must not end the stream, so that new message types do not break
    // a backup.
    QList<BackupProgressEvent> events = drain(m_engine.backup(connection, {QStringLiteral("/a")}, {}), &error);
    EXPECT_FALSE(error);
    ASSERT_EQ(events.size(), 3);
    EXPECT_TRUE(events.at(0).is<BackupProgressEvent::Status>());
    ASSERT_TRUE(events.at(1).is<BackupProgressEvent::Unknown>());
    EXPECT_EQ(events.at(1).as<BackupProgressEvent::Unknown>()->messageType, QStringLiteral("something_new"));
    ASSERT_TRUE(events.at(2).is<BackupProgressEvent::Summary>());
    EXPECT_EQ(events.at(2).as<BackupProgressEvent::Summary>()->event.snapshotID, QStringLiteral("abc"));

    // Exit status 3: restic's error records become error events, then the warning; the password
    // in the error output is masked.
    m_fake.set(QStringLiteral("status-backup"), "3");
    // Two forms of trouble are mixed here: a JSON record for an unreadable file and a plain line
    // for a missing source. Each becomes an error event, giving 3 + 2 + 1 = 6 events with the
    // closing warning. restic's own exit message adds no event.
    m_fake.set(QStringLiteral("stderr-backup"),
               R"({"message_type":"error","error":{"message":"open /a/x: permission denied"},"during":"archival","item":"/a/x"})" "\n"
               "/a/missing does not exist, skipping\n"
               R"({"message_type":"exit_error","code":3,"message":"Warning: at least one source file could not be read the-password"})" "\n");
    events = drain(m_engine.backup(connection, {QStringLiteral("/a")}, {}), &error);
    EXPECT_FALSE(error);
    ASSERT_EQ(events.size(), 6);
    ASSERT_TRUE(events.at(3).is<BackupProgressEvent::Error>());
    EXPECT_EQ(events.at(3).as<BackupProgressEvent::Error>()->event.item, QStringLiteral("/a/x"));
    ASSERT_TRUE(events.at(4).is<BackupProgressEvent::Error>());
    EXPECT_EQ(events.at(4).as<BackupProgressEvent::Error>()->event.item, QStringLiteral("/a/missing"));
    // The warning counts the unreadable items and names them, not restic's records, and names the
    // missing source as one that does not exist.
    EXPECT_EQ(events.at(5), BackupProgressEvent::completedWithWarnings(
                                QStringLiteral("Snapshot created with skipped unreadable files: 1 item (/a/x). These "
                                               "sources do not exist and were not backed up: /a/missing"),
                                1, {QStringLiteral("/a/x")}, {QStringLiteral("/a/missing")}));

    // With no record to count, status 3 must still end in a warning, now in general words: the
    // three events of the output and the warning make four.
    m_fake.set(QStringLiteral("stderr-backup"), "");
    events = drain(m_engine.backup(connection, {QStringLiteral("/a")}, {}), &error);
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events.at(3), BackupProgressEvent::completedWithWarnings(
                                QStringLiteral("Snapshot created, but some unreadable source files were skipped (exit code 3).")));

    // Another status is restic's failure, after the events printed before it.
    m_fake.set(QStringLiteral("status-backup"), "11");
    m_fake.set(QStringLiteral("stderr-backup"),
               R"({"message_type":"exit_error","code":11,"message":"unable to create lock in backend: repository is already locked by PID 1 on vm"})" "\n");
    // The options are left at their defaults and the fake answers status 11 to each backup, so the
    // lock is the final result. The three printed events are still delivered before it.
    events = drain(m_engine.backup(connection, {QStringLiteral("/a")}, {}), &error);
    EXPECT_EQ(events.size(), 3);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResticEngineError::Kind::repositoryLocked);

    // A line that is not restic's JSON ends the stream with the decoding error.
    m_fake.reset();
    // The exit status is 0 again after the reset, so the failure comes from the unreadable second
    // line alone. The event of the first line is still delivered.
    m_fake.set(QStringLiteral("stdout-backup"), R"({"message_type":"status","percent_done":0.5})" "\nnot json\n");
    // Clears the lock error of the previous run, which drain() would otherwise leave in place and
    // so hide a run that ended without an error.
    error.reset();
    events = drain(m_engine.backup(connection, {QStringLiteral("/a")}, {}), &error);
    EXPECT_EQ(events.size(), 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResticEngineError::Kind::decodingFailed);

    // No executable: the stream ends at once, without events.
    {
        // Covers only the run inside this block. The temporary engine lives until the end of the
        // full expression, so it still exists while drain() reads its stream.
        NoResticOnPath noRestic;
        error.reset();
        events = drain(ResticEngine(QStringLiteral("/nonexistent/restic"), {}, QStringLiteral("/nonexistent"))
                           .backup(connection, {QStringLiteral("/a")}, {}),
                       &error);
    }
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResticEngineError::Kind::binaryNotFound);
}

// restic's lines that the engine passes on as text (a kind it does not know) or quotes in a
// decoding error are redacted with the connection's own secrets, not only by pattern.
TEST_F(ResticEngineOperationsTest, StreamLinesPassedOnAsTextHideTheConnectionsSecrets)
{
    const EngineConnection connection = localConnection();
    // The password stands in for the message type and also appears in the note, so both the type
    // and the raw text of the event have to be masked.
    const QByteArray unknownLine = R"({"message_type":"the-password","note":"key the-password"})" "\n";
    // The password straddles the 300th byte, where the excerpt of a failing line ends.
    const QByteArray brokenLine = R"({"message_type":"status","percent_done":"x","current_files":[")" + QByteArray(300 - 66, 'x') +
                                  R"(the-password"]})" "\n";
    // Pins the arithmetic of the line above. The password starts at byte 296 and is 12 bytes long,
    // so the first 300 bytes end in "the-". Masking after the cut would no longer recognise that
    // piece, so the line has to be masked before it is shortened. If the text before the password
    // changes, the number of filler bytes must change with it.
    ASSERT_EQ(brokenLine.indexOf("the-password"), 300 - 4);
    // The second check catches the half of the password that a cut made before masking would leave
    // at the end. The third makes sure the text was masked and not merely dropped or cut before
    // the password.
    const auto checkHidden = [](const QString &text) {
        EXPECT_FALSE(text.contains(QStringLiteral("the-password"))) << text.toStdString();
        EXPECT_FALSE(text.endsWith(QStringLiteral("the-"))) << text.toStdString();
        EXPECT_TRUE(text.contains(SecretRedactor::mask())) << text.toStdString();
    };

    // The first line gives an event and the second ends the stream, because its "percent_done" is
    // a string where a number belongs. One run thus covers both ways in which restic's text is
    // passed on.
    m_fake.set(QStringLiteral("stdout-backup"), unknownLine + brokenLine);
    std::optional<ResticEngineError> error;
    const QList<BackupProgressEvent> backupEvents = drain(m_engine.backup(connection, {QStringLiteral("/a")}, {}), &error);
    ASSERT_EQ(backupEvents.size(), 1);
    const auto *backupUnknown = backupEvents.first().as<BackupProgressEvent::Unknown>();
    ASSERT_TRUE(backupUnknown);
    checkHidden(backupUnknown->messageType);
    checkHidden(backupUnknown->rawJSON);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResticEngineError::Kind::decodingFailed);
    checkHidden(error->detail());

    // Restore has event types of its own, so the same two lines are sent through its stream as
    // well.
    m_fake.set(QStringLiteral("stdout-restore"), unknownLine + brokenLine);
    error.reset();
    QTemporaryDir target;
    const QList<RestoreProgressEvent> restoreEvents =
        drain(m_engine.restore(connection, "snap", {}, target.path(), RestoreOverwriteBehavior::overwriteAlways), &error);
    ASSERT_EQ(restoreEvents.size(), 1);
    const auto *restoreUnknown = restoreEvents.first().as<RestoreProgressEvent::Unknown>();
    ASSERT_TRUE(restoreUnknown);
    checkHidden(restoreUnknown->rawJSON);
    ASSERT_TRUE(error);
    checkHidden(error->detail());
}

// restic skips a source that does not exist with a line of plain text and exit status 0: the run
// names it in an error event and ends with a warning instead of a plain success.
TEST_F(ResticEngineOperationsTest, MissingSourcesEndTheBackupWithAWarningNamingThem)
{
    const QByteArray summary =
        R"({"message_type":"summary","files_new":1,"files_changed":0,"files_unmodified":0,"dirs_new":1,"dirs_changed":0,"dirs_unmodified":0,"data_blobs":1,"tree_blobs":1,"data_added":1,"total_files_processed":1,"total_bytes_processed":1,"total_duration":0.1,"snapshot_id":"abc"})" "\n";
    m_fake.set(QStringLiteral("stdout-backup"), summary);
    // No status is set, so restic reports success and these plain lines are the only sign of the
    // missing sources. The second path contains the password, which must be masked in the error
    // event, in the warning's text and in its list of missing sources.
    m_fake.set(QStringLiteral("stderr-backup"), "/home/me/gone does not exist, skipping\n"
                                                "/srv/the-password does not exist, skipping\n");
    std::optional<ResticEngineError> error;
    QList<BackupProgressEvent> events = drain(m_engine.backup(localConnection(), {QStringLiteral("/a")}, {}), &error);
    EXPECT_FALSE(error);
    // The summary, one error event for each of the two missing sources, and the warning at the
    // end.
    ASSERT_EQ(events.size(), 4);
    EXPECT_TRUE(events.at(0).is<BackupProgressEvent::Summary>());
    // Built in full and compared as a whole: the item is the path alone, the phase is "scan", and
    // the message is restic's line without its line break.
    ResticStreamErrorEvent gone;
    gone.item = QStringLiteral("/home/me/gone");
    gone.during = QStringLiteral("scan");
    gone.error = ResticStreamErrorEvent::ErrorDetail{QStringLiteral("/home/me/gone does not exist, skipping")};
    EXPECT_EQ(events.at(1), BackupProgressEvent::error(gone));
    ASSERT_TRUE(events.at(2).is<BackupProgressEvent::Error>());
    EXPECT_EQ(events.at(2).as<BackupProgressEvent::Error>()->event.item, QStringLiteral("/srv/") + SecretRedactor::mask());
    EXPECT_EQ(events.at(3), BackupProgressEvent::completedWithWarnings(
                                QStringLiteral("Snapshot created, but these sources do not exist and were not backed up: "
                                               "/home/me/gone, /srv/") + SecretRedactor::mask(),
                                0, {}, {QStringLiteral("/home/me/gone"), QStringLiteral("/srv/") + SecretRedactor::mask()}));

    // Other text on the error output of a successful backup is no warning.
    m_fake.set(QStringLiteral("stderr-backup"), "using parent snapshot 1234\n");
    events = drain(m_engine.backup(localConnection(), {QStringLiteral("/a")}, {}), &error);
    EXPECT_FALSE(error);
    // The summary is the only event, so text that is not about a missing source adds neither an
    // error event nor a warning.
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.at(0).is<BackupProgressEvent::Summary>());
}

// Every restore names its conflict policy: no shorter call picks one silently.
template <typename Engine>
concept RestoresWithoutAPolicy = requires(Engine &engine, const EngineConnection &connection, const QString &text,
                                          const QStringList &paths) { engine.restore(connection, text, paths, text); };
// Checked when the test is compiled. Giving the policy a default value, or adding an overload
// without it, would make the four-argument call valid and stop the build here. The interface and
// the engine are checked separately, because default arguments belong to each declaration.
static_assert(!RestoresWithoutAPolicy<BackupEngine>);
static_assert(!RestoresWithoutAPolicy<ResticEngine>);

TEST_F(ResticEngineOperationsTest, ListingDropsTheFolderItselfAndSortsFoldersFirst)
{
    // Prints one entry as a line of restic's listing, with the name taken from the path's last
    // part. The path goes into the JSON as it is, so it must not contain quotes or backslashes.
    const auto node = [](const char *path, const char *type) {
        const QString p = QString::fromUtf8(path);
        return QByteArray(R"({"name":")") + ResticNode::lastPathComponent(p).toUtf8() + R"(","type":")" + type
               + R"(","path":")" + path + R"(","message_type":"node","struct_type":"node"})" "\n";
    };
    // The entries are deliberately out of order, after a snapshot line that must not become a node
    // and the listed folder itself. The same output serves the three listings that follow.
    m_fake.set(QStringLiteral("stdout-ls"),
               R"({"time":"2024-05-01T10:00:00Z","tree":"t","paths":["/home"],"id":"snap","short_id":"s","message_type":"snapshot","struct_type":"snapshot"})" "\n"
               + node("/home", "dir") + node("/home/file10.txt", "file") + node("/home/Zeta", "dir") + node("/home/file2.txt", "file")
               + node("/home/alpha", "dir") + node("/home/B.txt", "file") + node("/home/link", "symlink") + node("/home/b.txt", "file")
               + node("/home/folder10", "dir") + node("/home/Folder9", "dir"));
    const EngineConnection connection = localConnection();
    // Folders come first, then everything else, with the link among the files. Within each part
    // letter case does not decide between different names and digits compare as numbers: "Folder9"
    // goes before "folder10", and "file2.txt" before "file10.txt".
    const QStringList expected{"/home/alpha", "/home/Folder9", "/home/folder10", "/home/Zeta", "/home/B.txt", "/home/b.txt",
                               "/home/file2.txt", "/home/file10.txt", "/home/link"};
    // The spellings "/home///" and "home" must both be recognised as the entry "/home", or the
    // folder would show up among its own contents.
    EXPECT_EQ(paths(m_engine.listSnapshotDirectory(connection, "snap", QStringLiteral("/home///"), false, m_bound.token())), expected);
    EXPECT_EQ(paths(m_engine.listSnapshotDirectory(connection, "snap", QStringLiteral("home"), false, m_bound.token())), expected);
    // Recursive: the folder's own entry stays (and sorts with the folders).
    EXPECT_EQ(paths(m_engine.listSnapshotDirectory(connection, "snap", QStringLiteral("/home"), true, m_bound.token())),
              QStringList({"/home/alpha", "/home/Folder9", "/home/folder10", "/home", "/home/Zeta", "/home/B.txt", "/home/b.txt",
                           "/home/file2.txt", "/home/file10.txt", "/home/link"}));

    // The root's own entry "/" is dropped from a flat listing of the root.
    m_fake.set(QStringLiteral("stdout-ls"), node("/", "dir") + node("/home", "dir"));
    EXPECT_EQ(paths(m_engine.listSnapshotDirectory(connection, "snap", std::nullopt, false, m_bound.token())),
              QStringList({"/home"}));
    // A recursive listing keeps the root's entry, as it keeps that of any other folder.
    EXPECT_EQ(paths(m_engine.listSnapshotDirectory(connection, "snap", std::nullopt, true, m_bound.token())),
              QStringList({"/", "/home"}));

    // A file system's inode numbers fill all 64 bits: the folder is listed, each number exact.
    m_fake.set(QStringLiteral("stdout-ls"),
               node("/home", "dir")
                   + R"({"name":"a","type":"file","path":"/home/a","inode":18446744073709551615,"message_type":"node"})" "\n"
                   + R"({"name":"b","type":"file","path":"/home/b","inode":18446744073709550593,"message_type":"node"})" "\n");
    // The two numbers are 2^64 - 1 and 2^64 - 1023. Doubles of that size are 2048 apart, so a
    // reader that went through a double would turn both into 2^64. Comparing the exact values
    // shows that the digits are read as a 64-bit integer.
    const QList<ResticNode> large = m_engine.listSnapshotDirectory(connection, "snap", QStringLiteral("/home"), false, m_bound.token());
    ASSERT_EQ(large.size(), 2);
    EXPECT_EQ(large.at(0).inode, quint64(18446744073709551615ULL));
    EXPECT_EQ(large.at(1).inode, quint64(18446744073709550593ULL));

    // A line that does not decode fails the listing.
    m_fake.set(QStringLiteral("stdout-ls"), node("/home", "dir") + R"({"message_type":"node","name":"x"})" "\n");
    // The second line has no path or type. The valid entry before it is not returned as a partial
    // result; the whole call fails.
    const auto error = engineErrorOf([&] { m_engine.listSnapshotDirectory(connection, "snap", std::nullopt, false, m_bound.token()); });
    EXPECT_EQ(error.kind(), ResticEngineError::Kind::decodingFailed);
}

TEST_F(ResticEngineOperationsTest, BlankSearchRunsNothingAndResultsKeepResticsOrder)
{
    {
        // This engine has no executable to start, so a search that tried to run restic would fail.
        // An empty result without an error shows that the blank text is recognised before that
        // point.
        NoResticOnPath noRestic;
        EXPECT_TRUE(ResticEngine(QStringLiteral("/nonexistent/restic"), {}, QStringLiteral("/nonexistent"))
                        .findSnapshotNodes(localConnection(), "snap", QStringLiteral(" \n\t"))
                        .isEmpty());
    }

    // restic groups matches by snapshot. The groups are joined into one list in the printed order,
    // so "/z/file.txt" stays ahead of "/a/dir", unlike in a directory listing, which is sorted.
    m_fake.set(QStringLiteral("stdout-find"),
               R"([{"matches":[{"path":"/z/file.txt","type":"file"},{"path":"/a/dir","type":"dir"}],"hits":2,"snapshot":"s1"},)"
               R"({"matches":[{"path":"/b/x","type":"file"}],"hits":1,"snapshot":"s2"}])");
    EXPECT_EQ(paths(m_engine.findSnapshotNodes(localConnection(), "snap", QStringLiteral("x"), m_bound.token())),
              QStringList({"/z/file.txt", "/a/dir", "/b/x"}));
    EXPECT_TRUE(m_fake.calls().size() == 1);
}

TEST_F(ResticEngineOperationsTest, RestoreEndings)
{
    QTemporaryDir folder;
    // None of the three folder levels exists yet, so the checks below can tell whether the engine
    // created some and whether it removed them again.
    const QString target = folder.filePath(QStringLiteral("new/deeper/target"));
    std::optional<ResticEngineError> error;
    // An empty list of paths means the whole snapshot, but a list holding only blanks is refused
    // with status 2. Dropping the blanks and going on would turn a request for a few paths into a
    // restore of everything.
    auto events = drain(m_engine.restore(localConnection(), "snap", {QStringLiteral(" "), QStringLiteral("\n")}, target,
                                         RestoreOverwriteBehavior::overwriteAlways),
                        &error);
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ResticEngineError::commandFailed(2, QStringLiteral("Restore aborted: includePaths contained only empty strings.")));
    // Refused before anything was made.
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(m_fake.calls().isEmpty());

    // restic's per-file errors, on its error output as restic writes them, arrive before the
    // failure, which names the items (each once) with the password masked.
    m_fake.set(QStringLiteral("stdout-restore"),
               R"({"message_type":"status","percent_done":0.1,"total_files":3})" "\n"
               R"({"message_type":"summary","total_files":3,"files_restored":3,"total_bytes":3,"bytes_restored":3})" "\n");
    // Five records name four items, as "/a" fails twice. Each record becomes an event, while "some
    // text" and the exit message do not.
    m_fake.set(QStringLiteral("stderr-restore"),
               R"({"message_type":"error","error":{"message":"open /t/a: permission denied"},"during":"restore","item":"/a"})" "\n"
               R"({"message_type":"error","error":{"message":"chmod /t/a: no such file"},"during":"restore","item":"/a"})" "\n"
               R"({"message_type":"error","error":{"message":"cannot write"},"during":"restore","item":"/b/the-password"})" "\n"
               R"({"message_type":"error","error":{"message":"cannot write"},"during":"restore","item":"/c"})" "\n"
               R"({"message_type":"error","error":{"message":"cannot write"},"during":"restore","item":"/d"})" "\n"
               "some text\n"
               R"({"message_type":"exit_error","code":1,"message":"Fatal: There were 5 errors\n"})" "\n");
    m_fake.set(QStringLiteral("status-restore"), "1");
    error.reset();
    events = drain(m_engine.restore(localConnection(), "snap", {}, target, RestoreOverwriteBehavior::overwriteAlways), &error);
    // Two events from the output come first, then the five errors: "/a" at 2 and 3, "/b" at 4,
    // "/c" at 5 and "/d" at 6.
    ASSERT_EQ(events.size(), 7);
    EXPECT_TRUE(events.at(0).is<RestoreProgressEvent::Status>());
    EXPECT_TRUE(events.at(1).is<RestoreProgressEvent::Summary>());
    ASSERT_TRUE(events.at(4).is<RestoreProgressEvent::Error>());
    EXPECT_EQ(events.at(4).as<RestoreProgressEvent::Error>()->event.item, QStringLiteral("/b/") + SecretRedactor::mask());
    EXPECT_TRUE(events.at(6).is<RestoreProgressEvent::Error>());
    ASSERT_TRUE(error);
    // The closing line break of restic's message is trimmed before the sentence goes on. Three of
    // the four distinct items are named and the last is only counted, as "and 1 more".
    EXPECT_EQ(*error, ResticEngineError::commandFailed(
                          1, QStringLiteral("Fatal: There were 5 errors. Could not restore 4 items (/a, /b/")
                                 + SecretRedactor::mask() + QStringLiteral(", /c and 1 more).")));

    // Without error records restic's own failure stands.
    m_fake.set(QStringLiteral("stderr-restore"), R"({"message_type":"exit_error","code":1,"message":"Fatal: no matching ID found"})" "\n");
    error.reset();
    events = drain(m_engine.restore(localConnection(), "snap", {}, target, RestoreOverwriteBehavior::overwriteAlways), &error);
    // The output and status 1 are still set from the run before. Only the error output was
    // replaced, so the two printed events come again and the failure has no items to name.
    EXPECT_EQ(events.size(), 2);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ResticEngineError::commandFailed(1, QStringLiteral("Fatal: no matching ID found")));
    // restic wrote nothing: the folders made for it are gone.
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // A file where the target folder should be: the file system's error.
    QFile blocker(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Making the stream is outside the check below, so the file system's error has to come from
    // reading the stream and not from the call itself. drain() is not used because it catches
    // engine errors only.
    auto stream = m_engine.restore(localConnection(), "snap", {}, folder.filePath(QStringLiteral("file/target")),
                                   RestoreOverwriteBehavior::overwriteAlways);
    EXPECT_THROW(while (stream.next()) {}, std::filesystem::filesystem_error);
}

// A restore through links whose first run fails as a whole (not on some items) stops there, and
// its failure, in words of its own, names what it did not attempt: the linked folder's run and
// the file restored where a link leads.
TEST_F(ResticEngineOperationsTest, ARestoreThroughLinksNamesWhatItDidNotAttempt)
{
    QTemporaryDir folder;
    // The temporary folder may itself be reached through a link on some systems. Resolving it
    // first leaves the two links made below as the only ones on the way to the restored files.
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/src")) && QDir().mkpath(root + QStringLiteral("/elsewhere")));
    QFile real(root + QStringLiteral("/dot-real.txt"));
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.close();
    // The snapshot's "/src/L" and "/src/dot.txt" fall on these links inside the target. One leads
    // to a folder and the other to a file, which gives the two kinds of follow-up work that the
    // failure has to name.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/elsewhere"), root + QStringLiteral("/src/L")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/dot-real.txt"), root + QStringLiteral("/src/dot.txt")));
    // The engine learns from the snapshot list and the listing what the snapshot holds, so both
    // must describe the same "/src" tree that was laid out on disk.
    m_fake.set(QStringLiteral("stdout-snapshots"),
               R"([{"time":"2024-01-01T00:00:00Z","tree":"t","paths":["/src"],"hostname":"h","username":"u","id":"snap","short_id":"snap"}])");
    m_fake.set(QStringLiteral("stdout-ls"),
               R"({"time":"2024-01-01T00:00:00Z","tree":"t","paths":["/src"],"id":"snap","message_type":"snapshot","struct_type":"snapshot"})" "\n"
               R"({"name":"L","type":"dir","path":"/src/L","message_type":"node","struct_type":"node"})" "\n"
               R"({"name":"dot.txt","type":"file","path":"/src/dot.txt","message_type":"node","struct_type":"node"})" "\n");
    // Only the first restore fails. A second one would succeed, so an engine that carried on after
    // the failure would show up in the count of calls at the end.
    m_fake.set(QStringLiteral("stderr-restore-1"), R"({"message_type":"exit_error","code":1,"message":"Fatal: the repository went away"})" "\n");
    m_fake.set(QStringLiteral("status-restore-1"), "1");

    auto stream = m_engine.restore(localConnection(), "snap", {}, root, RestoreOverwriteBehavior::overwriteAlways);
    // Stays empty if the stream ends normally or without the expected exception type, and the
    // comparison below then fails.
    std::optional<QString> failure;
    try {
        while (stream.next()) {
        }
    } catch (const RestoreIncompleteError &error) {
        failure = error.description();
    }
    EXPECT_EQ(failure, QStringLiteral("The restore stopped (restic exited with status 1: Fatal: the repository went away): "
                                      "not attempted 2 items (/src/L, /src/dot.txt)."));
    // The log also holds the calls that looked up the snapshot and its contents, so only those
    // with "restore" among their arguments are counted.
    const QList<QStringList> calls = m_fake.calls();
    EXPECT_EQ(std::count_if(calls.cbegin(), calls.cend(), [](const QStringList &call) { return call.contains(QStringLiteral("restore")); }),
              1);
}

TEST_F(ResticEngineOperationsTest, ForgetSummaryCounts)
{
    // The counts of the groups are added up: 3 + 4 = 7 kept and 1 + 2 = 3 removed.
    const QString twoGroups = QString::fromUtf8("[{\"host\":\"a\",\"keep\":" + snapshotList(3) + ",\"remove\":" + snapshotList(1) +
                                                "},{\"host\":\"b\",\"keep\":" + snapshotList(4) + ",\"remove\":" + snapshotList(2) + "}]");
    EXPECT_EQ(ResticEngine::parseForgetJSONSummary(twoGroups), (ResticEngine::ForgetCounts{7, 3}));
    // A list that is null, or missing as in the next check, counts as empty and does not make the
    // summary unreadable.
    EXPECT_EQ(ResticEngine::parseForgetJSONSummary(QString::fromUtf8("[{\"keep\":" + snapshotList(2) + ",\"remove\":null}]")),
              (ResticEngine::ForgetCounts{2, 0}));
    EXPECT_EQ(ResticEngine::parseForgetJSONSummary(QString::fromUtf8("[{\"keep\":" + snapshotList(2) + "}]")), (ResticEngine::ForgetCounts{2, 0}));
    // Text around the summary, and a malformed earlier line, are passed over.
    EXPECT_EQ(ResticEngine::parseForgetJSONSummary(QStringLiteral("loading indexes...\r\n[not json\n  ") + twoGroups +
                                                   QStringLiteral("  \nto repack: 3 blobs\n[1] done\n")),
              (ResticEngine::ForgetCounts{7, 3}));
    // A snapshot that does not read spoils its line.
    EXPECT_EQ(ResticEngine::parseForgetJSONSummary(QStringLiteral(R"([{"keep":[{"id":"a","time":"yesterday"}]}])")), std::nullopt);
    // No summary is a different answer from a summary with zero counts. It tells the prune to take
    // its counts from snapshot listings instead.
    EXPECT_EQ(ResticEngine::parseForgetJSONSummary(QStringLiteral("nothing to do\n")), std::nullopt);
    EXPECT_EQ(ResticEngine::parseForgetJSONSummary(QString()), std::nullopt);
}

TEST_F(ResticEngineOperationsTest, ForgetCountsFromTheSummaryOrFromListings)
{
    const EngineConnection connection = localConnection();
    // Calls the form without a filter, which acts on the whole repository and can count by listing
    // snapshots before and after the forget.
    const auto prune = [&](RetentionPreset preset) { return m_engine.forgetAndPrune(connection, preset, m_bound.token()); };

    // Keep everything: only the listing runs.
    m_fake.set(QStringLiteral("stdout-snapshots"), snapshotList(5));
    ForgetPruneResult result = prune(RetentionPreset::keepAll);
    EXPECT_EQ(result.keptSnapshotsCount, 5);
    EXPECT_EQ(result.removedSnapshotsCount, 0);
    EXPECT_EQ(result.outputSummary, QStringLiteral("Keep all snapshots (no-op)"));
    EXPECT_EQ(result.preset, RetentionPreset::keepAll);
    EXPECT_EQ(m_fake.calls().size(), 1);
    // Keep-all has nothing but the listing to report, so its failure becomes the error of the
    // call. The listings around a real forget may fail without that, as the table further down
    // shows.
    m_fake.set(QStringLiteral("status-snapshots"), "12");
    EXPECT_EQ(engineErrorOf([&] { prune(RetentionPreset::keepAll); }), ResticEngineError::wrongPassword());

    // The summary line gives the counts; the prune report after it stays in the summary text, with
    // the password masked.
    m_fake.reset();
    // Nine are listed both before and after the forget, because the name has no number. Counting
    // from the listings would give 9 kept and 0 removed, so the expected 6 and 3 can only come
    // from the summary line.
    m_fake.set(QStringLiteral("stdout-snapshots"), snapshotList(9));
    m_fake.set(QStringLiteral("stdout-forget"), "[{\"keep\":" + snapshotList(6) + ",\"remove\":" + snapshotList(3) +
                                                    "}]\nloading indexes...\nthe-password\nremoved 3 snapshots\ndone\n\n");
    result = prune(RetentionPreset::standard7d4w6m);
    EXPECT_EQ(result.keptSnapshotsCount, 6);
    EXPECT_EQ(result.removedSnapshotsCount, 3);
    EXPECT_TRUE(result.outputSummary.startsWith(QStringLiteral("[{\"keep\"")));
    EXPECT_TRUE(result.outputSummary.endsWith(QStringLiteral("removed 3 snapshots\ndone")));
    EXPECT_FALSE(result.outputSummary.contains(QStringLiteral("the-password")));
    // Allows five seconds for the run, and compares in UTC so that the local time zone plays no
    // part.
    EXPECT_LE(qAbs(result.completedAt.secsTo(QDateTime::currentDateTimeUtc())), 5);

    // Covers counting without a summary line. Kept is the second listing, or the first when the
    // second fails, or 0 when both do. Removed is the difference, never below 0: 10 then 7 gives 7
    // and 3, while 4 then 5 gives 5 kept and 0 removed, not -1.
    struct Case
    {
        const char *what;
        std::optional<int> before; // snapshots listed first (nullopt: the listing fails)
        std::optional<int> after;  // listed after the forget
        qint64 kept;
        qint64 removed;
    } cases[] = {
        {"both listings", 10, 7, 7, 3},
        {"the second listing fails", 10, std::nullopt, 10, 0},
        {"both listings fail", std::nullopt, std::nullopt, 0, 0},
        {"a backup finished in between", 4, 5, 5, 0},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        m_fake.reset();
        m_fake.set(QStringLiteral("stdout-forget"), "nothing to remove\n");
        // The numbered names give the listing before the forget and the one after it different
        // answers. A count sets that call's output, and no count makes just that call fail with
        // status 1.
        for (const auto &[number, count] : {std::pair{1, testCase.before}, std::pair{2, testCase.after}}) {
            if (count)
                m_fake.set(QStringLiteral("stdout-snapshots-%1").arg(number), snapshotList(*count));
            else
                m_fake.set(QStringLiteral("status-snapshots-%1").arg(number), "1");
        }
        result = prune(RetentionPreset::compact3d2w1m);
        EXPECT_EQ(result.keptSnapshotsCount, testCase.kept);
        EXPECT_EQ(result.removedSnapshotsCount, testCase.removed);
        EXPECT_EQ(result.outputSummary, QStringLiteral("nothing to remove"));
    }

    // The forget's own failure is the call's error.
    m_fake.reset();
    m_fake.set(QStringLiteral("status-forget"), "11");
    m_fake.set(QStringLiteral("stderr-forget"), R"({"message_type":"exit_error","code":11,"message":"unable to create lock in backend: repository is already locked"})" "\n");
    // Unlike a failed listing, a failed forget is not covered up by counts. Its lock status
    // reaches the caller as the matching kind of error.
    EXPECT_EQ(engineErrorOf([&] { prune(RetentionPreset::standard7d4w6m); }).kind(), ResticEngineError::Kind::repositoryLocked);
}

TEST_F(ResticEngineOperationsTest, ForgetFilterHoldsOnlyTheSameHostAndSetOfPaths)
{
    // The paths are compared as a set: order, repeats and a slash at the end do not matter, so
    // "/srv/b/" equals "/srv/b". One path too few or too many fails, as do an empty list and a
    // host name that differs only in letter case.
    const ForgetFilter filter{QStringLiteral("my-pc"), {QStringLiteral("/srv/b/"), QStringLiteral("/home/a")}};
    struct Case
    {
        const char *host;
        QStringList paths;
        bool held;
    } cases[] = {
        {"my-pc", {"/home/a", "/srv/b"}, true},
        {"my-pc", {"/srv/b", "/home/a", "/home/a"}, true},
        {"my-pc", {"/home/a"}, false},
        {"my-pc", {"/home/a", "/srv/b", "/srv/c"}, false},
        {"My-PC", {"/home/a", "/srv/b"}, false},
        {"my-pc", {}, false},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(filter.holdsExactly(QLatin1String(testCase.host), testCase.paths), testCase.held)
            << testCase.host << " " << testCase.paths.join(QLatin1Char(',')).toStdString();
}

// A plan's prune acts on its own snapshots only: restic's dry run selects the plan's mark on the
// plan's host, whatever the paths, as one group; only the ids it removes from the group of the
// plan's host are forgotten, and snapshots no plan marked are never selected.
TEST_F(ResticEngineOperationsTest, FilteredPruneForgetsOnlyThePlansOwnGroupByID)
{
    // Builds a list in which the snapshots share paths, tags and the host "my-pc", even those
    // placed in the other host's group below. What tells the groups apart is therefore the host
    // printed on the group.
    const auto snapshots = [](const QStringList &ids, const char *paths, const char *tags = "null") {
        QByteArrayList items;
        for (const QString &id : ids)
            items << R"({"id":")" + id.toUtf8() + R"(","short_id":"s","time":"2024-05-01T10:00:00Z","tree":"t","paths":)" + paths +
                         R"(,"hostname":"my-pc","tags":)" + tags + "}";
        return "[" + items.join(',') + "]";
    };
    // One list of the snapshots of several lists.
    const auto joined = [](const QList<QByteArray> &lists) {
        // Cuts the outer brackets off each list and joins what is inside. The lists must not be
        // empty, since an empty one would leave a stray comma and make the result unreadable.
        QByteArrayList items;
        for (const QByteArray &list : lists)
            items << list.mid(1, list.size() - 2);
        return "[" + items.join(',') + "]";
    };
    // A group as restic prints it grouped by host, of lists made by snapshots(), with a reason
    // for each snapshot kept; its paths and tags are null.
    const auto groupOf = [](const char *host, const QByteArray &keep, const QByteArray &remove) {
        // Each reason repeats its whole snapshot, so a kept id appears twice in a group's text. An
        // empty `remove` is written as null, which the engine must read as nothing to remove.
        QByteArrayList reasons;
        for (const QJsonValue &kept : QJsonDocument::fromJson(keep).array())
            reasons << R"({"snapshot":)" + QJsonDocument(kept.toObject()).toJson(QJsonDocument::Compact) + R"(,"matches":["daily snapshot"]})";
        return R"({"tags":null,"host":")" + QByteArray(host) + R"(","paths":null,"keep":)" + keep +
               R"(,"remove":)" + (remove.isEmpty() ? QByteArray("null") : remove) + R"(,"reasons":[)" + reasons.join(',') + "]}";
    };
    // The plan's group mixes snapshots of two path sets, although the filter names only
    // "/home/a/". The ids with the wider set count too, because the plan's tag and host decide,
    // not the paths.
    const char *own = R"(["/home/a"])";
    const char *wider = R"(["/home/a","/srv/b"])";
    const char *planTags = R"(["halvet","halvet-plan:a"])";
    const QByteArray ownGroup = groupOf("my-pc", joined({snapshots({"k1"}, own, planTags), snapshots({"k2"}, wider, planTags)}),
                                        joined({snapshots({"r1"}, own, planTags), snapshots({"r2"}, wider, planTags)}));
    const QByteArray otherHost = groupOf("my-pc-2", snapshots({"k3"}, own, planTags), snapshots({"x2"}, own, planTags));
    const ForgetFilter filter{QStringLiteral("my-pc"), {QStringLiteral("/home/a/")}, QStringLiteral("halvet-plan:a")};
    // The ids follow the closing "--". No retention rule is among these options, so the second
    // forget removes exactly the ids chosen by the dry run and does not choose again.
    const QStringList forgetOptions{"forget", "--retry-lock", "2m", "--json", "--"};

    struct Case
    {
        const char *what;
        QByteArray dryRun;              // the dry run's output
        QStringList forgotten;          // the ids forgotten afterwards; empty: no second run
        qint64 kept;
        qint64 removed;
        QString summaryStart;
        std::optional<ResticEngineError::Kind> error = std::nullopt;
        QByteArray dryRunStatus = "0";
    };
    // In the first case the other host's group comes first, so taking the first group would forget
    // "x2". Empty output means that nothing matched and gives "[]" with zero counts. Output that
    // holds text but no readable summary is an error instead, so it cannot pass for a prune with
    // nothing to do.
    const QList<Case> cases = {
        {"the plan's group beside another host's", "loading...\n[" + otherHost + "," + ownGroup + "]\n", {"r1", "r2"}, 2, 2, "[{"},
        {"nothing to remove", "[" + groupOf("my-pc", snapshots({"k1"}, own, planTags), {}) + "]\n", {}, 1, 0, "[{"},
        {"only another host's group", "[" + otherHost + "]\n", {}, 0, 0, "[]"},
        {"no snapshot matched", "", {}, 0, 0, "[]"},
        {"no readable summary", "[not json\nsomething else\n", {}, 0, 0, "", ResticEngineError::Kind::decodingFailed},
        {"the dry run fails", "", {}, 0, 0, "", ResticEngineError::Kind::wrongPassword, "12"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        m_fake.reset();
        // The number ties this output and status to the dry run. The forget by ids is the second
        // call of the same command, finds no file of its own, and so prints nothing and succeeds.
        m_fake.set(QStringLiteral("stdout-forget-1"), testCase.dryRun);
        m_fake.set(QStringLiteral("status-forget-1"), testCase.dryRunStatus);
        m_fake.set(QStringLiteral("stdout-prune"), "loading indexes...\nthe-password\ndone\n\n");
        ForgetPruneResult result;
        // When the dry run fails or cannot be read, the error must reach the caller. These cases
        // list no forgotten ids, so the check of the calls below also shows that nothing was
        // deleted afterwards.
        if (testCase.error) {
            EXPECT_EQ(engineErrorOf([&] { result = m_engine.forgetAndPrune(localConnection(), RetentionPreset::compact3d2w1m, filter,
                                                                            m_bound.token()); }).kind(),
                      *testCase.error);
        } else {
            result = m_engine.forgetAndPrune(localConnection(), RetentionPreset::compact3d2w1m, filter, m_bound.token());
            EXPECT_EQ(result.keptSnapshotsCount, testCase.kept);
            EXPECT_EQ(result.removedSnapshotsCount, testCase.removed);
            EXPECT_TRUE(result.outputSummary.startsWith(testCase.summaryStart)) << result.outputSummary.toStdString();
            // The summary shows the plan's group only, and reads back to the same counts.
            for (const char *foreign : {"x2", "k3"})
                EXPECT_FALSE(result.outputSummary.contains(QLatin1String(foreign))) << foreign;
            EXPECT_FALSE(result.outputSummary.contains(QStringLiteral("the-password")));
            // The text shown to the user must agree with the returned numbers, so it is parsed
            // again with the same reader. "[]" reads as zero kept and zero removed, not as a
            // missing summary.
            EXPECT_EQ(ResticEngine::parseForgetJSONSummary(result.outputSummary),
                      (ResticEngine::ForgetCounts{testCase.kept, testCase.removed}));
        }
        const QList<QStringList> calls = m_fake.calls();
        // Either the dry run alone, or the dry run, the forget by ids and the prune, in that
        // order.
        ASSERT_EQ(calls.size(), testCase.forgotten.isEmpty() ? 1 : 3);
        // The dry run takes no lock; the forget of the ids and the prune after it do.
        EXPECT_TRUE(calls.at(0).contains(QStringLiteral("--no-lock")));
        // Seven entries come before the command: "-r", the repository, "--password-file", its
        // path, "--no-lock", "--cache-dir" and the directory. The calls that take a lock lack
        // "--no-lock", so their command starts at 6.
        EXPECT_EQ(calls.at(0).mid(7), QStringList({"forget", "--keep-daily", "3", "--keep-weekly", "2", "--keep-monthly", "1", "--host",
                                                   "my-pc", "--tag", "halvet-plan:a", "--group-by", "host", "--dry-run", "--json", "FPS="}));
        if (!testCase.forgotten.isEmpty()) {
            EXPECT_FALSE(calls.at(1).contains(QStringLiteral("--no-lock")));
            // Only "r1" and "r2" may stand here. The kept ids and the other host's "x2" would make
            // the lists differ.
            EXPECT_EQ(calls.at(1).mid(6), forgetOptions + testCase.forgotten + QStringList{QStringLiteral("FPS=")});
            EXPECT_FALSE(calls.at(2).contains(QStringLiteral("--no-lock")));
            EXPECT_EQ(calls.at(2).mid(6), QStringList({"prune", "--retry-lock", "2m", "FPS="}));
            EXPECT_TRUE(result.outputSummary.endsWith(QStringLiteral("\ndone")));
        }
    }

    // A filter without a plan's mark holds nothing: restic is not run.
    m_fake.reset();
    // Host and paths alone would also match snapshots that the user made by hand. Both presets are
    // tried because keep-all otherwise runs a listing, and here even that must not happen.
    const ForgetFilter unmarked{QStringLiteral("my-pc"), {QStringLiteral("/home/a/")}};
    for (RetentionPreset preset : {RetentionPreset::compact3d2w1m, RetentionPreset::keepAll}) {
        const ForgetPruneResult nothing = m_engine.forgetAndPrune(localConnection(), preset, unmarked, m_bound.token());
        EXPECT_EQ(nothing.keptSnapshotsCount, 0);
        EXPECT_EQ(nothing.removedSnapshotsCount, 0);
    }
    EXPECT_TRUE(m_fake.calls().isEmpty());

    // Keep-all counts the plan's own snapshots among those restic's filter lists: by the tag on
    // the plan's host, whatever the paths.
    m_fake.reset();
    m_fake.set(QStringLiteral("stdout-snapshots"),
               joined({snapshots({"t1", "t2"}, wider, planTags), snapshots({"t3"}, own, planTags)}));
    // The fake lists two snapshots with the wider path set and one with the plan's own. All three
    // count, so the filter's paths do not narrow the result here either.
    const ForgetPruneResult all = m_engine.forgetAndPrune(localConnection(), RetentionPreset::keepAll, filter, m_bound.token());
    EXPECT_EQ(all.keptSnapshotsCount, 3);
    EXPECT_EQ(all.removedSnapshotsCount, 0);
    ASSERT_EQ(m_fake.calls().size(), 1);
    // Host and tag are passed to restic itself. The listing takes no lock, so its command starts
    // after the same seven entries as the dry run's.
    EXPECT_EQ(m_fake.calls().at(0).mid(7),
              QStringList({"snapshots", "--json", "--host", "my-pc", "--tag", "halvet-plan:a", "FPS="}));
}

} // namespace
} // namespace halvet
