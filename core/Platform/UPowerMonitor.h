#pragma once

#include "PowerSourceInfo.h"

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>

class QThread;

namespace halvet {

class UPowerSignalReceiver;

// Follows the machine's power on a thread of its own (see UPowerSignalReceiver) and reports
// every reading (the first one right after the start) to the callback, which runs on that
// thread.
class UPowerMonitor
{
public:
    using Callback = std::function<void(const PowerSourceInfo &)>;

    // The bus UPower is asked on (a bus that is not connected asks nothing) and the kernel's
    // power-supply folder read without UPower.
    UPowerMonitor(QDBusConnection bus, QString powerSupplyRoot, Callback onChange);
    ~UPowerMonitor();

    UPowerMonitor(const UPowerMonitor &) = delete;
    UPowerMonitor &operator=(const UPowerMonitor &) = delete;

    // Asks for a new reading when no signal tells the changes (UPower is absent). Returns at
    // once, from any thread; the reading comes through the callback.
    void refreshUnlessFollowed();

private:
    std::unique_ptr<QThread> m_thread;
    // Lives on the thread until it ends.
    UPowerSignalReceiver *m_receiver = nullptr;
};

} // namespace halvet
