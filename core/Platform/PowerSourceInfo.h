#pragma once

#include <optional>

namespace halvet {

// One reading of the machine's power: on mains (also when nothing reports a power source) and
// the battery charge in percent when a battery reports one.
struct PowerSourceInfo
{
    bool isOnACPower = true;
    std::optional<int> batteryPercentage;

    bool operator==(const PowerSourceInfo &) const = default;
};

} // namespace halvet
