/*
 * Builds a reading from two D-Bus queries. OnBattery decides whether there is a reading at all:
 * without it the result is empty and the caller can turn to another source, while a missing
 * display device only leaves the charge unset. The name functions are shared with the code that
 * subscribes to UPower's signals.
 */
#include "UPowerClient.h"

#include "DBusProperties.h"

#include <algorithm>
#include <cmath>

namespace halvet {

QString UPowerClient::serviceName()
{
    return QStringLiteral("org.freedesktop.UPower");
}

QString UPowerClient::managerPath()
{
    return QStringLiteral("/org/freedesktop/UPower");
}

QString UPowerClient::displayDevicePath()
{
    return QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
}

QString UPowerClient::managerInterface()
{
    return QStringLiteral("org.freedesktop.UPower");
}

QString UPowerClient::deviceInterface()
{
    return QStringLiteral("org.freedesktop.UPower.Device");
}

// The time-out is passed to each of the two queries, not shared between them.
std::optional<PowerSourceInfo> UPowerClient::read(const QDBusConnection &bus, int timeoutMs)
{
    const std::optional<QVariant> onBattery = DBusProperties::get(bus, serviceName(), managerPath(), managerInterface(),
                                                                  QStringLiteral("OnBattery"), timeoutMs);
    if (!onBattery || !onBattery->canConvert<bool>())
        return std::nullopt;

    PowerSourceInfo info;
    info.isOnACPower = !onBattery->toBool();

    // The display device sums up every battery of the machine; it is present only with one.
    const std::optional<QVariantMap> device =
        DBusProperties::getAll(bus, serviceName(), displayDevicePath(), deviceInterface(), timeoutMs);
    if (device && device->value(QStringLiteral("IsPresent")).toBool()) {
        bool ok = false;
        const double percentage = device->value(QStringLiteral("Percentage")).toDouble(&ok);
        // Limited as a double first, because casting a value outside the range of int is
        // undefined; 57.9 is cut to 57.
        if (ok && std::isfinite(percentage))
            info.batteryPercentage = std::clamp(static_cast<int>(std::clamp(percentage, -1.0, 101.0)), 0, 100);
    }
    return info;
}

} // namespace halvet
