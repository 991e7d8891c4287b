#pragma once

#include "SystemGuarding.h"

#include "Platform/NetworkState.h"
#include "Platform/PowerSourceInfo.h"

#include <QDBusConnection>
#include <QString>
#include <memory>
#include <mutex>

namespace halvet {

class NetworkManagerMonitor;
class UPowerMonitor;

// The system guard on Linux: the network from NetworkManager, power from UPower (else the
// kernel's power-supply class), the sleep inhibitor from logind, all on the system bus, and the
// desktop portal's inhibition on the session bus. A service that is absent leaves its reading
// unknown: online and not metered, on mains without a battery level, no inhibitor held.
//
// Network and power are followed on threads of their own; a snapshot gives their last readings
// and never waits for a service. Until the first power reading is in, the power is unknown.
class LinuxSystemGuard final : public SystemGuarding
{
public:
    // Without the network monitor every snapshot reports a usable, unmetered network.
    explicit LinuxSystemGuard(bool startNetworkMonitor);
    // The system and session buses to ask, the power-supply folder of the fallback, and the home
    // folder whose protected folders the access probe reads.
    LinuxSystemGuard(bool startNetworkMonitor, QDBusConnection bus, QDBusConnection sessionBus, QString powerSupplyRoot,
                     QString homeDirectory);
    // The same without a session bus: no portal is asked.
    LinuxSystemGuard(bool startNetworkMonitor, QDBusConnection bus, QString powerSupplyRoot, QString homeDirectory);
    ~LinuxSystemGuard() override;

    LinuxSystemGuard(const LinuxSystemGuard &) = delete;
    LinuxSystemGuard &operator=(const LinuxSystemGuard &) = delete;

    SystemEnvironmentSnapshot currentSnapshot() const override;
    GuardDecision evaluateAutomatedBackup(const BackupPlan &plan,
                                          const std::optional<SystemEnvironmentSnapshot> &snapshot) const override;
    // The same rules; the two network checks apply only when the run needs the network.
    GuardDecision evaluateAutomatedBackup(const BackupPlan &plan, const std::optional<SystemEnvironmentSnapshot> &snapshot,
                                          bool requiresNetwork) const;
    std::shared_ptr<SleepAssertionToken> acquireSleepAssertion(const QString &reason) const override;

private:
    void networkChanged(const NetworkState &state);
    void powerChanged(const PowerSourceInfo &power);

    QDBusConnection m_bus;
    QDBusConnection m_sessionBus;
    QString m_powerSupplyRoot;
    QString m_homeDirectory;
    mutable std::mutex m_lock;
    bool m_latestOnline = true;
    bool m_latestExpensive = false;
    PowerSourceInfo m_latestPower;
    // Last members: stopped first, before the fields their callbacks write go away.
    std::unique_ptr<UPowerMonitor> m_powerMonitor;
    std::unique_ptr<NetworkManagerMonitor> m_monitor;
};

} // namespace halvet
