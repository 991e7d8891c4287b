/*
 * Goes through the supply folders in name order and folds them into one reading: batteries give
 * the charge and tell whether one is discharging, other supplies tell about mains. Attributes are
 * read as short texts, and one that is missing or unreadable comes back empty, so a supply without
 * a type is passed over.
 */
#include "SysfsPowerSupplyReader.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace halvet {

namespace {

QString readAttribute(const QDir &supply, const QString &name)
{
    QFile file(supply.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(256)).trimmed();
}

std::optional<double> numberAttribute(const QDir &supply, const QString &name)
{
    bool ok = false;
    const double value = readAttribute(supply, name).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Takes capacity first, then energy, then charge: 30000000 of 40000000 gives 75. A maximum below 1
// is refused, which keeps zero out of the division.
std::optional<int> percentageOf(const QDir &supply)
{
    std::optional<double> percentage = numberAttribute(supply, QStringLiteral("capacity"));
    if (!percentage) {
        for (const auto &[now, full] : {std::pair{QStringLiteral("energy_now"), QStringLiteral("energy_full")},
                                        std::pair{QStringLiteral("charge_now"), QStringLiteral("charge_full")}}) {
            const std::optional<double> current = numberAttribute(supply, now);
            const std::optional<double> maximum = numberAttribute(supply, full);
            if (current && maximum && *maximum >= 1) {
                percentage = *current / *maximum * 100.0;
                break;
            }
        }
    }
    if (!percentage)
        return std::nullopt;
    // The inner clamp brings the value into the range of int before the cast, which is undefined
    // for one that does not fit: 250.0 becomes 101, then 100.
    return std::clamp(static_cast<int>(std::clamp(*percentage, -1.0, 101.0)), 0, 100);
}

} // namespace

PowerSourceInfo SysfsPowerSupplyReader::read(const QString &root)
{
    const QDir folder(root);
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    if (names.isEmpty())
        return {};

    PowerSourceInfo info;
    // Starts as false, unlike the default, since one supply that is online is enough to set it.
    info.isOnACPower = false;
    bool sawExternalSupply = false;
    bool batteryDischarging = false;
    for (const QString &name : names) {
        const QDir supply(folder.filePath(name));
        const QString type = readAttribute(supply, QStringLiteral("type"));
        if (type.isEmpty())
            continue;
        if (type == QLatin1String("Battery")) {
            // Batteries of a mouse or a headset report scope "Device"; they power nothing else.
            if (readAttribute(supply, QStringLiteral("scope")) == QLatin1String("Device"))
                continue;
            if (readAttribute(supply, QStringLiteral("status")) == QLatin1String("Discharging"))
                batteryDischarging = true;
            if (const std::optional<int> percentage = percentageOf(supply))
                info.batteryPercentage = percentage;
            continue;
        }
        if (readAttribute(supply, QStringLiteral("scope")) == QLatin1String("Device"))
            continue;
        // Set before online is read: an unplugged adapter still counts as listed, and the
        // batteries are then not asked about mains.
        sawExternalSupply = true;
        if (readAttribute(supply, QStringLiteral("online")) == QLatin1String("1"))
            info.isOnACPower = true;
    }
    // Without a listed supply, a battery that is charging or full reads as mains.
    if (!sawExternalSupply)
        info.isOnACPower = !batteryDischarging;
    return info;
}

} // namespace halvet
