#pragma once

#include "SystemEnvironmentSnapshot.h"

#include <QString>
#include <QUuid>

namespace halvet {

struct PlanSystemGuards;

// Whether an automatic run may start now, or why it waits.
struct GuardDecision
{
    // deferKeyring: the keyring has not answered the reading of a destination's secrets yet (not a
    // guard of the plan, but a wait of the same kind: the run starts once it has answered).
    // deferIntegrityCheck, deferRetentionPrune: an integrity check or a prune runs, and no backup
    // starts while one does (a wait too: the run starts once it has ended).
    enum class Kind {
        allow,
        deferLowBattery,
        deferPersonalHotspot,
        deferNetworkOffline,
        deferKeyring,
        deferIntegrityCheck,
        deferRetentionPrune,
    };

    Kind kind = Kind::allow;
    // The battery level that caused deferLowBattery; 0 for every other case.
    int batteryPercentage = 0;
    // deferIntegrityCheck, deferRetentionPrune: the location the check or the prune runs on.
    QUuid locationID = {};

    static GuardDecision allow() { return {Kind::allow, 0}; }
    static GuardDecision deferLowBattery(int percentage) { return {Kind::deferLowBattery, percentage}; }
    static GuardDecision deferPersonalHotspot() { return {Kind::deferPersonalHotspot, 0}; }
    static GuardDecision deferNetworkOffline() { return {Kind::deferNetworkOffline, 0}; }
    static GuardDecision deferKeyring() { return {Kind::deferKeyring, 0}; }
    static GuardDecision deferIntegrityCheck(const QUuid &locationID) { return {Kind::deferIntegrityCheck, 0, locationID}; }
    static GuardDecision deferRetentionPrune(const QUuid &locationID) { return {Kind::deferRetentionPrune, 0, locationID}; }

    // The rules for one plan's switches on one reading: the network first (only when the run
    // needs it: offline, then a metered network when the plan pauses there), then a battery
    // below 20 percent off mains when the plan pauses then.
    // The guards' log tells each decision with the reading it was made on.
    static GuardDecision forPlan(const PlanSystemGuards &guards, const SystemEnvironmentSnapshot &snapshot,
                                 bool requiresNetwork);

    // The decision in a few English words, for the logs: "allow", "defer: network offline" …
    QString logText() const;

    bool operator==(const GuardDecision &) const = default;
};

} // namespace halvet
