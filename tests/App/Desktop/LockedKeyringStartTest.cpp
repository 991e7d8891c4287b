// The real application started by a returning user whose keyring waits on its unlock prompt: the
// main window shows at once. Start-up used to read every location's secrets before the window
// showed, and the unlock prompt was the only window until the keyring answered or each read gave
// up (30 seconds a location).
#include "Support/MissingTestTool.h"
#include "Support/SecretServiceTestSession.h"
#include "Support/TestPaths.h"
#include "Support/XvfbDisplay.h"

#include "Persistence/JSONFileProfileStore.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Storage/RepositoryBackend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// The environment of the application with a returning user's workspace: five locations whose
// secrets the keyring holds (as far as Halvet knows) and a plan.
QProcessEnvironment returningUser(const test::SecretServiceTestSession &keyring, const test::XvfbDisplay &display)
{
    QProcessEnvironment environment = keyring.environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        environment.remove(QString::fromLatin1(name));
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    EXPECT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    PersistedWorkspaceState workspace;
    workspace.onboardingCompleted = true;
    const QString home = environment.value(QStringLiteral("HOME"));
    for (int index = 1; index <= 5; ++index) {
        const QString folder = home + QStringLiteral("/repositories/location-%1").arg(index);
        EXPECT_TRUE(QDir().mkpath(folder));
        workspace.repositories.append(RepositoryProfile(QUuid::createUuid(), QStringLiteral("Location %1").arg(index),
                                                        RepositoryBackend::local(folder), QUuid::createUuid()));
    }
    BackupPlan plan(QUuid::createUuid(), QStringLiteral("Documents"), workspace.repositories.constFirst().id);
    plan.sourcePaths = {home};
    workspace.plans.append(plan);
    JSONFileProfileStore(environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Halvet/profiles.json"))
        .save(workspace);
    return environment;
}

TEST(LockedKeyringStartTest, TheMainWindowShowsWhileTheKeyringWaitsOnItsUnlockPrompt)
{
    test::XvfbDisplay display;
    if (!display.isRunning())
        HALVET_SKIP_WITHOUT_TOOL(display.errorString().toStdString());
    test::SecretServiceTestSession keyring;
    if (!keyring.isRunning())
        HALVET_SKIP_WITHOUT_TOOL(keyring.errorString().toStdString());
    const QProcessEnvironment environment = returningUser(keyring, display);

    QProcess application;
    {
        // The keyring answers nothing, as while its unlock prompt is open.
        const test::SecretServiceTestSession::HeldAnswers prompt(keyring);
        ASSERT_TRUE(prompt.isHolding());
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start(test::TestPaths::applicationBinary(), {});
        ASSERT_TRUE(application.waitForStarted(10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return display.findWindow(QStringLiteral("Halvet")) != 0; }, 60000));
        EXPECT_EQ(application.state(), QProcess::Running);
    }

    // The keyring answers; the application quits through its quit path.
    application.terminate();
    ASSERT_TRUE(application.waitForFinished(60000));
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
}

// Quitting while the keyring is silent ends the process at once: the reads that wait for it (30
// seconds each, five locations one after the other) are abandoned, not awaited, and the next start
// finds no instance still running.
TEST(LockedKeyringStartTest, QuittingWhileTheKeyringIsSilentEndsTheProcessAtOnce)
{
    test::XvfbDisplay display;
    if (!display.isRunning())
        HALVET_SKIP_WITHOUT_TOOL(display.errorString().toStdString());
    test::SecretServiceTestSession keyring;
    if (!keyring.isRunning())
        HALVET_SKIP_WITHOUT_TOOL(keyring.errorString().toStdString());
    const QProcessEnvironment environment = returningUser(keyring, display);

    const test::SecretServiceTestSession::HeldAnswers prompt(keyring);
    ASSERT_TRUE(prompt.isHolding());
    QProcess application;
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    application.start(test::TestPaths::applicationBinary(), {});
    ASSERT_TRUE(application.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.findWindow(QStringLiteral("Halvet")) != 0; }, 60000));

    // Well within the time one read waits for the keyring before it gives up.
    application.terminate();
    ASSERT_TRUE(application.waitForFinished(20000));
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
    EXPECT_TRUE(prompt.isHolding());

    // Started again at once, while the keyring is still silent, it shows its window.
    QProcess again;
    again.setProcessEnvironment(environment);
    again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    again.start(test::TestPaths::applicationBinary(), {});
    ASSERT_TRUE(again.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return display.findWindow(QStringLiteral("Halvet")) != 0; }, 60000));
    EXPECT_EQ(again.state(), QProcess::Running);
    again.terminate();
    ASSERT_TRUE(again.waitForFinished(20000));
    EXPECT_EQ(again.exitCode(), 0);
}

} // namespace
} // namespace halvet
