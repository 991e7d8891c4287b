#pragma once

#include "NetworkState.h"

#include <QDBusConnection>
#include <functional>
#include <memory>

class QThread;

namespace halvet {

class NetworkManagerSignalReceiver;

// Follows NetworkManager on a thread of its own and reports every reading (the first one right
// after the start) to the callback, which runs on that thread.
class NetworkManagerMonitor
{
public:
    using Callback = std::function<void(const NetworkState &)>;

    NetworkManagerMonitor(QDBusConnection bus, Callback onChange);
    ~NetworkManagerMonitor();

    NetworkManagerMonitor(const NetworkManagerMonitor &) = delete;
    NetworkManagerMonitor &operator=(const NetworkManagerMonitor &) = delete;

private:
    std::unique_ptr<QThread> m_thread;
};

} // namespace halvet
