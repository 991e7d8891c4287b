/*
 * Checks the helper script that hands ssh a stored password: its place and mode, its exact text,
 * the environment that makes ssh call it, and its clean-up. Beyond comparing text, the tests run
 * the script through a real shell, since quoting and prompt matching show their effect only there.
 * The fixture redirects XDG_RUNTIME_DIR to a temporary folder, where the script and its password
 * file are created together.
 */
#include "Security/EphemeralSSHAskPassScript.h"
#include "Support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace halvet {
namespace {

class EphemeralSSHAskPassScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_runtimeVariable.emplace("XDG_RUNTIME_DIR", m_root.path());
    }

    struct Run
    {
        // The defaults stand for a run without a result: -1 matches neither the 0 of an answer nor
        // the 1 of a refusal.
        int exitCode = -1;
        QByteArray output;
    };

    // Runs the script as ssh does: the prompt is its first argument.
    static Run runScript(const QString &script, const QString &prompt)
    {
        QProcess shell;
        // The script is passed to sh as a file to read, so its mode and its first line play no
        // part in these runs.
        shell.start(QStringLiteral("sh"), {script, prompt});
        // Also false when sh could not be started. After the kill the second wait collects the
        // process, so that the QProcess is not destroyed while it still runs.
        if (!shell.waitForFinished(10000)) {
            shell.kill();
            shell.waitForFinished();
            return {};
        }
        return {shell.exitCode(), shell.readAllStandardOutput()};
    }

    QTemporaryDir m_root;

private:
    std::optional<test::ScopedEnvironment> m_runtimeVariable;
};

TEST_F(EphemeralSSHAskPassScriptTest, ScriptSitsBesideItsPasswordFile)
{
    EphemeralSSHAskPassScript script(QStringLiteral("nas-password"));
    EXPECT_EQ(script.directoryURL(), script.passwordFile()->directoryURL());
    EXPECT_EQ(script.scriptURL(), script.directoryURL() + QStringLiteral("/askpass.sh"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(script.scriptURL()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    QFile file(script.scriptURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The text ends without a newline after cat, and the only value filled in is the path of the
    // password file; the password itself is not in the script.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("#!/bin/sh\n"
                             "case \"$1\" in\n"
                             "  *[Yy]es/[Nn]o*|*fingerprint*|*authenticity*|*Are\\ you\\ sure*)\n"
                             "    exit 1\n"
                             "    ;;\n"
                             "esac\n"
                             "cat '%1'")
                  .arg(script.passwordFile()->fileURL()));

    // The maps are compared whole, so an extra variable fails too. "force" makes ssh use the
    // script even with a terminal present; ssh releases without that setting want DISPLAY to be
    // set.
    const QMap<QString, QString> expected{{QStringLiteral("SSH_ASKPASS"), script.scriptURL()},
                                          {QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force")},
                                          {QStringLiteral("DISPLAY"), QStringLiteral("halvet:0")}};
    EXPECT_EQ(script.environment(), expected);
}

TEST_F(EphemeralSSHAskPassScriptTest, AnswersThePasswordPromptAndRefusesHostKeyQuestions)
{
    // Quotes, a dollar sign and spaces would be altered if a shell parsed them. They pass
    // unchanged because cat copies the bytes from the file.
    const QString password = QStringLiteral("p@ss 'word' $HOME ✓");
    EphemeralSSHAskPassScript script(password);
    const Run answer = runScript(script.scriptURL(), QStringLiteral("backup@nas.local's password: "));
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_EQ(answer.output, password.toUtf8());

    // The prompts cover the four patterns of the script. The first matches three of them at once,
    // the last just "Are you sure", and the mixed "yes/No" needs the bracketed first letters.
    const QString refused[] = {
        QStringLiteral("Are you sure you want to continue connecting (yes/no/[fingerprint])? "),
        QStringLiteral("The authenticity of host 'nas (10.0.0.2)' can't be established."),
        QStringLiteral("ED25519 key fingerprint is SHA256:abc."),
        QStringLiteral("Accept? (Yes/No)"),
        QStringLiteral("Continue? yes/No"),
        QStringLiteral("Are you sure?"),
    };
    for (const QString &prompt : refused) {
        SCOPED_TRACE(prompt.toStdString());
        const Run run = runScript(script.scriptURL(), prompt);
        EXPECT_EQ(run.exitCode, 1);
        // Exit code 1 alone is not enough: the password must not have been printed before the
        // refusal.
        EXPECT_TRUE(run.output.isEmpty());
    }
}

TEST_F(EphemeralSSHAskPassScriptTest, PathsWithSingleQuotesStayOneShellWord)
{
    const QString folder = m_root.filePath(QStringLiteral("it's a \"folder\" $x"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString passwordPath = folder + QStringLiteral("/pw.key");
    QFile passwordFile(passwordPath);
    ASSERT_TRUE(passwordFile.open(QIODevice::WriteOnly));
    passwordFile.write("quoted-secret");
    passwordFile.close();

    const QString text = EphemeralSSHAskPassScript::scriptText(passwordPath);
    // Inside single quotes a shell treats double quotes and $x as plain text, so only the single
    // quote needs work: '\'' closes the word, adds an escaped quote and opens it again.
    EXPECT_TRUE(text.endsWith(QStringLiteral("cat '") + m_root.path() + QStringLiteral("/it'\\''s a \"folder\" $x/pw.key'")));
    const QString scriptPath = m_root.filePath(QStringLiteral("quoted.sh"));
    QFile script(scriptPath);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(text.toUtf8());
    script.close();
    // This prompt matches none of the refusal patterns, so the script gets as far as cat.
    const Run run = runScript(scriptPath, QStringLiteral("Password:"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, QByteArray("quoted-secret"));
}

TEST_F(EphemeralSSHAskPassScriptTest, CleanupRemovesScriptPasswordAndFolderOnce)
{
    auto script = std::make_unique<EphemeralSSHAskPassScript>(QStringLiteral("secret"));
    const QString folder = script->directoryURL();
    const QString kept = m_root.filePath(QStringLiteral("kept"));
    // The second name keeps the data readable after the folder is gone; "secret" has 6 bytes, but
    // 64 zeros are expected below.
    ASSERT_EQ(::link(QFile::encodeName(script->passwordFile()->fileURL()).constData(), QFile::encodeName(kept).constData()), 0);
    script->cleanup();
    EXPECT_FALSE(QFileInfo::exists(folder));
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray(64, '\0'));
    // Both this call and the destructor after it find the files already gone and must cope with
    // that.
    script->cleanup();
    script.reset();

    auto released = std::make_unique<EphemeralSSHAskPassScript>(QStringLiteral("secret"));
    const QString releasedFolder = released->directoryURL();
    released.reset();
    EXPECT_FALSE(QFileInfo::exists(releasedFolder));
}

} // namespace
} // namespace halvet
