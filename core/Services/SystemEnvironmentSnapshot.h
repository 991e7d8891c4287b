#pragma once

#include <optional>

namespace halvet {

// One reading of the machine's state that decides whether automatic work may start.
struct SystemEnvironmentSnapshot
{
    bool hasFullDiskAccess = true;
    bool isNetworkOnline = true;
    bool isExpensiveOrHotspotNetwork = false;
    bool isOnACPower = true;
    std::optional<int> batteryPercentage;

    bool operator==(const SystemEnvironmentSnapshot &) const = default;
};

} // namespace halvet
