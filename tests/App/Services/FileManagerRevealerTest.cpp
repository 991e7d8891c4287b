/*
 * Exercises revealing files over D-Bus, with a fake file manager on a private bus. A reveal ends
 * in a finished signal carrying a bool: true once ShowItems was answered, false when nobody owned
 * the name or no reply came in time, and then the containing folder goes to the opener callback.
 * The suite shares one bus, while the list of opened folders belongs to each test. A fake holds
 * the service name only as long as it lives, so tests decide by its scope whether a file manager
 * exists.
 */
#include "Services/FileManagerRevealer.h"

#include "Support/DBusMockBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::DBusMockBus;

// A file manager on its own connection to the private bus: it records ShowItems calls and
// answers them, or never answers.
class FakeFileManager : public QDBusVirtualObject
{
public:
    // The UUID matters because QtDBus keeps connections by name for the whole process: a repeated
    // name would give back the earlier connection.
    FakeFileManager(const QString &address, bool answers)
        : m_connectionName(QStringLiteral("file-manager-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
        , m_bus(QDBusConnection::connectToBus(address, m_connectionName))
        , m_answers(answers)
    {
        // The object comes before the service name, so a caller that sees the name owned finds
        // something there to handle its call.
        m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this);
        m_registered = m_bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FakeFileManager() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        // This drops only the named reference; the connection itself lasts until m_bus is
        // destroyed with the other members.
        QDBusConnection::disconnectFromBus(m_connectionName);
    }

    bool isRegistered() const { return m_registered; }
    const QList<QDBusMessage> &calls() const { return m_calls; }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        m_calls.append(message);
        if (m_answers)
            connection.send(message.createReply());
        // True tells QtDBus that the message was handled, so it sends no error of its own and a
        // silent fake leaves the caller waiting.
        return true;
    }

private:
    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_answers;
    bool m_registered = false;
    QList<QDBusMessage> m_calls;
};

class FileManagerRevealerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { bus = new DBusMockBus; }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(bus->isRunning()) << bus->errorString().toStdString(); }

    // Reveals and waits for the outcome: whether the file manager took it.
    std::optional<bool> revealed(const QStringList &paths)
    {
        FileManagerRevealer revealer(
            bus->connection(),
            [this](const QUrl &folder) {
                openedFolders.append(folder);
                return true;
            },
            std::chrono::milliseconds(300));
        QSignalSpy finished(&revealer, &FileManagerRevealer::finished);
        revealer.reveal(paths);
        // The wait is ten times the revealer's limit of 300 ms, so nullopt means that no outcome
        // came. It counts only emissions made from here on, so finished has to arrive after reveal
        // has returned.
        if (!finished.wait(3000))
            return std::nullopt;
        return finished.first().first().toBool();
    }

    static inline DBusMockBus *bus = nullptr;
    QList<QUrl> openedFolders;
};

TEST_F(FileManagerRevealerTest, TheFileManagerShowsTheFilesSelected)
{
    FakeFileManager fileManager(bus->address(), true);
    ASSERT_TRUE(fileManager.isRegistered());
    const QString awkward = QStringLiteral("/home/user/Restore #1/-data 数据?.txt");
    EXPECT_EQ(revealed({awkward}), true);
    ASSERT_EQ(fileManager.calls().size(), 1);
    const QDBusMessage call = fileManager.calls().first();
    EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(call.member(), QStringLiteral("ShowItems"));
    ASSERT_EQ(call.arguments().size(), 2);
    const QStringList uris = call.arguments().at(0).toStringList();
    ASSERT_EQ(uris.size(), 1);
    // A bare '#' or '?' would end the path part of the URL, so the name survives this round trip
    // only when both were percent-encoded.
    EXPECT_EQ(QUrl(uris.first()).toLocalFile(), awkward);
    EXPECT_TRUE(uris.first().startsWith(QStringLiteral("file:///home/user/Restore%20%231/")));
    EXPECT_EQ(call.arguments().at(1).toString(), QString());
    EXPECT_TRUE(openedFolders.isEmpty());
}

TEST_F(FileManagerRevealerTest, WithoutAnAnsweringFileManagerTheFolderIsOpened)
{
    // Nobody owns the name.
    EXPECT_EQ(revealed({QStringLiteral("/srv/exports/halvet.log")}), false);
    EXPECT_EQ(openedFolders, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/exports"))});

    // A file manager that never answers is given up after the limit.
    openedFolders.clear();
    // Created only now, since the first half needs the name without an owner.
    FakeFileManager silent(bus->address(), false);
    ASSERT_TRUE(silent.isRegistered());
    EXPECT_EQ(revealed({QStringLiteral("/srv/exports/Halvet-Restore-1a2b3c4d-20250101-120000")}), false);
    // The call did arrive, so the false above comes from the time limit and not from a missing
    // service.
    EXPECT_EQ(silent.calls().size(), 1);
    EXPECT_EQ(openedFolders, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/exports"))});
}

} // namespace
} // namespace halvet
