#pragma once

#include "NetworkState.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QDBusServiceWatcher;

namespace halvet {

// Lives on the network monitor's thread: listens to NetworkManager's change signals and to its
// name appearing or vanishing, re-reads the state and hands it on.
class NetworkManagerSignalReceiver : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(const NetworkState &)>;

    NetworkManagerSignalReceiver(QDBusConnection bus, Callback onChange);

public slots:
    void start();

private slots:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void stateChanged(uint state);
    void refresh();

private:
    QDBusConnection m_bus;
    Callback m_onChange;
    QDBusServiceWatcher *m_watcher = nullptr;
};

} // namespace halvet
