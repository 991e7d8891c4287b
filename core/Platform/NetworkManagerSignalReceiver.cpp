/*
 * Funnels three kinds of news, changed properties, the StateChanged signal and a new owner of the
 * service name, into one action: a complete re-reading handed to the callback. Values carried by
 * the signals are not used, so their order does not matter. One change may be announced twice, and
 * the callback can then get equal states in a row.
 */
#include "NetworkManagerSignalReceiver.h"

#include "NetworkManagerClient.h"

#include <QDBusServiceWatcher>

#include <utility>

namespace halvet {

NetworkManagerSignalReceiver::NetworkManagerSignalReceiver(QDBusConnection bus, Callback onChange)
    : m_bus(std::move(bus))
    , m_onChange(std::move(onChange))
{
}

// Must run on the thread the object lives on, since the watcher is created here as its child.
void NetworkManagerSignalReceiver::start()
{
    const QString service = NetworkManagerClient::serviceName();
    const QString path = NetworkManagerClient::managerPath();
    m_bus.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                  this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.connect(service, path, NetworkManagerClient::managerInterface(), QStringLiteral("StateChanged"), this,
                  SLOT(stateChanged(uint)));
    m_watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &NetworkManagerSignalReceiver::refresh);
    // Comes after the subscriptions, so that a change during this first reading still brings a
    // signal.
    refresh();
}

void NetworkManagerSignalReceiver::propertiesChanged(const QString &interface, const QVariantMap &changed,
                                                     const QStringList &invalidated)
{
    if (interface != NetworkManagerClient::managerInterface())
        return;
    const QString state = QStringLiteral("State");
    const QString metered = QStringLiteral("Metered");
    // An invalidated property is announced by name without its new value, so it calls for a
    // re-reading just as a changed one does.
    if (changed.contains(state) || changed.contains(metered) || invalidated.contains(state) || invalidated.contains(metered))
        refresh();
}

void NetworkManagerSignalReceiver::stateChanged(uint)
{
    refresh();
}

// Blocks this thread while it reads. The callback must not be empty, as calling an empty
// std::function throws.
void NetworkManagerSignalReceiver::refresh()
{
    // Without NetworkManager the network is unknown, which reads as usable.
    m_onChange(NetworkManagerClient::read(m_bus).value_or(NetworkState{}));
}

} // namespace halvet
