#pragma once

#include "Services/GuardDecision.h"

namespace halvet {

// What came of asking for a backup run: it started, the plan's guards held it back (with the
// guard's decision), or it was refused (other work runs, the plan is gone).
struct BackupStart
{
    enum class Kind { started, deferred, refused };

    Kind kind = Kind::refused;
    // Why a deferred run waits; allow for the other kinds.
    GuardDecision decision;

    static BackupStart started() { return {Kind::started, GuardDecision::allow()}; }
    static BackupStart deferred(const GuardDecision &decision) { return {Kind::deferred, decision}; }
    static BackupStart refused() { return {Kind::refused, GuardDecision::allow()}; }

    // Whether a run started.
    explicit operator bool() const { return kind == Kind::started; }
    bool operator==(const BackupStart &) const = default;
};

} // namespace halvet
