#pragma once

#include "PowerSourceInfo.h"

#include <QString>

namespace halvet {

// Reads mains and battery state from the kernel's power-supply class, the fallback when UPower
// is not running.
class SysfsPowerSupplyReader
{
public:
    // No supply at all reads as mains without a battery level. Mains is on when a non-battery
    // supply is online; when the machine lists no such supply, when no battery is discharging.
    // The battery level is that of the last system battery (in name order) that reports one.
    static PowerSourceInfo read(const QString &root = QStringLiteral("/sys/class/power_supply"));
};

} // namespace halvet
