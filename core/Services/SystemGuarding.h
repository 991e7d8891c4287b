#pragma once

#include "GuardDecision.h"
#include "SleepAssertionToken.h"
#include "SystemEnvironmentSnapshot.h"

#include <QString>
#include <memory>
#include <optional>

namespace halvet {

struct BackupPlan;

// Reads the machine's state, decides whether a plan's automatic run may start, and keeps the
// machine awake while a backup runs. Every operation may be called from any thread.
class SystemGuarding
{
public:
    virtual ~SystemGuarding() = default;

    virtual SystemEnvironmentSnapshot currentSnapshot() const = 0;
    // Without a snapshot the guard takes a fresh one.
    virtual GuardDecision evaluateAutomatedBackup(const BackupPlan &plan,
                                                  const std::optional<SystemEnvironmentSnapshot> &snapshot) const = 0;
    // Always a token; it may hold nothing when the system refused.
    virtual std::shared_ptr<SleepAssertionToken> acquireSleepAssertion(const QString &reason) const = 0;
};

} // namespace halvet
