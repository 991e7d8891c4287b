#pragma once

#include <QJsonObject>

namespace halvet {

class WorkspaceJsonReader;

// Conditions under which a plan's automatic runs wait. All on for a new plan.
struct PlanSystemGuards
{
    // Hold a sleep inhibitor while the plan's backup runs.
    bool preventSleepDuringBackup = true;
    // Automatic runs to network locations wait on an expensive network or a personal hotspot.
    bool pauseOnPersonalHotspot = true;
    // Automatic runs wait on battery power below 20 percent.
    bool pauseOnLowBattery20 = true;

    // All three keys are required.
    static PlanSystemGuards fromJson(const WorkspaceJsonReader &reader);
    QJsonObject toJson() const;

    bool operator==(const PlanSystemGuards &) const = default;
};

} // namespace halvet
