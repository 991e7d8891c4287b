/*
 * Reads and writes a plan's guard switches as JSON booleans, using the same keys in both
 * directions.
 */
#include "PlanSystemGuards.h"

#include "WorkspaceJsonReader.h"

namespace halvet {

PlanSystemGuards PlanSystemGuards::fromJson(const WorkspaceJsonReader &reader)
{
    PlanSystemGuards guards;
    guards.preventSleepDuringBackup = reader.requiredBool(QStringLiteral("preventSleepDuringBackup"));
    guards.pauseOnPersonalHotspot = reader.requiredBool(QStringLiteral("pauseOnPersonalHotspot"));
    guards.pauseOnLowBattery20 = reader.requiredBool(QStringLiteral("pauseOnLowBattery20"));
    return guards;
}

QJsonObject PlanSystemGuards::toJson() const
{
    // Every switch is written even when it holds its default, because fromJson does not fall back
    // to the defaults for a missing key.
    return {
        {QStringLiteral("preventSleepDuringBackup"), preventSleepDuringBackup},
        {QStringLiteral("pauseOnPersonalHotspot"), pauseOnPersonalHotspot},
        {QStringLiteral("pauseOnLowBattery20"), pauseOnLowBattery20},
    };
}

} // namespace halvet
