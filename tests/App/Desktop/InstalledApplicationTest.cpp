#include "Support/TestServerProcess.h"
#include "Support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using namespace std::chrono_literals;

QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// The X windows of a display with their WM_CLASS class names, from `xwininfo -root -children`
// (lines such as `0x1200007 "Halvet": ("halvet" "Halvet")  1000x680+0+0  +0+0`).
QMap<QString, QString> windowClasses(const QString &display)
{
    const QString listing = QString::fromLocal8Bit(test::runSetupTool(
        tool("xwininfo"), {QStringLiteral("-display"), display, QStringLiteral("-root"), QStringLiteral("-children")}));
    static const QRegularExpression line(QStringLiteral(R"re(^\s*(0x[0-9a-f]+) .*\("[^"]*" "([^"]*)"\))re"),
                                         QRegularExpression::MultilineOption);
    QMap<QString, QString> classes;
    for (auto match = line.globalMatch(listing); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        classes.insert(found.captured(1), found.captured(2));
    }
    return classes;
}

// An install into a fresh prefix, started from there as the desktop's application menu starts it:
// without HALVET_RESTIC_PATH, in the home folder, on an X display. It finds the restic installed
// beside it, and its windows carry the class that the desktop entry names and the application's
// icon, by which docks and task switchers match them to the entry.
TEST(InstalledApplicationTest, RunsItsOwnResticAndItsWindowsMatchTheDesktopEntry)
{
    QTemporaryDir prefix;
    QTemporaryDir home;
    ASSERT_TRUE(prefix.isValid() && home.isValid());
    test::runSetupTool(tool("cmake"),
                       {QStringLiteral("--install"), test::TestPaths::buildDirectory(), QStringLiteral("--prefix"), prefix.path()},
                       {}, 300s);
    QFile entry(prefix.filePath(QStringLiteral("share/applications/app.halvet.Halvet.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString entryClass = QRegularExpression(QStringLiteral("^StartupWMClass=(.+)$"), QRegularExpression::MultilineOption)
                                   .match(QString::fromUtf8(entry.readAll()))
                                   .captured(1);
    ASSERT_FALSE(entryClass.isEmpty());

    test::TestServerProcess xserver(tool("Xvfb"),
                                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                     QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                     QStringLiteral("tcp")},
                                    home.filePath(QStringLiteral("xvfb.log")));
    const auto displayNumber = xserver.waitForLog(QStringLiteral(R"(^(\d+)$)"), 30s);
    ASSERT_TRUE(displayNumber) << xserver.log().toStdString();
    const QString display = QLatin1Char(':') + displayNumber->captured(1);

    const QString runtime = home.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral(".local/state")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("HALVET_RESTIC_PATH"));
    // A session bus that is not there, as SecondStartTest explains.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-session-bus")));

    QProcess application;
    application.setProcessEnvironment(environment);
    application.setWorkingDirectory(home.path());
    application.setProcessChannelMode(QProcess::ForwardedChannels);
    application.start(prefix.filePath(QStringLiteral("bin/halvet")), {});
    ASSERT_TRUE(application.waitForStarted(10000));

    // The start-up check of restic writes its outcome to the diagnostic log, in either language
    // "… restic v0.18.0 …" when it found restic.
    QFile log(home.filePath(QStringLiteral(".local/state/Halvet/halvet-diagnostics.log")));
    QByteArray logText;
    const auto resticChecked = [&] {
        if (log.open(QIODevice::ReadOnly)) {
            logText = log.readAll();
            log.close();
        }
        return logText.contains("restic v") || logText.contains("Binary verification failed")
            || logText.contains("内置引擎校验失败");
    };
    EXPECT_TRUE(QTest::qWaitFor(resticChecked, 60000)) << logText.toStdString();
    EXPECT_TRUE(logText.contains("restic v0.18.")) << logText.toStdString();

    QMap<QString, QString> windows;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(windows = windowClasses(display)).isEmpty(); }, 60000));
    for (auto window = windows.cbegin(); window != windows.cend(); ++window) {
        EXPECT_EQ(window.value(), entryClass) << window.key().toStdString();
        const QByteArray icon = test::runSetupTool(
            tool("xprop"), {QStringLiteral("-display"), display, QStringLiteral("-id"), window.key(),
                                      QStringLiteral("_NET_WM_ICON")});
        EXPECT_TRUE(icon.startsWith("_NET_WM_ICON(CARDINAL) = ")) << window.key().toStdString() << ": "
                                                                 << icon.left(200).toStdString();
    }

    application.terminate();
    ASSERT_TRUE(application.waitForFinished(30000));
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
}

} // namespace
} // namespace halvet
