/*
 * Reads two properties of NetworkManager's manager object and reduces them to a NetworkState.
 * State decides whether there is a reading at all, while Metered only refines it, so a failure to
 * read the second does not discard the first.
 */
#include "NetworkManagerClient.h"

#include "DBusProperties.h"

namespace halvet {

QString NetworkManagerClient::serviceName()
{
    return QStringLiteral("org.freedesktop.NetworkManager");
}

QString NetworkManagerClient::managerPath()
{
    return QStringLiteral("/org/freedesktop/NetworkManager");
}

QString NetworkManagerClient::managerInterface()
{
    return QStringLiteral("org.freedesktop.NetworkManager");
}

// The time-out is handed to each of the two property reads, not shared between them.
std::optional<NetworkState> NetworkManagerClient::read(const QDBusConnection &bus, int timeoutMs)
{
    const std::optional<QVariant> state =
        DBusProperties::get(bus, serviceName(), managerPath(), managerInterface(), QStringLiteral("State"), timeoutMs);
    bool ok = false;
    // With no State property ok stays false, so a missing value and one that is no number both
    // give nullopt.
    const uint stateValue = state ? state->toUInt(&ok) : 0;
    if (!ok)
        return std::nullopt;

    NetworkState result;
    result.isOnline = isOnlineState(stateValue);
    // Older NetworkManager releases have no Metered property: not known to be metered.
    const std::optional<QVariant> metered =
        DBusProperties::get(bus, serviceName(), managerPath(), managerInterface(), QStringLiteral("Metered"), timeoutMs);
    if (metered) {
        const uint meteredValue = metered->toUInt(&ok);
        result.isExpensive = ok && isMetered(meteredValue);
    }
    return result;
}

bool NetworkManagerClient::isOnlineState(uint state)
{
    // Connecting (40) falls below the limit; the connected states, local (50), site (60) and
    // global (70), pass.
    return state == 0 || state >= 50;
}

bool NetworkManagerClient::isMetered(uint metered)
{
    return metered == 1 || metered == 3;
}

} // namespace halvet
