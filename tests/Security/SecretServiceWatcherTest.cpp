// The moments the keyring may answer a read it did not answer before, heard on a private bus: its
// service appearing, and a change of one of its collections (an unlock).
#include "Security/SecretServiceWatcher.h"
#include "Support/DBusMockBus.h"
#include "Support/MissingTestTool.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(SecretServiceWatcherTest, TheKeyringAppearingOrChangingACollectionIsHeard)
{
    test::DBusMockBus bus;
    if (!bus.isRunning())
        HALVET_SKIP_WITHOUT_TOOL(bus.errorString().toStdString());
    SecretServiceWatcher watcher(bus.connection());
    QSignalSpy heard(&watcher, &SecretServiceWatcher::keyringMayAnswer);

    // The keyring's daemon starts late (at login, say) and takes its name.
    QDBusConnection keyring = QDBusConnection::connectToBus(bus.address(), QStringLiteral("halvet-test-late-keyring"));
    ASSERT_TRUE(keyring.isConnected());
    ASSERT_TRUE(keyring.registerService(QStringLiteral("org.freedesktop.secrets")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.count() == 1; }));

    // It unlocks its login collection.
    QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/secrets"),
                                                      QStringLiteral("org.freedesktop.Secret.Service"),
                                                      QStringLiteral("CollectionChanged"));
    changed << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")));
    ASSERT_TRUE(keyring.send(changed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.count() == 2; }));
    QDBusConnection::disconnectFromBus(QStringLiteral("halvet-test-late-keyring"));
}

} // namespace
} // namespace halvet
