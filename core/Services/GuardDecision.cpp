#include "GuardDecision.h"

#include "Persistence/PlanSystemGuards.h"

namespace halvet {

GuardDecision GuardDecision::forPlan(const PlanSystemGuards &guards, const SystemEnvironmentSnapshot &snapshot,
                                     bool requiresNetwork)
{
    if (requiresNetwork) {
        if (!snapshot.isNetworkOnline)
            return deferNetworkOffline();
        if (guards.pauseOnPersonalHotspot && snapshot.isExpensiveOrHotspotNetwork)
            return deferPersonalHotspot();
    }
    if (guards.pauseOnLowBattery20 && !snapshot.isOnACPower && snapshot.batteryPercentage
        && *snapshot.batteryPercentage < 20)
        return deferLowBattery(*snapshot.batteryPercentage);
    return allow();
}

} // namespace halvet
