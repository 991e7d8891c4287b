#pragma once

namespace halvet {

// One reading of the network: whether a usable connection exists and whether it is metered
// (a phone's hotspot or tethering, or a connection the user marked as metered). An unknown
// network reads as online and not metered.
struct NetworkState
{
    bool isOnline = true;
    bool isExpensive = false;

    bool operator==(const NetworkState &) const = default;
};

} // namespace halvet
