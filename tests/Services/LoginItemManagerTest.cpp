#include "Services/LoginItemError.h"
#include "Services/LoginItemManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace halvet;

namespace {

class LoginItemManagerTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    QString autostart() const { return home.filePath(QStringLiteral("config/autostart")); }
    LoginItemManager manager() const { return LoginItemManager(autostart(), QStringLiteral("/opt/halvet/bin/halvet")); }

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
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/halvet/bin/halvet\"\n"));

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
    const QByteArray enabledEntry = "[Desktop Entry]\nType=Application\nExec=/old/place\n# marker\n";
    const QByteArray hiddenEntry = "[Desktop Entry]\nType=Application\nExec=/old/place\nHidden=true\n";
    const QByteArray gnomeOffEntry = "[Desktop Entry]\nExec=/old/place\nX-GNOME-Autostart-enabled=false\n";
    const QByteArray otherGroupEntry = "[Desktop Entry]\nExec=/old/place\n[Desktop Action x]\nHidden=true\n";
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
