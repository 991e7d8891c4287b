#pragma once

#include "PlanScheduling.h"

#include "Platform/Clock.h"

#include <memory>
#include <mutex>

namespace halvet {

// The plan scheduler. The pause lives in memory only; every operation reads it once when it
// begins, so its answer is consistent with the pause as it stood then.
class PlanScheduler : public PlanScheduling
{
public:
    // The clock gives the time of the mount query's pause test and the calendar of the daily
    // slots; the system clock when none is given.
    explicit PlanScheduler(const std::optional<QDateTime> &pausedUntil = std::nullopt,
                           std::shared_ptr<const Clock> clock = {});

    using PlanScheduling::dueIntegrityChecks;
    using PlanScheduling::plansTriggeredByMount;

    void setPausedUntil(const std::optional<QDateTime> &pausedUntil) override;
    // The pause end while it lies after `now`; the stored value is never cleared.
    virtual std::optional<QDateTime> currentPausedUntil(const QDateTime &now);
    bool isGloballyPaused(const QDateTime &now) override;
    QList<DuePlan> duePlans(const PersistedWorkspaceState &workspace, const QDateTime &now,
                            const SystemEnvironmentSnapshot &environment, bool isWakeCatchUp,
                            const MountedChecker &mountedChecker) override;
    QList<QUuid> plansTriggeredByMount(const QString &volumePath, const PersistedWorkspaceState &workspace,
                                       const std::optional<SystemEnvironmentSnapshot> &environment) override;
    QList<QUuid> dueIntegrityChecks(const PersistedWorkspaceState &workspace, const QDateTime &now, int intervalDays,
                                    const std::optional<SystemEnvironmentSnapshot> &environment,
                                    const MountedChecker &mountedChecker) override;
    QList<BackupPlan> stalePlans(const PersistedWorkspaceState &workspace, const QDateTime &now,
                                 int thresholdDays) override;

    // A plan can run only with something to back up: at least one source that is not blank.
    static bool hasSources(const BackupPlan &plan);

private:
    std::optional<QDateTime> pausedUntil() const;
    bool pausedAt(const QDateTime &now) const;

    mutable std::mutex m_lock;
    std::optional<QDateTime> m_pausedUntil;
    std::shared_ptr<const Clock> m_clock;
};

} // namespace halvet
