#include "LinuxSystemGuard.h"

#include "FullDiskAccessProbe.h"
#include "Persistence/BackupPlan.h"
#include "Platform/NetworkManagerMonitor.h"
#include "Platform/SysfsPowerSupplyReader.h"
#include "Platform/UPowerClient.h"

#include <QCoreApplication>
#include <QDir>

#include <utility>

namespace halvet {

namespace {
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
    if (startNetworkMonitor && m_bus.isConnected())
        m_monitor = std::make_unique<NetworkManagerMonitor>(m_bus, [this](const NetworkState &state) {
            networkChanged(state);
        });
}

LinuxSystemGuard::~LinuxSystemGuard()
{
    m_monitor.reset();
}

void LinuxSystemGuard::networkChanged(const NetworkState &state)
{
    std::lock_guard guard(m_lock);
    m_latestOnline = state.isOnline;
    m_latestExpensive = state.isExpensive;
}

PowerSourceInfo LinuxSystemGuard::readPowerSourceInfo() const
{
    if (const std::optional<PowerSourceInfo> fromUPower = UPowerClient::read(m_bus))
        return *fromUPower;
    return SysfsPowerSupplyReader::read(m_powerSupplyRoot);
}

SystemEnvironmentSnapshot LinuxSystemGuard::currentSnapshot() const
{
    SystemEnvironmentSnapshot snapshot;
    {
        std::lock_guard guard(m_lock);
        snapshot.isNetworkOnline = m_latestOnline;
        snapshot.isExpensiveOrHotspotNetwork = m_latestExpensive;
    }
    const PowerSourceInfo power = readPowerSourceInfo();
    snapshot.isOnACPower = power.isOnACPower;
    snapshot.batteryPercentage = power.batteryPercentage;
    snapshot.hasFullDiskAccess = FullDiskAccessProbe::hasFullDiskAccess(m_homeDirectory);
    return snapshot;
}

GuardDecision LinuxSystemGuard::evaluateAutomatedBackup(const BackupPlan &plan,
                                                        const std::optional<SystemEnvironmentSnapshot> &snapshot) const
{
    return evaluateAutomatedBackup(plan, snapshot, true);
}

GuardDecision LinuxSystemGuard::evaluateAutomatedBackup(const BackupPlan &plan,
                                                        const std::optional<SystemEnvironmentSnapshot> &snapshot,
                                                        bool requiresNetwork) const
{
    return GuardDecision::forPlan(plan.guards, snapshot ? *snapshot : currentSnapshot(), requiresNetwork);
}

std::shared_ptr<SleepAssertionToken> LinuxSystemGuard::acquireSleepAssertion(const QString &reason) const
{
    return std::make_shared<SleepAssertionToken>(reason, m_bus, m_sessionBus);
}

} // namespace halvet
