#pragma once

#include "GuardDecision.h"
#include "SystemEnvironmentSnapshot.h"

#include "Persistence/PersistedWorkspaceState.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace halvet {

// Answers which plans are due, which a mounted drive starts, which locations are due for a
// background check and which plans have not run for too long; holds the pause of automatic
// work. Starts nothing itself and never writes the workspace. Safe from any thread.
class PlanScheduling
{
public:
    // A due plan and whether it may start now.
    struct DuePlan
    {
        QUuid planID;
        GuardDecision decision;

        bool operator==(const DuePlan &) const = default;
    };
    // Whether a location can be reached now (for one on a removable drive: whether it is
    // mounted). Called synchronously, once per candidate location.
    using MountedChecker = std::function<bool(const RepositoryProfile &)>;

    virtual ~PlanScheduling() = default;

    // None resumes at once.
    virtual void setPausedUntil(const std::optional<QDateTime> &pausedUntil) = 0;
    virtual bool isGloballyPaused(const QDateTime &now) = 0;
    virtual QList<DuePlan> duePlans(const PersistedWorkspaceState &workspace, const QDateTime &now,
                                    const SystemEnvironmentSnapshot &environment, bool isWakeCatchUp,
                                    const MountedChecker &mountedChecker) = 0;
    // Without a reading (`environment` absent) the guards play no part and nothing of them is
    // logged: the caller's own start of each plan decides on the readings of that moment.
    virtual QList<QUuid> plansTriggeredByMount(const QString &volumePath, const PersistedWorkspaceState &workspace,
                                               const std::optional<SystemEnvironmentSnapshot> &environment) = 0;
    virtual QList<QUuid> dueIntegrityChecks(const PersistedWorkspaceState &workspace, const QDateTime &now,
                                            int intervalDays,
                                            const std::optional<SystemEnvironmentSnapshot> &environment,
                                            const MountedChecker &mountedChecker) = 0;
    virtual QList<BackupPlan> stalePlans(const PersistedWorkspaceState &workspace, const QDateTime &now,
                                         int thresholdDays) = 0;

    // Without a reading: the guards play no part.
    QList<QUuid> plansTriggeredByMount(const QString &volumePath, const PersistedWorkspaceState &workspace)
    {
        return plansTriggeredByMount(volumePath, workspace, std::nullopt);
    }
    // Without a reading: battery and network play no part.
    QList<QUuid> dueIntegrityChecks(const PersistedWorkspaceState &workspace, const QDateTime &now, int intervalDays,
                                    const MountedChecker &mountedChecker)
    {
        return dueIntegrityChecks(workspace, now, intervalDays, std::nullopt, mountedChecker);
    }
};

} // namespace halvet
