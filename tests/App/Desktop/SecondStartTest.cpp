#include "Support/XvfbDisplay.h"
#include "Support/MissingTestTool.h"
#include "Support/TestPaths.h"

#include "Services/LoginItemManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// Two starts of the real application for the same user, each in a home of the test's own: the
// second hands over to the first and ends at once; the first keeps running until it is asked to
// quit.
class SecondStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(runtime()));
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/.local/state"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char *name : {"WAYLAND_DISPLAY", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
            environment.remove(QString::fromLatin1(name));
        // A session bus that is not there. With no address at all and an X display, libdbus would
        // fork to start a bus of its own (dbus-launch); under AddressSanitizer the forked child can
        // block for good on an allocator lock another thread held at the fork, and the program
        // waits for it. A desktop always has a session bus; this one refuses at once.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-session-bus"));
    }

    // The starts that follow run on the X11 display.
    void runOn(const test::XvfbDisplay &display)
    {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display.name());
    }

    QString runtime() const { return home.path() + QStringLiteral("/runtime"); }
    QString socket() const { return runtime() + QStringLiteral("/app.halvet.Halvet/instance.socket"); }

    void start(QProcess &process, const QProcessEnvironment &processEnvironment, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(processEnvironment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(test::TestPaths::applicationBinary(), arguments);
    }

    // A termination signal ends the first through its quit path.
    static void endFirst(QProcess &first, const QString &socketPath)
    {
        first.terminate();
        ASSERT_TRUE(first.waitForFinished(20000));
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(socketPath));
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(SecondStartTest, TheSecondStartHandsOverToTheFirstAndEnds)
{
    QProcess first;
    start(first, environment);
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket()); }, 20000));

    QProcess second;
    start(second, environment);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    endFirst(first, socket());
}

// On X11: the main window is open but buried under another application's window. A second start
// from a launcher brings it to the front and ends the launcher's startup notification with the
// startup id it was given.
TEST_F(SecondStartTest, TheSecondStartRaisesTheBuriedMainWindowWithTheLaunchersStartupID)
{
    test::XvfbDisplay display;
    if (!display.isRunning())
        HALVET_SKIP_WITHOUT_TOOL(display.errorString().toStdString());
    runOn(display);

    QProcess first;
    start(first, environment);
    ASSERT_TRUE(first.waitForStarted(10000));
    xcb_window_t main = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (main = display.findWindow(QStringLiteral("Halvet"))) != 0; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket()); }, 20000));

    const xcb_window_t other = display.createWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.stackingOrder().constLast() == other; }, 5000));
    display.takeStartupMessages();

    QProcessEnvironment launched = environment;
    const QString startupID = QStringLiteral("launcher-42-halvet_TIME4242");
    launched.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupID);
    QProcess second;
    start(second, launched);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(QTest::qWaitFor([&] { return display.stackingOrder().constLast() == main; }, 10000));
    QList<QByteArray> messages;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        messages += display.takeStartupMessages();
        return !messages.isEmpty();
    }, 10000));
    EXPECT_EQ(messages, QList<QByteArray>{QByteArrayLiteral("remove: ID=\"launcher-42-halvet_TIME4242\"")});

    endFirst(first, socket());
}

// The autostart entry's start at login, on X11 with a tray: only the tray icon appears, and the
// launcher's feedback ends without a window. A second start at login leaves the running instance
// as it is; the user's own start then opens the main window.
TEST_F(SecondStartTest, ALoginStartShowsOnlyTheTrayIcon)
{
    test::XvfbDisplay display;
    if (!display.isRunning())
        HALVET_SKIP_WITHOUT_TOOL(display.errorString().toStdString());
    ASSERT_TRUE(display.provideSystemTray());
    runOn(display);
    const QStringList atLogin{LoginItemManager::loginStartArgument()};

    QProcessEnvironment launched = environment;
    launched.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("autostart-7_TIME77"));
    QProcess first;
    start(first, launched, atLogin);
    ASSERT_TRUE(first.waitForStarted(10000));
    QList<QByteArray> messages;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        messages += display.takeStartupMessages();
        return !messages.isEmpty();
    }, 60000));
    EXPECT_EQ(messages, QList<QByteArray>{QByteArrayLiteral("remove: ID=\"autostart-7_TIME77\"")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !display.takeDockRequests().isEmpty(); }, 20000));
    EXPECT_EQ(display.findWindow(QStringLiteral("Halvet")), 0u);

    QProcess second;
    start(second, environment, atLogin);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(display.findWindow(QStringLiteral("Halvet")), 0u);

    QProcess third;
    start(third, environment);
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return display.findWindow(QStringLiteral("Halvet")) != 0; }, 20000));

    endFirst(first, socket());
}

// Where the desktop has no tray, a start at login opens the main window as any start does.
TEST_F(SecondStartTest, ALoginStartWithoutATrayOpensTheMainWindow)
{
    test::XvfbDisplay display;
    if (!display.isRunning())
        HALVET_SKIP_WITHOUT_TOOL(display.errorString().toStdString());
    runOn(display);

    QProcess first;
    start(first, environment, {LoginItemManager::loginStartArgument()});
    ASSERT_TRUE(first.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return display.findWindow(QStringLiteral("Halvet")) != 0; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket()); }, 20000));

    endFirst(first, socket());
}

} // namespace
} // namespace halvet
