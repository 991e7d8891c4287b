#pragma once

#include "NetworkState.h"

#include <QDBusConnection>
#include <QString>
#include <optional>

namespace halvet {

// Reads NetworkManager's global connection state and metered flag.
class NetworkManagerClient
{
public:
    static QString serviceName();
    static QString managerPath();
    static QString managerInterface();

    // nullopt when NetworkManager does not answer within the time-out.
    static std::optional<NetworkState> read(const QDBusConnection &bus, int timeoutMs = 1000);

    // NMState: asleep, disconnected, disconnecting and connecting have no usable connection;
    // unknown (0) is not known to be offline.
    static bool isOnlineState(uint state);
    // NMMetered: yes (1) and guess-yes (3).
    static bool isMetered(uint metered);
};

} // namespace halvet
