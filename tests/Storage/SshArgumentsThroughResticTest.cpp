// What ssh really receives from the backend's options: restic itself reads the "-o" values (as
// CSV) and splits "sftp.args"; a fake ssh on restic's PATH records its arguments, and a real sshd
// proves that key and known-hosts paths with blanks, quotes and commas work end to end.
#include "Storage/RepositoryBackend.h"
#include "Support/SftpTestServer.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet {
namespace {

struct ResticRun
{
    // Stays -1 when restic ran out of time or did not exit normally, so that such a run cannot
    // pass for a success.
    int exitCode = -1;
    QString output; // standard output and error
};

// restic with the backend's address and options; bounded in time.
ResticRun runRestic(const RepositoryBackend &backend, const QStringList &optionArguments, const QStringList &command,
                    const QMap<QString, QString> &environment)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RESTIC_PASSWORD"), QStringLiteral("test-password-1"));
    // The caller's entries go in last and replace inherited ones. This is how the PATH of FakeSsh
    // takes effect.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    // ssh's complaints and restic's own messages end up in one text, which the tests search and
    // print on failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With an empty standard input, a prompt from restic or ssh ends at once and does not hold the
    // test up.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(test::TestPaths::resticExecutable(),
                  QStringList{QStringLiteral("-r"), backend.resticURI(), QStringLiteral("--no-cache")} + optionArguments
                      + command);
    ResticRun run;
    if (!process.waitForFinished(60000)) {
        // The second wait collects the killed process, so that the QProcess is not destroyed while
        // it is still running.
        process.kill();
        process.waitForFinished();
        run.output = QStringLiteral("restic did not finish within 60 s");
        return run;
    }
    // exitCode() is meaningful only after a normal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// The ASSERT macros return from the function they stand in and need it to be void. A failure here
// is therefore recorded, but the caller goes on. The constructors below write their files through
// this function, as they could not use these macros themselves.
void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    file.setPermissions(permissions);
}

// OpenSSH's tokenizer of a configuration value (what "-o Key=value" goes through): blanks
// separate words, single and double quotes group, a backslash escapes a quote, a backslash or
// (outside quotes) a blank.
QStringList sshConfigWords(const QString &value)
{
    QStringList words;
    qsizetype i = 0;
    while (i < value.size()) {
        if (value.at(i) == QLatin1Char(' ') || value.at(i) == QLatin1Char('\t')) {
            ++i;
            continue;
        }
        QString word;
        // Null outside quotes, otherwise the character that closes the open quote.
        QChar quote;
        for (; i < value.size(); ++i) {
            const QChar c = value.at(i);
            // A backslash before any other character is kept, so dir\x stays as it is. One at the
            // very end has nothing to escape and reaches the last branch as an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < value.size()) {
                const QChar next = value.at(i + 1);
                if (next == QLatin1Char('\'') || next == QLatin1Char('"') || next == QLatin1Char('\\')
                    || (quote.isNull() && next == QLatin1Char(' '))) {
                    word += next;
                    // Steps over the escaped character, which would otherwise be read again as a
                    // quote or a separator.
                    ++i;
                } else {
                    word += c;
                }
            } else if (quote.isNull() && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
                // The index stays on the blank, and the outer loop skips it.
                break;
            } else if (quote.isNull() && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
                quote = c;
            } else if (!quote.isNull() && c == quote) {
                // A closing quote does not end the word: a"b c"d is the single word ab cd.
                quote = QChar();
            } else {
                word += c;
            }
        }
        // Reached only after a non-blank character was seen, so a pair of quotes with nothing
        // between them counts as an empty word.
        words.append(word);
    }
    return words;
}

// Stands in for ssh. The constructor puts a script named ssh into a folder, environment() makes
// restic find it and tells it where to log, and arguments() reads the log back. The object must
// outlive the restic run, because its temporary folder holds both script and log.
class FakeSsh
{
public:
    FakeSsh()
    {
        // The script ends each argument with a NUL byte, which no argument can contain, so blanks,
        // quotes and line breaks come through unchanged. It then fails, and restic gives up
        // without an SFTP session.
        writeFile(m_folder.filePath(QStringLiteral("bin/ssh")),
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$HALVET_FAKE_SSH_LOG\"\nexit 1\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QMap<QString, QString> environment() const
    {
        // The script's folder comes first, ahead of any real ssh in the system folders.
        return {{QStringLiteral("PATH"), m_folder.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin")},
                {QStringLiteral("HALVET_FAKE_SSH_LOG"), logPath()}};
    }

    // The arguments of the last start; empty when ssh was not started.
    QStringList arguments() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList arguments;
        for (const QByteArray &argument : log.readAll().split('\0'))
            arguments.append(QString::fromUtf8(argument));
        // Two arguments are logged as a NUL b NUL, which splits into three pieces, the last one
        // empty. A start without arguments leaves an empty log, which splits into one empty piece
        // and so gives an empty list.
        arguments.removeLast(); // after the last terminator
        return arguments;
    }

    // Without this, the log of an earlier run would be taken for a start of ssh in the next one.
    void clear() const { QFile::remove(logPath()); }

private:
    QString logPath() const { return m_folder.filePath(QStringLiteral("ssh-arguments")); }

    QTemporaryDir m_folder;
};

// The value that follows "-o" and begins with the key.
QString sshOption(const QStringList &arguments, const QString &key)
{
    // For "BatchMode", the pair "-o", "BatchMode=yes" gives "yes". The "=" in the comparison keeps
    // a longer key with the same beginning from matching. The first match counts, as it does for
    // ssh, and a missing option gives an empty string.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-o") && arguments.at(i + 1).startsWith(key + QLatin1Char('=')))
            return arguments.at(i + 1).mid(key.size() + 1);
    }
    return {};
}

TEST(SshArgumentsThroughResticTest, PathsReachSshAsSingleArguments)
{
    const FakeSsh ssh;
    const struct
    {
        const char *name;
        QString identity;
        QString knownHosts;
    } cases[] = {
        {"blank, single quote and comma", QStringLiteral("/tmp/key dir/it's, key"), QStringLiteral("/tmp/kh dir/it's, hosts")},
        {"double quotes and backslash", QStringLiteral("/tmp/\"key\" dir\\x"), QStringLiteral("/tmp/\"kh\" dir/a\\b")},
        {"backslash next to a single quote", QStringLiteral("/tmp/a\\'b c"), QStringLiteral("/tmp/a\\'b c\\d")},
        {"plain", QStringLiteral("/tmp/id_ed25519"), QStringLiteral("/tmp/known_hosts")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One FakeSsh serves all cases, so the arguments of the case before have to go first.
        ssh.clear();
        const RepositoryBackend backend = RepositoryBackend::sftp(
            SFTPBackendConfig(QStringLiteral("127.0.0.1"), 2222, QStringLiteral("bob"), QStringLiteral("/srv/repo"),
                              SFTPAuthMethod::sshKey, c.identity, c.knownHosts, 3));
        const ResticRun run = runRestic(backend, backend.resticOptionArguments(), {QStringLiteral("snapshots")},
                                        ssh.environment());
        // The fake ssh exits with 1, so restic cannot succeed. What matters is what was recorded.
        EXPECT_NE(run.exitCode, 0);
        const QStringList arguments = ssh.arguments();
        // An empty list means that restic stopped before it started ssh, and its output then tells
        // why.
        ASSERT_FALSE(arguments.isEmpty()) << run.output.toStdString();

        const qsizetype identity = arguments.indexOf(QStringLiteral("-i"));
        ASSERT_GE(identity, 0);
        // The path after -i is compared as it stands, since ssh uses that argument unsplit. The
        // value of UserKnownHostsFile may name several files and is split into words by ssh, so it
        // must yield exactly one word.
        EXPECT_EQ(arguments.value(identity + 1), c.identity);
        EXPECT_EQ(sshConfigWords(sshOption(arguments, QStringLiteral("UserKnownHostsFile"))), QStringList{c.knownHosts});
        // With BatchMode ssh does not stop to ask for anything, and with IdentitiesOnly it does
        // not offer other keys from an agent.
        EXPECT_EQ(sshOption(arguments, QStringLiteral("BatchMode")), QStringLiteral("yes"));
        EXPECT_EQ(sshOption(arguments, QStringLiteral("IdentitiesOnly")), QStringLiteral("yes"));
        EXPECT_TRUE(arguments.contains(QStringLiteral("127.0.0.1")));
        EXPECT_TRUE(arguments.contains(QStringLiteral("bob")));
    }
}

TEST(SshArgumentsThroughResticTest, UnquotedOptionValuesAreMangledByRestic)
{
    // Why every "-o" value is CSV-quoted: handed over as they are, restic refuses a value with a
    // double quote and cuts one at a comma.
    const FakeSsh ssh;
    const RepositoryBackend backend = RepositoryBackend::sftp(
        SFTPBackendConfig(QStringLiteral("127.0.0.1"), 2222, QStringLiteral("bob"), QStringLiteral("/srv/repo"),
                          SFTPAuthMethod::sshKey, QStringLiteral("/tmp/a,b"), QStringLiteral("/tmp/kh")));
    QStringList unquoted;
    // extendedOptions() gives the bare values. Passing them on here goes round the quoting that
    // resticOptionArguments() is expected to add.
    for (const QString &option : backend.extendedOptions())
        unquoted << QStringLiteral("-o") << option;
    const ResticRun run = runRestic(backend, unquoted, {QStringLiteral("snapshots")}, ssh.environment());
    EXPECT_NE(run.exitCode, 0);
    // restic fails while reading its options, before it starts ssh, so there is no log.
    EXPECT_TRUE(ssh.arguments().isEmpty()) << "restic accepted the unquoted options";
    // The wording comes from the CSV reader of Go's standard library.
    EXPECT_TRUE(run.output.contains(QStringLiteral("bare \" in non-quoted-field"))) << run.output.toStdString();
}

// Copies the test server's client key and known-hosts file to awkward paths.
struct AwkwardCopies
{
    // Removes the copies when the object goes, so it has to live until the last restic run that
    // uses them.
    QTemporaryDir folder;
    QString identity;
    QString knownHosts;

    explicit AwkwardCopies(const test::SftpTestServer &server)
    {
        // The blanks and the single quote test the splitting into words, and the comma tests the
        // reading as CSV.
        identity = folder.filePath(QStringLiteral("key dir/it's, the key"));
        knownHosts = folder.filePath(QStringLiteral("kh dir/it's, known hosts"));
        QFile key(server.clientKeyPath());
        QFile hosts(server.knownHostsPath());
        if (!key.open(QIODevice::ReadOnly) || !hosts.open(QIODevice::ReadOnly))
            return;
        // ssh refuses a private key that others may read, so the copy is limited to its owner.
        writeFile(identity, key.readAll(), QFile::ReadOwner | QFile::WriteOwner);
        writeFile(knownHosts, hosts.readAll(), QFile::ReadOwner | QFile::WriteOwner);
    }
};

class SshArgumentsAgainstServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = test::SftpTestServer::shared();
        // The tests use m_server without checking it, so a missing server has to end the test
        // here.
        if (!m_server)
            HALVET_SKIP_WITHOUT_TOOL(test::SftpTestServer::unavailableReason().toStdString());
    }

    QString uniqueRepositoryPath() const
    {
        // The server is shared and restic refuses to init a repository that exists, so no path may
        // come up twice. The counter is static because googletest makes a new fixture object for
        // each test, and the process id keeps parallel test runs apart.
        static int counter = 0;
        return m_server->repositoriesFolder() + QStringLiteral("/storage-args-%1-%2")
                                                     .arg(QCoreApplication::applicationPid())
                                                     .arg(++counter);
    }

    // Belongs to SftpTestServer::shared(); the fixture does not delete it.
    test::SftpTestServer *m_server = nullptr;
};

TEST_F(SshArgumentsAgainstServerTest, KeyLoginWithAwkwardKeyAndKnownHostsPaths)
{
    const AwkwardCopies copies(*m_server);
    // The path is drawn once and kept in the backend, so init and snapshots work on the same
    // repository.
    const RepositoryBackend backend = RepositoryBackend::sftp(SFTPBackendConfig(
        m_server->host(), m_server->port(), m_server->user(), uniqueRepositoryPath(), SFTPAuthMethod::sshKey,
        copies.identity, copies.knownHosts));
    const ResticRun init = runRestic(backend, backend.resticOptionArguments(), {QStringLiteral("init")}, {});
    ASSERT_EQ(init.exitCode, 0) << init.output.toStdString();
    const ResticRun list = runRestic(backend, backend.resticOptionArguments(),
                                     {QStringLiteral("snapshots"), QStringLiteral("--json")}, {});
    EXPECT_EQ(list.exitCode, 0) << list.output.toStdString();
}

TEST_F(SshArgumentsAgainstServerTest, HostKeyIsCheckedAgainstTheGivenFile)
{
    // A known-hosts file without the server's key: strict checking must refuse the server, so
    // the file named in the options is really the one ssh reads.
    const AwkwardCopies copies(*m_server);
    QTemporaryDir empty;
    // The key is the one that logs in above. Only the known-hosts file differs, so a refusal comes
    // from the host key.
    const QString otherHosts = empty.filePath(QStringLiteral("it's empty"));
    writeFile(otherHosts, QByteArray(), QFile::ReadOwner | QFile::WriteOwner);
    const RepositoryBackend backend = RepositoryBackend::sftp(SFTPBackendConfig(
        m_server->host(), m_server->port(), m_server->user(), uniqueRepositoryPath(), SFTPAuthMethod::sshKey,
        copies.identity, otherHosts));
    // restic passes ssh's complaint on from a reader of its own and may exit before that reader
    // has printed it: a few tries, each refused, one of them naming the host key.
    QString outputs;
    // The attempts can share one repository path because a refused init creates nothing. The first
    // output that names the host key ends the test.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ResticRun init = runRestic(backend, backend.resticOptionArguments(), {QStringLiteral("init")}, {});
        EXPECT_NE(init.exitCode, 0);
        outputs += init.output;
        if (init.output.contains(QStringLiteral("host key"), Qt::CaseInsensitive))
            return;
    }
    ADD_FAILURE() << "ssh never named the host key: " << outputs.toStdString();
}

TEST_F(SshArgumentsAgainstServerTest, PasswordLoginThroughAskpass)
{
    const AwkwardCopies copies(*m_server);
    QTemporaryDir folder;
    const QString askpass = folder.filePath(QStringLiteral("askpass"));
    // The script reads the password from the environment, which ssh inherits through restic, so it
    // is not written to disk.
    writeFile(askpass, "#!/bin/sh\nprintf '%s\\n' \"$HALVET_TEST_SFTP_PASSWORD\"\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No key is given, so the login rests on the password. BatchMode=yes would make this fail,
    // because ssh then does not ask for a password at all.
    const RepositoryBackend backend = RepositoryBackend::sftp(SFTPBackendConfig(
        m_server->host(), m_server->port(), m_server->user(), uniqueRepositoryPath(), SFTPAuthMethod::password,
        std::nullopt, copies.knownHosts));
    // "force" makes ssh call the program even when it has a terminal. Releases that do not know
    // this variable need DISPLAY to be set before they use SSH_ASKPASS.
    const QMap<QString, QString> environment{{QStringLiteral("SSH_ASKPASS"), askpass},
                                             {QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force")},
                                             {QStringLiteral("DISPLAY"), QStringLiteral(":0")},
                                             {QStringLiteral("HALVET_TEST_SFTP_PASSWORD"), m_server->password()}};
    const ResticRun init = runRestic(backend, backend.resticOptionArguments(), {QStringLiteral("init")}, environment);
    EXPECT_EQ(init.exitCode, 0) << init.output.toStdString();
}

} // namespace
} // namespace halvet
