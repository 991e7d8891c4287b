#include "Services/GuardDecision.h"
#include "Services/LinuxSystemGuard.h"

#include "Persistence/BackupPlan.h"
#include "Platform/PortalInhibitor.h"
#include "Support/DBusMockBus.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <vector>
#include <unistd.h>

using namespace halvet;
using halvet::test::DBusMockBus;

namespace {

const QString nmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");

// Polls until the condition holds; the mocks and the network monitor answer asynchronously.
bool eventually(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

struct Inhibitor
{
    QString what, who, why, mode;
};

QList<Inhibitor> listInhibitors(const DBusMockBus &bus)
{
    const QDBusMessage reply = bus.call(logindService, logindPath, QStringLiteral("org.freedesktop.login1.Manager"),
                                        QStringLiteral("ListInhibitors"));
    QList<Inhibitor> result;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        Inhibitor inhibitor;
        uint uid = 0, pid = 0;
        argument.beginStructure();
        argument >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> uid >> pid;
        argument.endStructure();
        result.append(inhibitor);
    }
    argument.endArray();
    return result;
}

// Sets UPower's mock: on battery or mains, and the display device's battery level (none: no battery).
void setPower(const DBusMockBus &bus, bool onBattery, std::optional<double> percentage)
{
    ASSERT_EQ(bus.setProperty(upowerService, upowerPath, upowerService, QStringLiteral("OnBattery"), onBattery).type(),
              QDBusMessage::ReplyMessage);
    const QDBusMessage reply = bus.callMock(
        upowerService, upowerPath, QStringLiteral("SetupDisplayDevice"),
        {quint32(percentage ? 2 : 0), quint32(onBattery ? 2 : 1), percentage.value_or(0.0), percentage.value_or(0.0),
         100.0, 0.0, qint64(0), qint64(0), percentage.has_value(), QString(), quint32(1)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

// Sets NetworkManager's global state (NMState) and metered flag (NMMetered).
void setNetwork(const DBusMockBus &bus, uint state, uint metered)
{
    ASSERT_EQ(bus.setProperty(nmService, nmPath, nmService, QStringLiteral("Metered"), metered).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_EQ(bus.setProperty(nmService, nmPath, nmService, QStringLiteral("State"), state).type(),
              QDBusMessage::ReplyMessage);
}

constexpr uint nmConnectedGlobal = 70;
constexpr uint nmDisconnected = 20;
constexpr uint nmMeteredYes = 1;
constexpr uint nmMeteredNo = 2;
constexpr uint nmMeteredGuessYes = 3;

class LinuxSystemGuardTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        bus = new DBusMockBus;
        ASSERT_TRUE(bus->isRunning()) << bus->errorString().toStdString();
        for (const char *name : {"logind", "upower", "networkmanager"})
            ASSERT_TRUE(bus->startTemplate(QString::fromLatin1(name))) << bus->errorString().toStdString();
        // The template has no Metered property; NetworkManager has had one since 1.0.6.
        const QDBusMessage added = bus->callMock(nmService, nmPath, QStringLiteral("AddProperty"),
                                                 {nmService, QStringLiteral("Metered"),
                                                  QVariant::fromValue(QDBusVariant(quint32(nmMeteredNo)))});
        ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }

    static inline DBusMockBus *bus = nullptr;
    QTemporaryDir home;
    QTemporaryDir noPowerSupplies;
};

} // namespace

TEST_F(LinuxSystemGuardTest, DecisionsFollowTheMockedServices)
{
    ASSERT_NE(bus, nullptr);
    const LinuxSystemGuard guard(true, bus->connection(), noPowerSupplies.path(), home.path());

    struct Case
    {
        const char *name;
        uint nmState;
        uint metered;
        bool onBattery;
        std::optional<double> percentage;
        PlanSystemGuards switches;
        bool requiresNetwork;
        SystemEnvironmentSnapshot expectedSnapshot;
        GuardDecision expected;
    };
    const PlanSystemGuards allOn{true, true, true};
    const PlanSystemGuards noHotspotPause{true, false, true};
    const PlanSystemGuards noBatteryPause{true, true, false};
    const Case cases[] = {
        {"online, mains", nmConnectedGlobal, nmMeteredNo, false, std::nullopt, allOn, true,
         {true, true, false, true, std::nullopt}, GuardDecision::allow()},
        {"offline", nmDisconnected, nmMeteredNo, false, std::nullopt, allOn, true,
         {true, false, false, true, std::nullopt}, GuardDecision::deferNetworkOffline()},
        {"offline but the run needs no network", nmDisconnected, nmMeteredNo, false, std::nullopt, allOn, false,
         {true, false, false, true, std::nullopt}, GuardDecision::allow()},
        {"metered connection", nmConnectedGlobal, nmMeteredYes, false, std::nullopt, allOn, true,
         {true, true, true, true, std::nullopt}, GuardDecision::deferPersonalHotspot()},
        {"phone hotspot (guessed metered)", nmConnectedGlobal, nmMeteredGuessYes, false, std::nullopt, allOn, true,
         {true, true, true, true, std::nullopt}, GuardDecision::deferPersonalHotspot()},
        {"hotspot, plan does not pause there", nmConnectedGlobal, nmMeteredGuessYes, false, std::nullopt,
         noHotspotPause, true, {true, true, true, true, std::nullopt}, GuardDecision::allow()},
        {"battery 19 %", nmConnectedGlobal, nmMeteredNo, true, 19.0, allOn, true, {true, true, false, false, 19},
         GuardDecision::deferLowBattery(19)},
        {"battery 19.9 % truncates to 19", nmConnectedGlobal, nmMeteredNo, true, 19.9, allOn, true,
         {true, true, false, false, 19}, GuardDecision::deferLowBattery(19)},
        {"battery 20 %", nmConnectedGlobal, nmMeteredNo, true, 20.0, allOn, true, {true, true, false, false, 20},
         GuardDecision::allow()},
        {"battery 19 %, plan does not pause on battery", nmConnectedGlobal, nmMeteredNo, true, 19.0, noBatteryPause,
         true, {true, true, false, false, 19}, GuardDecision::allow()},
        {"mains with a battery at 5 %", nmConnectedGlobal, nmMeteredNo, false, 5.0, allOn, true,
         {true, true, false, true, 5}, GuardDecision::allow()},
        {"offline and low battery: the network decides", nmDisconnected, nmMeteredNo, true, 10.0, allOn, true,
         {true, false, false, false, 10}, GuardDecision::deferNetworkOffline()},
        {"offline and low battery, no network needed", nmDisconnected, nmMeteredNo, true, 10.0, allOn, false,
         {true, false, false, false, 10}, GuardDecision::deferLowBattery(10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setNetwork(*bus, c.nmState, c.metered);
        setPower(*bus, c.onBattery, c.percentage);
        EXPECT_TRUE(eventually([&] { return guard.currentSnapshot() == c.expectedSnapshot; }))
            << "online " << guard.currentSnapshot().isNetworkOnline << " metered "
            << guard.currentSnapshot().isExpensiveOrHotspotNetwork;
        BackupPlan plan;
        plan.guards = c.switches;
        // Without a snapshot the guard reads the services itself; the two-argument form needs the network.
        EXPECT_EQ(guard.evaluateAutomatedBackup(plan, std::nullopt, c.requiresNetwork), c.expected);
        if (c.requiresNetwork) {
            EXPECT_EQ(guard.evaluateAutomatedBackup(plan, std::nullopt), c.expected);
        }
    }
    setNetwork(*bus, nmConnectedGlobal, nmMeteredNo);
    setPower(*bus, false, std::nullopt);
}

TEST_F(LinuxSystemGuardTest, WithoutTheMonitorTheNetworkIsAlwaysUsable)
{
    ASSERT_NE(bus, nullptr);
    setNetwork(*bus, nmDisconnected, nmMeteredYes);
    const LinuxSystemGuard guard(false, bus->connection(), noPowerSupplies.path(), home.path());
    // A guard that watches the network sees it offline by now.
    const LinuxSystemGuard watching(true, bus->connection(), noPowerSupplies.path(), home.path());
    ASSERT_TRUE(eventually([&] { return !watching.currentSnapshot().isNetworkOnline; }));
    const SystemEnvironmentSnapshot snapshot = guard.currentSnapshot();
    EXPECT_TRUE(snapshot.isNetworkOnline);
    EXPECT_FALSE(snapshot.isExpensiveOrHotspotNetwork);
    BackupPlan plan;
    EXPECT_EQ(guard.evaluateAutomatedBackup(plan, std::nullopt), GuardDecision::allow());
    // A snapshot of the caller's own is used as given.
    EXPECT_EQ(guard.evaluateAutomatedBackup(plan, SystemEnvironmentSnapshot{true, false, false, true, std::nullopt}),
              GuardDecision::deferNetworkOffline());
    setNetwork(*bus, nmConnectedGlobal, nmMeteredNo);
}

// A snapshot gives the power UPower last signalled and never asks it: a UPower that hangs
// costs the caller nothing, and its last word stands until it speaks again.
TEST_F(LinuxSystemGuardTest, PowerIsTheLastSignalledReadingEvenWhileUPowerHangs)
{
    ASSERT_NE(bus, nullptr);
    const LinuxSystemGuard guard(false, bus->connection(), noPowerSupplies.path(), home.path());
    const auto power = [&] {
        const SystemEnvironmentSnapshot snapshot = guard.currentSnapshot();
        return PowerSourceInfo{snapshot.isOnACPower, snapshot.batteryPercentage};
    };
    setPower(*bus, true, 20.0);
    // One signal last, so that every earlier one is handled once its reading shows.
    ASSERT_EQ(bus->setProperty(upowerService, upowerPath + QStringLiteral("/devices/DisplayDevice"),
                               QStringLiteral("org.freedesktop.UPower.Device"), QStringLiteral("Percentage"), 19.0)
                  .type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(eventually([&] { return power() == PowerSourceInfo{false, 19}; }));

    bus->freezeTemplate(QStringLiteral("upower"));
    for (int reading = 0; reading < 3; ++reading)
        EXPECT_EQ(power(), (PowerSourceInfo{false, 19}));
    bus->thawTemplate(QStringLiteral("upower"));

    setPower(*bus, false, 80.0);
    EXPECT_TRUE(eventually([&] { return power() == PowerSourceInfo{true, 80}; }));
    setPower(*bus, false, std::nullopt);
    EXPECT_TRUE(eventually([&] { return power() == PowerSourceInfo{true, std::nullopt}; }));
}

TEST_F(LinuxSystemGuardTest, SleepInhibitorIsTakenAndReleasedOnce)
{
    ASSERT_NE(bus, nullptr);
    const LinuxSystemGuard guard(false, bus->connection(), noPowerSupplies.path(), home.path());
    const std::shared_ptr<SleepAssertionToken> token = guard.acquireSleepAssertion(QStringLiteral("Backing up Home"));
    ASSERT_TRUE(token->isActiveOnSystem());
    const QList<Inhibitor> held = listInhibitors(*bus);
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].what, QStringLiteral("idle"));
    EXPECT_EQ(held[0].who, QStringLiteral("Halvet"));
    EXPECT_EQ(held[0].why, QStringLiteral("Backing up Home"));
    EXPECT_EQ(held[0].mode, QStringLiteral("block"));

    token->release();
    EXPECT_TRUE(eventually([&] { return listInhibitors(*bus).isEmpty(); }));

    // A second release must not close a descriptor that now belongs to someone else: fill the
    // lowest free descriptors (the released one among them) and check they all stay open.
    QTemporaryDir folder;
    std::vector<int> others;
    for (int i = 0; i < 64; ++i) {
        others.push_back(::open(QFile::encodeName(folder.filePath(QStringLiteral("f"))).constData(),
                                O_CREAT | O_RDWR | O_CLOEXEC, 0600));
        ASSERT_GE(others.back(), 0);
    }
    token->release();
    for (const int other : others) {
        EXPECT_NE(::fcntl(other, F_GETFD), -1) << "descriptor " << other << " was closed";
        ::close(other);
    }
    EXPECT_TRUE(token->isActiveOnSystem()); // fixed at creation
}

TEST_F(LinuxSystemGuardTest, DroppingTheLastOwnerReleasesTheInhibitor)
{
    ASSERT_NE(bus, nullptr);
    const LinuxSystemGuard guard(false, bus->connection(), noPowerSupplies.path(), home.path());
    {
        const std::shared_ptr<SleepAssertionToken> first = guard.acquireSleepAssertion(QStringLiteral("one"));
        const std::shared_ptr<SleepAssertionToken> second = guard.acquireSleepAssertion(QStringLiteral("two"));
        EXPECT_EQ(listInhibitors(*bus).size(), 2);
    }
    EXPECT_TRUE(eventually([&] { return listInhibitors(*bus).isEmpty(); }));
}

// ---- The desktop portal's inhibition, taken with logind's on a bus that serves as both the
// system and the session bus.

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The argument lists of the calls of a method that a dbusmock object logged.
QList<QVariantList> loggedCalls(const DBusMockBus &bus, const QString &service, const QString &path,
                                const QString &method)
{
    const QDBusMessage reply = bus.callMock(service, path, QStringLiteral("GetMethodCalls"), {method});
    QList<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        qulonglong time = 0;
        QVariantList arguments;
        argument.beginStructure();
        argument >> time;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant value;
            argument >> value;
            arguments.append(value.variant());
        }
        argument.endArray();
        argument.endStructure();
        calls.append(arguments);
    }
    argument.endArray();
    return calls;
}

// The portal's requests as Inhibit() was called: flags, reason and the request's path.
struct PortalRequest
{
    uint flags = 0;
    QString reason;
    QString path;
};

QList<PortalRequest> portalRequests(const DBusMockBus &bus)
{
    QList<PortalRequest> requests;
    for (const QVariantList &call : loggedCalls(bus, portalService, portalPath, QStringLiteral("Inhibit"))) {
        if (call.size() != 3)
            continue;
        QVariantMap options;
        call.at(2).value<QDBusArgument>() >> options;
        requests.append({call.at(1).toUInt(), options.value(QStringLiteral("reason")).toString(),
                         PortalInhibitor::requestPath(bus.connection(),
                                                      options.value(QStringLiteral("handle_token")).toString())});
    }
    return requests;
}

qsizetype closeCalls(const DBusMockBus &bus, const QString &requestPath)
{
    return loggedCalls(bus, portalService, requestPath, QStringLiteral("Close")).size();
}

// A bus of its own per test, serving logind and, when asked, the portal.
class LinuxSystemGuardPortalTest : public ::testing::Test
{
protected:
    void startServices(bool withPortal, const QJsonObject &portalParameters = {})
    {
        ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
        ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"))) << bus.errorString().toStdString();
        if (withPortal) {
            ASSERT_TRUE(bus.startTemplate(QStringLiteral("xdg_desktop_portal"), portalParameters))
                << bus.errorString().toStdString();
        }
    }

    // The bus serves as the system and the session bus.
    LinuxSystemGuard makeGuard() const
    {
        return LinuxSystemGuard(false, bus.connection(), bus.connection(), supplies.path(), home.path());
    }

    DBusMockBus bus;
    QTemporaryDir home;
    QTemporaryDir supplies;
};

TEST_F(LinuxSystemGuardPortalTest, PortalInhibitionIsTakenAndReleasedWithTheLogindLock)
{
    ASSERT_NO_FATAL_FAILURE(startServices(true));
    const LinuxSystemGuard guard = makeGuard();

    std::shared_ptr<SleepAssertionToken> token = guard.acquireSleepAssertion(QStringLiteral("Backing up Home"));
    EXPECT_TRUE(token->isActiveOnSystem());
    // Idle system sleep is held off; the session still goes idle, so the screen saver and the
    // screen lock work as usual (they heed the portal's idle flag), and logind's "block" on
    // "idle" leaves a suspend the user asks for alone.
    const QList<Inhibitor> held = listInhibitors(bus);
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].what, QStringLiteral("idle"));
    EXPECT_EQ(held[0].mode, QStringLiteral("block"));
    const QList<PortalRequest> requests = portalRequests(bus);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].flags, PortalInhibitor::kSuspend);
    EXPECT_EQ(requests[0].reason, QStringLiteral("Backing up Home"));
    EXPECT_EQ(closeCalls(bus, requests[0].path), 0);

    token->release();
    EXPECT_TRUE(eventually([&] { return listInhibitors(bus).isEmpty(); }));
    EXPECT_EQ(closeCalls(bus, requests[0].path), 1);
    token->release();
    token.reset();
    EXPECT_EQ(closeCalls(bus, requests[0].path), 1);

    // Dropping the last owner releases both as well.
    guard.acquireSleepAssertion(QStringLiteral("second"));
    const QList<PortalRequest> after = portalRequests(bus);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(closeCalls(bus, after[1].path), 1);
    EXPECT_TRUE(eventually([&] { return listInhibitors(bus).isEmpty(); }));
}

TEST_F(LinuxSystemGuardPortalTest, APortalThatAnswersLateIsStillReleased)
{
    // A portal that takes the inhibition but answers after the guard stopped waiting: the
    // inhibition must not outlive the backup.
    ASSERT_NO_FATAL_FAILURE(startServices(true, {{"reply_delay_ms", 4000}}));
    const LinuxSystemGuard guard = makeGuard();

    const std::shared_ptr<SleepAssertionToken> token = guard.acquireSleepAssertion(QStringLiteral("backup"));
    EXPECT_TRUE(token->isActiveOnSystem()); // logind's lock
    const QList<PortalRequest> requests = portalRequests(bus);
    ASSERT_EQ(requests.size(), 1);
    token->release();
    EXPECT_EQ(closeCalls(bus, requests[0].path), 1);
}

TEST_F(LinuxSystemGuardPortalTest, WithoutAPortalOnlyLogindIsAsked)
{
    ASSERT_NO_FATAL_FAILURE(startServices(false));
    const LinuxSystemGuard guard = makeGuard();
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<SleepAssertionToken> token = guard.acquireSleepAssertion(QStringLiteral("backup"));
    EXPECT_LT(timer.elapsed(), 1500) << "an absent portal must not cost the time-out";
    EXPECT_TRUE(token->isActiveOnSystem());
    EXPECT_EQ(listInhibitors(bus).size(), 1);
    token->release();
    EXPECT_TRUE(eventually([&] { return listInhibitors(bus).isEmpty(); }));
}

// A bus on which no service runs: every reading is unknown and falls back as documented.
TEST(LinuxSystemGuardAbsentServicesTest, UnknownReadingsFallBack)
{
    DBusMockBus emptyBus;
    ASSERT_TRUE(emptyBus.isRunning()) << emptyBus.errorString().toStdString();
    QTemporaryDir home;

    // No UPower: the kernel's power-supply folder is read instead.
    QTemporaryDir supplies;
    for (const auto &[name, content] :
         {std::pair{"AC/type", "Mains"}, std::pair{"AC/online", "0"}, std::pair{"BAT0/type", "Battery"},
          std::pair{"BAT0/status", "Discharging"}, std::pair{"BAT0/capacity", "19"}}) {
        const QString path = supplies.filePath(QString::fromLatin1(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const LinuxSystemGuard guard(true, emptyBus.connection(), supplies.path(), home.path());
    EXPECT_TRUE(eventually([&] { return !guard.currentSnapshot().isOnACPower; }));
    SystemEnvironmentSnapshot snapshot = guard.currentSnapshot();
    EXPECT_TRUE(snapshot.isNetworkOnline);
    EXPECT_FALSE(snapshot.isExpensiveOrHotspotNetwork);
    EXPECT_FALSE(snapshot.isOnACPower);
    EXPECT_EQ(snapshot.batteryPercentage, 19);
    // The folder tells no change by itself; the snapshots that follow one show it.
    {
        QFile online(supplies.filePath(QStringLiteral("AC/online")));
        ASSERT_TRUE(online.open(QIODevice::WriteOnly | QIODevice::Truncate));
        online.write("1");
    }
    EXPECT_TRUE(eventually([&] { return guard.currentSnapshot().isOnACPower; }));

    // No logind: a token that holds nothing.
    const std::shared_ptr<SleepAssertionToken> token = guard.acquireSleepAssertion(QStringLiteral("backup"));
    EXPECT_FALSE(token->isActiveOnSystem());
    token->release();

    // NetworkManager appearing and going away again: offline while it says so, unknown after.
    ASSERT_TRUE(emptyBus.startTemplate(QStringLiteral("networkmanager"), {{"State", int(nmDisconnected)}}))
        << emptyBus.errorString().toStdString();
    EXPECT_TRUE(eventually([&] { return !guard.currentSnapshot().isNetworkOnline; }));
    emptyBus.stopTemplate(QStringLiteral("networkmanager"));
    EXPECT_TRUE(eventually([&] { return guard.currentSnapshot().isNetworkOnline; }));
}

TEST(LinuxSystemGuardAbsentServicesTest, NoBusAtAllReadsAsUnknown)
{
    QTemporaryDir home;
    QTemporaryDir supplies;
    const LinuxSystemGuard guard(true, QDBusConnection(QStringLiteral("no-such-connection")), supplies.path(),
                                 home.path());
    EXPECT_EQ(guard.currentSnapshot(), (SystemEnvironmentSnapshot{true, true, false, true, std::nullopt}));
    EXPECT_FALSE(guard.acquireSleepAssertion(QStringLiteral("backup"))->isActiveOnSystem());
}
