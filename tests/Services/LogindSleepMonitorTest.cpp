#include "Platform/LogindSleepMonitor.h"

#include "Support/DBusMockBus.h"
#include "Support/EventLoopProbe.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace halvet;
using halvet::test::DBusMockBus;

namespace {

const QString sleepLogindService = QStringLiteral("org.freedesktop.login1");
const QString sleepLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

void emitPrepareForSleep(const DBusMockBus &bus, bool goingToSleep)
{
    const QDBusMessage reply =
        bus.callMock(sleepLogindService, sleepLogindPath, QStringLiteral("EmitSignal"),
                     {managerInterface, QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
                      QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(goingToSleep))})});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

} // namespace

TEST(LogindSleepMonitorTest, ReportsOnlyTheResumeAnnouncedByLogind)
{
    DBusMockBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"))) << bus.errorString().toStdString();

    LogindSleepMonitor monitor(bus.connection());
    QSignalSpy resumed(&monitor, &LogindSleepMonitor::resumedFromSleep);

    // Going to sleep is not a resume; the resume that follows is reported once.
    emitPrepareForSleep(bus, true);
    emitPrepareForSleep(bus, false);
    ASSERT_TRUE(resumed.wait(5000));
    EXPECT_EQ(resumed.count(), 1);

    // Another client sending the same signal is not logind.
    const QString spooferName = QStringLiteral("halvet-test-spoofer");
    {
        QDBusConnection spoofer = QDBusConnection::connectToBus(bus.address(), spooferName);
        ASSERT_TRUE(spoofer.isConnected());
        QDBusMessage spoofed = QDBusMessage::createSignal(sleepLogindPath, managerInterface, QStringLiteral("PrepareForSleep"));
        spoofed << false;
        ASSERT_TRUE(spoofer.send(spoofed));
        spoofer.interface()->isServiceRegistered(sleepLogindService); // a round trip: the signal has left
    }
    QDBusConnection::disconnectFromBus(spooferName);
    emitPrepareForSleep(bus, false);
    ASSERT_TRUE(resumed.wait(5000));
    // A call to the bus on the monitor's connection: every signal routed to it before has been
    // read by then, and is delivered once the posted events are.
    ASSERT_TRUE(bus.isServiceRegistered(sleepLogindService));
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(resumed.count(), 2);
}

TEST(LogindSleepMonitorTest, WithoutABusNothingHappens)
{
    const LogindSleepMonitor monitor(QDBusConnection(QStringLiteral("halvet-test-no-such-bus")));
    QSignalSpy resumed(&monitor, &LogindSleepMonitor::resumedFromSleep);
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(resumed.count(), 0);
}
