/*
 * Weighs a plan's pause switches against one reading of network and power, and yields the first
 * reason to wait or permission to run. forPlan gets the verdict from decide, logs it through
 * logText together with the inputs, and returns it unchanged. The keyring, integrity check and
 * prune kinds do not come from these rules; logText just words them.
 */
#include "GuardDecision.h"

#include "Persistence/PlanSystemGuards.h"
#include "Platform/LoggingCategories.h"

namespace halvet {

namespace {

// The first match wins, so an offline machine with a low battery reports the network alone. Being
// offline defers whatever the plan's switches say, whereas metered network and battery each need
// theirs.
GuardDecision decide(const PlanSystemGuards &guards, const SystemEnvironmentSnapshot &snapshot, bool requiresNetwork)
{
    if (requiresNetwork) {
        if (!snapshot.isNetworkOnline)
            return GuardDecision::deferNetworkOffline();
        if (guards.pauseOnPersonalHotspot && snapshot.isExpensiveOrHotspotNetwork)
            return GuardDecision::deferPersonalHotspot();
    }
    // An unknown level does not defer, and the test for a value must precede reading it. On
    // battery, 19 defers and 20 is allowed.
    if (guards.pauseOnLowBattery20 && !snapshot.isOnACPower && snapshot.batteryPercentage
        && *snapshot.batteryPercentage < 20)
        return GuardDecision::deferLowBattery(*snapshot.batteryPercentage);
    return GuardDecision::allow();
}

const char *yesNo(bool value)
{
    return value ? "yes" : "no";
}

} // namespace

GuardDecision GuardDecision::forPlan(const PlanSystemGuards &guards, const SystemEnvironmentSnapshot &snapshot,
                                     bool requiresNetwork)
{
    const GuardDecision decision = decide(guards, snapshot, requiresNetwork);
    qCDebug(halvetGuardsLog).nospace().noquote()
        << decision.logText() << " - network needed " << yesNo(requiresNetwork) << ", online "
        << yesNo(snapshot.isNetworkOnline) << ", metered " << yesNo(snapshot.isExpensiveOrHotspotNetwork)
        << ", on mains " << yesNo(snapshot.isOnACPower) << ", battery "
        << (snapshot.batteryPercentage ? QString::number(*snapshot.batteryPercentage) + QLatin1Char('%')
                                       : QStringLiteral("unknown"))
        << "; plan pauses on metered " << yesNo(guards.pauseOnPersonalHotspot) << ", on low battery "
        << yesNo(guards.pauseOnLowBattery20);
    return decision;
}

QString GuardDecision::logText() const
{
    // Has no default case, so compilers that check enum switches can point out a new kind without
    // a text; the return below covers values outside the enum.
    switch (kind) {
    case Kind::allow:
        return QStringLiteral("allow");
    case Kind::deferLowBattery:
        return QStringLiteral("defer: low battery (%1%)").arg(batteryPercentage);
    case Kind::deferPersonalHotspot:
        return QStringLiteral("defer: metered network");
    case Kind::deferNetworkOffline:
        return QStringLiteral("defer: network offline");
    case Kind::deferKeyring:
        return QStringLiteral("defer: the keyring has not answered yet");
    case Kind::deferIntegrityCheck:
        return QStringLiteral("defer: an integrity check of location %1 runs").arg(locationID.toString(QUuid::WithoutBraces));
    case Kind::deferRetentionPrune:
        return QStringLiteral("defer: a prune of location %1 runs").arg(locationID.toString(QUuid::WithoutBraces));
    }
    return QString();
}

} // namespace halvet
