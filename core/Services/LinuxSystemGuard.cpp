/*
 * Gathers network, power and folder access into snapshots and judges plans on them. The monitors
 * push changes through networkChanged and powerChanged into fields guarded by m_lock, and
 * currentSnapshot copies those fields and adds the folder probe. Evaluation uses the caller's
 * snapshot or takes a new one, then leaves the rules to GuardDecision.
 */
#include "LinuxSystemGuard.h"

#include "FullDiskAccessProbe.h"
#include "Persistence/BackupPlan.h"
#include "Platform/NetworkManagerMonitor.h"
#include "Platform/UPowerMonitor.h"

#include <QCoreApplication>
#include <QDir>

#include <utility>

namespace halvet {

namespace {
// Naming a connection that was never opened gives an unconnected object, so the bus members always
// hold something and isConnected can be asked of it.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("halvet-no-bus"));
}

// QtDBus needs the application object; without it the guard asks no service.
QDBusConnection defaultBus(QDBusConnection::BusType type)
{
    if (QCoreApplication::instance())
        return type == QDBusConnection::SystemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
    return noBus();
}
} // namespace

LinuxSystemGuard::LinuxSystemGuard(bool startNetworkMonitor)
    : LinuxSystemGuard(startNetworkMonitor, defaultBus(QDBusConnection::SystemBus),
                       defaultBus(QDBusConnection::SessionBus), QStringLiteral("/sys/class/power_supply"),
                       QDir::homePath())
{
}

LinuxSystemGuard::LinuxSystemGuard(bool startNetworkMonitor, QDBusConnection bus, QString powerSupplyRoot,
                                   QString homeDirectory)
    : LinuxSystemGuard(startNetworkMonitor, std::move(bus), noBus(), std::move(powerSupplyRoot),
                       std::move(homeDirectory))
{
}

LinuxSystemGuard::LinuxSystemGuard(bool startNetworkMonitor, QDBusConnection bus, QDBusConnection sessionBus,
                                   QString powerSupplyRoot, QString homeDirectory)
    : m_bus(std::move(bus))
    , m_sessionBus(std::move(sessionBus))
    , m_powerSupplyRoot(std::move(powerSupplyRoot))
    , m_homeDirectory(std::move(homeDirectory))
{
    // Built in the body, after the lock and the reading fields exist, because the callbacks write
    // them through this.
    m_powerMonitor = std::make_unique<UPowerMonitor>(m_bus, m_powerSupplyRoot,
                                                     [this](const PowerSourceInfo &power) { powerChanged(power); });
    // Without this monitor networkChanged is not called, and the initial online, unmetered values
    // stand.
    if (startNetworkMonitor && m_bus.isConnected())
        m_monitor = std::make_unique<NetworkManagerMonitor>(m_bus, [this](const NetworkState &state) {
            networkChanged(state);
        });
}

// Both monitors go while the lock and fields their callbacks use are still alive. The destructor
// is defined here because the header only forward-declares the monitor types, and unique_ptr needs
// them complete to delete them.
LinuxSystemGuard::~LinuxSystemGuard()
{
    m_monitor.reset();
    m_powerMonitor.reset();
}

void LinuxSystemGuard::networkChanged(const NetworkState &state)
{
    std::lock_guard guard(m_lock);
    m_latestOnline = state.isOnline;
    m_latestExpensive = state.isExpensive;
}

void LinuxSystemGuard::powerChanged(const PowerSourceInfo &power)
{
    std::lock_guard guard(m_lock);
    m_latestPower = power;
}

SystemEnvironmentSnapshot LinuxSystemGuard::currentSnapshot() const
{
    SystemEnvironmentSnapshot snapshot;
    {
        // The lock covers just the copy, so the four values belong together. It is released before
        // the refresh, since powerChanged takes the same non-recursive mutex, and before the
        // probe, whose file access would hold up the callbacks.
        std::lock_guard guard(m_lock);
        snapshot.isNetworkOnline = m_latestOnline;
        snapshot.isExpensiveOrHotspotNetwork = m_latestExpensive;
        snapshot.isOnACPower = m_latestPower.isOnACPower;
        snapshot.batteryPercentage = m_latestPower.batteryPercentage;
    }
    // The kernel's power-supply folder tells no change by itself: the next snapshot has it.
    m_powerMonitor->refreshUnlessFollowed();
    snapshot.hasFullDiskAccess = FullDiskAccessProbe::hasFullDiskAccess(m_homeDirectory);
    return snapshot;
}

// Assumes a run that needs the network, so both network checks apply.
GuardDecision LinuxSystemGuard::evaluateAutomatedBackup(const BackupPlan &plan,
                                                        const std::optional<SystemEnvironmentSnapshot> &snapshot) const
{
    return evaluateAutomatedBackup(plan, snapshot, true);
}

GuardDecision LinuxSystemGuard::evaluateAutomatedBackup(const BackupPlan &plan,
                                                        const std::optional<SystemEnvironmentSnapshot> &snapshot,
                                                        bool requiresNetwork) const
{
    // A snapshot is taken only when none is given; passing one lets several plans be judged on the
    // same reading.
    return GuardDecision::forPlan(plan.guards, snapshot ? *snapshot : currentSnapshot(), requiresNetwork);
}

// Each call makes a separate token, and the guard keeps no pointer to it, so its lifetime rests
// with the caller.
std::shared_ptr<SleepAssertionToken> LinuxSystemGuard::acquireSleepAssertion(const QString &reason) const
{
    return std::make_shared<SleepAssertionToken>(reason, m_bus, m_sessionBus);
}

} // namespace halvet
