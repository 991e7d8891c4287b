#include "UPowerClient.h"

#include "DBusProperties.h"

#include <algorithm>
#include <cmath>

namespace halvet {

namespace {
const QString service = QStringLiteral("org.freedesktop.UPower");
const QString managerPath = QStringLiteral("/org/freedesktop/UPower");
const QString displayDevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString managerInterface = QStringLiteral("org.freedesktop.UPower");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
} // namespace

std::optional<PowerSourceInfo> UPowerClient::read(const QDBusConnection &bus, int timeoutMs)
{
    const std::optional<QVariant> onBattery =
        DBusProperties::get(bus, service, managerPath, managerInterface, QStringLiteral("OnBattery"), timeoutMs);
    if (!onBattery || !onBattery->canConvert<bool>())
        return std::nullopt;

    PowerSourceInfo info;
    info.isOnACPower = !onBattery->toBool();

    // The display device sums up every battery of the machine; it is present only with one.
    const std::optional<QVariantMap> device = DBusProperties::getAll(bus, service, displayDevicePath, deviceInterface, timeoutMs);
    if (device && device->value(QStringLiteral("IsPresent")).toBool()) {
        bool ok = false;
        const double percentage = device->value(QStringLiteral("Percentage")).toDouble(&ok);
        if (ok && std::isfinite(percentage))
            info.batteryPercentage = std::clamp(static_cast<int>(std::clamp(percentage, -1.0, 101.0)), 0, 100);
    }
    return info;
}

} // namespace halvet
