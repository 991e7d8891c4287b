#include "Services/LoginItemError.h"
#include "Services/LoginItemManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace halvet;

namespace {

class LoginItemManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeProgram(program()));
        ASSERT_TRUE(makeProgram(oldPlace()));
    }

    QTemporaryDir home;
    QString autostart() const { return home.filePath(QStringLiteral("config/autostart")); }
    QString program() const { return home.filePath(QStringLiteral("opt/halvet/bin/halvet")); }
    // Where an earlier entry started the program from.
    QString oldPlace() const { return home.filePath(QStringLiteral("old/place")); }
    LoginItemManager manager() const { return LoginItemManager(autostart(), program()); }

    static bool makeProgram(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("#!/bin/sh\n");
        file.close();
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void writeEntry(const QByteArray &content) const
    {
        QDir().mkpath(autostart());
        QFile file(manager().desktopFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readEntry() const
    {
        QFile file(manager().desktopFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(LoginItemManagerTest, EntryIsNamedAfterTheBundleIdentifier)
{
    EXPECT_EQ(manager().desktopFilePath(), autostart() + QStringLiteral("/app.halvet.Halvet.desktop"));
}

TEST_F(LoginItemManagerTest, TurningOnWritesAnEnabledEntryAndOffRemovesIt)
{
    EXPECT_FALSE(manager().isEnabled());
    EXPECT_FALSE(manager().requiresUserApproval());

    manager().setEnabled(true);
    EXPECT_TRUE(manager().isEnabled());
    const QByteArray entry = readEntry();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    // The program starts quietly at login.
    EXPECT_TRUE(entry.contains("\nExec=\"" + program().toUtf8() + "\" --autostart\n"));

    manager().setEnabled(false);
    EXPECT_FALSE(manager().isEnabled());
    EXPECT_FALSE(QFile::exists(manager().desktopFilePath()));
}

// Each case: the entry found on disk, the requested state, and whether the file must stay
// byte for byte as it was (nothing registered or unregistered).
TEST_F(LoginItemManagerTest, ChangesTheEntryOnlyWhenTheStateDiffers)
{
    struct Case
    {
        const char *name;
        QByteArray existing; // empty: no file
        bool turnOn;
        bool untouched;
        bool enabledAfter;
    };
    const QByteArray exec = "Exec=" + oldPlace().toUtf8() + "\n";
    const QByteArray enabledEntry = "[Desktop Entry]\nType=Application\n" + exec + "# marker\n";
    const QByteArray hiddenEntry = "[Desktop Entry]\nType=Application\n" + exec + "Hidden=true\n";
    const QByteArray gnomeOffEntry = "[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=false\n";
    const QByteArray otherGroupEntry = "[Desktop Entry]\n" + exec + "[Desktop Action x]\nHidden=true\n";
    const Case cases[] = {
        {"on when already enabled", enabledEntry, true, true, true},
        {"off when not registered", {}, false, true, false},
        {"off when switched off by the desktop", hiddenEntry, false, true, false},
        {"on when hidden rewrites", hiddenEntry, true, false, true},
        {"on when GNOME switched it off rewrites", gnomeOffEntry, true, false, true},
        {"a key of another group does not count", otherGroupEntry, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(manager().desktopFilePath());
        if (!c.existing.isEmpty())
            writeEntry(c.existing);
        manager().setEnabled(c.turnOn);
        if (c.untouched)
            EXPECT_EQ(readEntry(), c.existing);
        else
            EXPECT_NE(readEntry(), c.existing);
        EXPECT_EQ(manager().isEnabled(), c.enabledAfter);
    }
}

// Earlier versions started the program without the login-start argument, and so with its window.
// Such an entry of this very program is written again with it; any other entry stays as it is.
TEST_F(LoginItemManagerTest, AnEntryOfAnEarlierVersionGainsTheLoginStartArgument)
{
    const QByteArray self = program().toUtf8();
    const QByteArray head = "[Desktop Entry]\nType=Application\n";
    struct Case
    {
        const char *name;
        QByteArray entry;
        bool renewed;
    };
    const Case cases[] = {
        {"this program, unquoted", head + "Exec=" + self + "\n", true},
        {"this program, quoted", head + "Exec=\"" + self + "\"\n# marker\n", true},
        {"already with the argument", head + "Exec=\"" + self + "\" --autostart\n", false},
        {"this program with other arguments", head + "Exec=" + self + " --verbose\n", false},
        {"another program", head + "Exec=" + oldPlace().toUtf8() + "\n", false},
        {"switched off", head + "Exec=" + self + "\nHidden=true\n", false},
        {"no Exec line", head, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeEntry(c.entry);
        manager().renewEntry();
        if (c.renewed) {
            EXPECT_TRUE(readEntry().contains("\nExec=\"" + self + "\" --autostart\n")) << readEntry().toStdString();
            EXPECT_TRUE(manager().isEnabled());
        } else {
            EXPECT_EQ(readEntry(), c.entry);
        }
        QFile::remove(manager().desktopFilePath());
    }

    // No entry: nothing is written.
    manager().renewEntry();
    EXPECT_FALSE(QFile::exists(manager().desktopFilePath()));
}

TEST_F(LoginItemManagerTest, ExecLineQuotesThePath)
{
    EXPECT_EQ(LoginItemManager::execLineFor(QStringLiteral("/opt/My Apps/halvet")),
              QStringLiteral("\"/opt/My Apps/halvet\""));
    // " $ ` get one backslash for the quoting, doubled by the string escaping; a backslash
    // gets four; a percent sign is doubled so it is no field code.
    EXPECT_EQ(LoginItemManager::execLineFor(QStringLiteral("/a\"b$c`d\\e%f")),
              QStringLiteral("\"/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\""));
}

TEST_F(LoginItemManagerTest, FailureToWriteIsRaised)
{
    // The autostart folder cannot be created because a file stands in its way.
    QFile blocker(home.filePath(QStringLiteral("config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        manager().setEnabled(true);
        FAIL() << "expected a LoginItemError";
    } catch (const LoginItemError &error) {
        EXPECT_EQ(error.kind(), LoginItemError::Kind::writeFailed);
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Could not write the autostart entry ")));
    }
    EXPECT_FALSE(manager().isEnabled());
}

TEST_F(LoginItemManagerTest, ProgramPathWithALineBreakIsRefused)
{
    const LoginItemManager broken(autostart(), QStringLiteral("/opt/x\nHidden=true"));
    EXPECT_THROW(broken.setEnabled(true), LoginItemError);
    EXPECT_FALSE(QFile::exists(broken.desktopFilePath()));
}

// An entry whose program is gone starts nothing at login, so it is not shown as on; turning it on
// writes it again for this program. What counts as gone is what the desktop's reader (GLib's)
// finds: the first word of Exec, and TryExec, as a path or a name on the search path.
TEST_F(LoginItemManagerTest, AnEntryWhoseProgramIsGoneIsOffUntilTurnedOnAgain)
{
    const QByteArray gone = home.filePath(QStringLiteral("moved/halvet")).toUtf8();
    const QByteArray old = oldPlace().toUtf8();
    struct Case
    {
        const char *name;
        QByteArray entry;
        bool missing;
    };
    const Case cases[] = {
        {"a path that is gone", "[Desktop Entry]\nType=Application\nExec=\"" + gone + "\"\n", true},
        {"a path that is gone, with arguments", "[Desktop Entry]\nType=Application\nExec=" + gone + " --hidden\n", true},
        {"a name on no search path", "[Desktop Entry]\nType=Application\nExec=halvet-no-such-program\n", true},
        {"a TryExec that is gone", "[Desktop Entry]\nType=Application\nTryExec=" + gone + "\nExec=" + old + "\n", true},
        {"a path that is there", "[Desktop Entry]\nType=Application\nExec=" + old + " --hidden\n", false},
        {"a name on the search path", "[Desktop Entry]\nType=Application\nExec=sh -c true\n", false},
        {"no Exec line", "[Desktop Entry]\nType=Application\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeEntry(c.entry);
        EXPECT_EQ(manager().isEnabled(), !c.missing);
        EXPECT_EQ(manager().startsMissingProgram(), c.missing);
        // Off leaves the entry as it is; on writes it for this program.
        manager().setEnabled(false);
        if (c.missing) {
            EXPECT_EQ(readEntry(), c.entry);
            manager().setEnabled(true);
            EXPECT_TRUE(readEntry().contains("\nExec=\"" + program().toUtf8() + "\" --autostart\n"));
            EXPECT_TRUE(manager().isEnabled());
            EXPECT_FALSE(manager().startsMissingProgram());
        }
        QFile::remove(manager().desktopFilePath());
    }

    // A switched-off entry is off whatever it names.
    writeEntry("[Desktop Entry]\nType=Application\nExec=" + gone + "\nHidden=true\n");
    EXPECT_FALSE(manager().isEnabled());
    EXPECT_FALSE(manager().startsMissingProgram());
}

TEST_F(LoginItemManagerTest, TheEntryStartsThisProgramWhereverItLies)
{
    // The desktop's reader finds the program behind every quoting of the Exec line; once the
    // program is removed or loses its execute permission, the entry is off.
    const QString odd = home.filePath(QStringLiteral("My \"Apps\" $HOME/hal`ve\\t 100%"));
    ASSERT_TRUE(makeProgram(odd));
    const LoginItemManager oddManager(autostart(), odd);
    oddManager.setEnabled(true);
    EXPECT_TRUE(oddManager.isEnabled()) << readEntry().toStdString();
    // The desktop's reader finds the program as this one: renewing leaves the entry as it is.
    const QByteArray written = readEntry();
    oddManager.renewEntry();
    EXPECT_EQ(readEntry(), written);
    ASSERT_TRUE(QFile::setPermissions(odd, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(oddManager.isEnabled());
    EXPECT_TRUE(oddManager.startsMissingProgram());
    ASSERT_TRUE(QFile::remove(odd));
    EXPECT_TRUE(oddManager.startsMissingProgram());
}
