#pragma once

#include "PowerSourceInfo.h"

#include <QDBusConnection>
#include <QString>
#include <optional>

namespace halvet {

// Reads mains and battery state from UPower (its OnBattery flag and the display device).
class UPowerClient
{
public:
    // nullopt when UPower does not answer within the time-out (absent, or not running).
    static std::optional<PowerSourceInfo> read(const QDBusConnection &bus, int timeoutMs = 500);

    static QString serviceName();
    static QString managerPath();
    static QString displayDevicePath();
    static QString managerInterface();
    static QString deviceInterface();
};

} // namespace halvet
