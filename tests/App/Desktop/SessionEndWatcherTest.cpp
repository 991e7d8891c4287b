#include "App/SessionEndWatcher.h"

#include "Support/DBusMockBus.h"
#include "Support/EventLoopProbe.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::DBusMockBus;

// The session manager's "die" reaches the application as a quit event. It is held back and
// reported until the application's own quit path lets it through.
TEST(SessionEndWatcherTest, TheSessionManagersQuitIsHeldUntilTheQuitPathAllowsIt)
{
    bool allowed = false;
    SessionEndWatcher watcher(QDBusConnection(QStringLiteral("halvet-test-no-such-bus")), [&] { return allowed; });
    QSignalSpy ending(&watcher, &SessionEndWatcher::sessionEnding);
    QEvent quit(QEvent::Quit);
    EXPECT_TRUE(QCoreApplication::sendEvent(QCoreApplication::instance(), &quit));
    EXPECT_EQ(ending.count(), 1);
    // Other events, and quit events for other objects, pass.
    QEvent other(QEvent::ApplicationStateChange);
    EXPECT_FALSE(watcher.eventFilter(QCoreApplication::instance(), &other));
    QObject somethingElse;
    EXPECT_FALSE(watcher.eventFilter(&somethingElse, &quit));
    // Once the quit path has ended the work, its own quit goes through.
    allowed = true;
    EXPECT_FALSE(watcher.eventFilter(QCoreApplication::instance(), &quit));
    EXPECT_EQ(ending.count(), 1);
}

TEST(SessionEndWatcherTest, AShutdownAnnouncedByLogindEndsTheSessionACancelledOneDoesNot)
{
    DBusMockBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"))) << bus.errorString().toStdString();
    SessionEndWatcher watcher(bus.connection(), [] { return false; });
    QSignalSpy ending(&watcher, &SessionEndWatcher::sessionEnding);

    const auto announce = [&](bool starting) {
        const QDBusMessage reply = bus.callMock(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), QStringLiteral("EmitSignal"),
            {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"), QStringLiteral("b"),
             QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(starting))})});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    };
    announce(false);
    announce(true);
    ASSERT_TRUE(ending.wait(5000));
    // A call to the bus on the watcher's connection: every signal routed to it before has been
    // read by then, and is delivered once the posted events are.
    ASSERT_TRUE(bus.isServiceRegistered(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(ending.count(), 1);
}

} // namespace
} // namespace halvet
