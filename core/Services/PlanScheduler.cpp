/*
 * Answers which plans are due, which ones a mounted drive triggers, which locations need a check
 * and which plans have gone stale; it starts nothing itself. Callers pass in the workspace, and
 * each query filters its records step by step and returns what is left. The pause end is the one
 * piece of state that changes, and a mutex guards it. The due, mount and check queries test the
 * pause first and return an empty list while it lasts; the stale query ignores it.
 */
#include "PlanScheduler.h"

#include "Platform/LoggingCategories.h"
#include "Platform/SystemClock.h"
#include "Storage/RemovableMedia.h"
#include "Storage/TildeExpansion.h"

#include <QDir>

#include <algorithm>
#include <utility>

namespace halvet {

namespace {

constexpr qint64 secondsPerDay = 86400;

// Any backend kind other than local counts as needing the network.
bool isNetworkLocation(const RepositoryProfile &location)
{
    return location.backend.kind() != RepositoryBackend::Kind::local;
}

// Keeps the plan's own order and leaves out the destinations paused for this plan.
QList<QUuid> activeDestinations(const BackupPlan &plan)
{
    QList<QUuid> active;
    for (const QUuid &id : plan.destinationIDs) {
        if (!plan.pausedDestinationIDs.contains(id))
            active.append(id);
    }
    return active;
}

// Compares milliseconds, so a gap of 59.999 s does not pass for 60 s. With a positive number of
// seconds, a `later` that lies before `earlier` gives false.
bool atLeastSecondsApart(const QDateTime &earlier, const QDateTime &later, qint64 seconds)
{
    return earlier.msecsTo(later) >= seconds * 1000;
}

// The plan's last run as the schedule may trust it. A run stamped more than a day after `now` was
// recorded while the clock was wrong; taken at its word it would silence the plan until that
// date, so it counts as no run at all.
std::optional<QDateTime> trustedLastRun(const BackupPlan &plan, const QDateTime &now)
{
    // The extra second makes the limit exclusive of the full day: a run 86400 s ahead of `now` is
    // still trusted, one 86401 s ahead is not.
    if (plan.lastRunAt && atLeastSecondsApart(now, *plan.lastRunAt, secondsPerDay + 1))
        return std::nullopt;
    return plan.lastRunAt;
}

// A plan or location as the scheduler's log names it: its name and identifier.
template <typename Record>
QString recordForLog(const Record &record)
{
    return QLatin1Char('"') + record.name + QStringLiteral("\" ") + record.id.toString(QUuid::WithoutBraces);
}

QString timeForLog(const std::optional<QDateTime> &time)
{
    return time ? time->toString(Qt::ISODate) : QStringLiteral("never");
}

} // namespace

// A null clock is replaced here, so the other methods use m_clock without a test.
PlanScheduler::PlanScheduler(const std::optional<QDateTime> &pausedUntil, std::shared_ptr<const Clock> clock)
    : m_pausedUntil(pausedUntil)
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

std::optional<QDateTime> PlanScheduler::pausedUntil() const
{
    // Copies the value under the lock, so a caller on another thread never sees a half-written
    // one. The mutex is not recursive: code that already holds it must not call this.
    std::lock_guard guard(m_lock);
    return m_pausedUntil;
}

bool PlanScheduler::pausedAt(const QDateTime &now) const
{
    const std::optional<QDateTime> end = pausedUntil();
    // The end itself is no longer paused: with an end of 12:00, work is held at 11:59:59 and runs
    // from 12:00.
    return end && *end > now;
}

void PlanScheduler::setPausedUntil(const std::optional<QDateTime> &pausedUntil)
{
    qCDebug(halvetSchedulerLog).noquote() << (pausedUntil ? QStringLiteral("automatic work paused until ") + timeForLog(pausedUntil)
                                                          : QStringLiteral("automatic work resumed"));
    // Taken after the log line, so the lock covers the assignment alone.
    std::lock_guard guard(m_lock);
    m_pausedUntil = pausedUntil;
}

std::optional<QDateTime> PlanScheduler::currentPausedUntil(const QDateTime &now)
{
    const std::optional<QDateTime> end = pausedUntil();
    if (end && *end > now)
        return end;
    return std::nullopt;
}

bool PlanScheduler::isGloballyPaused(const QDateTime &now)
{
    return pausedAt(now);
}

bool PlanScheduler::hasSources(const BackupPlan &plan)
{
    return std::any_of(plan.sourcePaths.cbegin(), plan.sourcePaths.cend(),
                       [](const QString &path) { return !path.trimmed().isEmpty(); });
}

QList<PlanScheduling::DuePlan> PlanScheduler::duePlans(const PersistedWorkspaceState &workspace, const QDateTime &now,
                                                       const SystemEnvironmentSnapshot &environment,
                                                       bool isWakeCatchUp, const MountedChecker &mountedChecker)
{
    QList<DuePlan> due;
    if (pausedAt(now)) {
        qCDebug(halvetSchedulerLog).noquote() << "no plan is due: automatic work is paused until"
                                              << timeForLog(pausedUntil());
        return due;
    }
    // Read once, so that all plans of this query are judged by the same time zone.
    const QTimeZone calendar = m_clock->timeZone();
    for (const BackupPlan &plan : workspace.plans) {
        if (!plan.isEnabled || plan.schedule == PlanSchedule::manual)
            continue;
        const QString name = recordForLog(plan);
        if (!hasSources(plan)) {
            qCDebug(halvetSchedulerLog).noquote() << "plan" << name << "is not due: it has no source";
            continue;
        }
        if (isWakeCatchUp && !plan.wakeCatchUp) {
            qCDebug(halvetSchedulerLog).noquote() << "plan" << name << "is not due: it takes no part in catch-ups (at start-up, after waking)";
            continue;
        }
        // A last run stamped too far ahead arrives here as none, and the overdue test and the log
        // both treat the plan as never run.
        const std::optional<QDateTime> lastRun = trustedLastRun(plan, now);
        if (!isOverdue(plan.schedule, now, lastRun, calendar)) {
            qCDebug(halvetSchedulerLog).noquote() << "plan" << name << "is not due: last run" << timeForLog(lastRun);
            continue;
        }

        // One reachable destination is enough for the plan to go on. The network counts as
        // required only when a reachable destination needs it, so one that cannot be reached does
        // not bring in the network guard.
        const QList<QUuid> candidates = activeDestinations(plan);
        bool anyReachable = false;
        bool requiresNetwork = false;
        for (const RepositoryProfile &location : workspace.repositories) {
            // Destinations are looked up through the workspace's locations, so an identifier
            // without a location there never counts as reachable.
            if (!candidates.contains(location.id) || !mountedChecker(location))
                continue;
            anyReachable = true;
            requiresNetwork = requiresNetwork || isNetworkLocation(location);
        }
        if (!anyReachable) {
            qCDebug(halvetSchedulerLog).noquote() << "plan" << name << "is due but waits: no destination is reachable";
            continue;
        }
        const GuardDecision decision = GuardDecision::forPlan(plan.guards, environment, requiresNetwork);
        qCDebug(halvetSchedulerLog).noquote() << "plan" << name << QStringLiteral("is due (last run %1); guards:").arg(timeForLog(lastRun))
                                              << decision.logText();
        // The plan is added whatever the guards decided; the caller has to read the decision
        // before starting it. The mount query differs: it drops plans that are not allowed.
        due.append({plan.id, decision});
    }
    return due;
}

QList<QUuid> PlanScheduler::plansTriggeredByMount(const QString &volumePath, const PersistedWorkspaceState &workspace,
                                                  const std::optional<SystemEnvironmentSnapshot> &environment)
{
    QList<QUuid> triggered;
    // The query is given no time, so the pause is tested against the scheduler's own clock.
    if (pausedAt(m_clock->now())) {
        qCDebug(halvetSchedulerLog).noquote() << "drive" << volumePath << "starts nothing: automatic work is paused";
        return triggered;
    }

    // The drive's folder below a removable-media root: /media/<user>/<name>, /run/media/<user>/<name>
    // or /media/<name>.
    const QString volume = QDir::cleanPath(volumePath);
    if (!RemovableMedia::isRemovableMediaPath(volume) || RemovableMedia::candidateVolumeFolders(volume).isEmpty())
        return triggered;

    QList<QUuid> matching;
    for (const RepositoryProfile &location : workspace.repositories) {
        const QString *path = location.backend.localPath();
        if (!location.autoBackupOnMount || !path)
            continue;
        // Brings the stored path into the same form as `volume`, with the tilde expanded and
        // surplus slashes and dots removed, since the test below compares plain text.
        const QString standardized = QDir::cleanPath(TildeExpansion::expand(*path));
        // The added slash keeps neighbours apart: for /media/disk, the path /media/disk/repo
        // matches and /media/disk2/repo does not. The equality covers a repository at the drive's
        // root.
        if (standardized == volume || standardized.startsWith(volume + QLatin1Char('/')))
            matching.append(location.id);
    }
    if (matching.isEmpty())
        return triggered;

    for (const BackupPlan &plan : workspace.plans) {
        if (!plan.isEnabled || !hasSources(plan))
            continue;
        const QList<QUuid> active = activeDestinations(plan);
        // The drive must hold a destination that is active for this plan; a paused one triggers
        // nothing.
        if (std::none_of(active.cbegin(), active.cend(), [&](const QUuid &id) { return matching.contains(id); }))
            continue;

        // With a reading, the guards' rule, as for a due plan: the network when an active
        // destination needs it, then the battery.
        if (environment) {
            // Looks at all active destinations, not just the one on the drive: a plan that also
            // backs up to a network location needs the network even when a drive set it off.
            const bool requiresNetwork = std::any_of(workspace.repositories.cbegin(), workspace.repositories.cend(),
                                                     [&](const RepositoryProfile &location) {
                                                         return active.contains(location.id) && isNetworkLocation(location);
                                                     });
            const GuardDecision decision = GuardDecision::forPlan(plan.guards, *environment, requiresNetwork);
            if (decision.kind != GuardDecision::Kind::allow) {
                qCDebug(halvetSchedulerLog).noquote() << "drive" << volume << "does not start plan" << recordForLog(plan)
                                                      << "-" << decision.logText();
                continue;
            }
        }
        qCDebug(halvetSchedulerLog).noquote() << "drive" << volume << "triggers plan" << recordForLog(plan);
        triggered.append(plan.id);
    }
    return triggered;
}

QList<QUuid> PlanScheduler::dueIntegrityChecks(const PersistedWorkspaceState &workspace, const QDateTime &now,
                                               int intervalDays,
                                               const std::optional<SystemEnvironmentSnapshot> &environment,
                                               const MountedChecker &mountedChecker)
{
    QList<QUuid> due;
    if (pausedAt(now))
        return due;
    // On battery below 20 percent no check is due, local ones included: 19 stops them, 20 does
    // not. An unknown charge does not hold them back.
    if (environment && !environment->isOnACPower && environment->batteryPercentage
        && *environment->batteryPercentage < 20)
        return due;
    // An interval of 0 or less is raised to one day; 7 days give 604800 s.
    const qint64 interval = std::max(intervalDays, 1) * secondsPerDay;
    for (const RepositoryProfile &location : workspace.repositories) {
        if (!location.autoCheckEnabled || !mountedChecker(location))
            continue;
        // Only network locations are held back by an offline or expensive connection. Without an
        // environment reading, this test and the battery test are both passed over.
        if (environment && isNetworkLocation(location)
            && (!environment->isNetworkOnline || environment->isExpensiveOrHotspotNetwork))
            continue;
        // A location never checked is due at once. With an interval of 7 days, a check made 6 days
        // and 23 hours ago is still fresh enough.
        if (location.lastCheckAt && !atLeastSecondsApart(*location.lastCheckAt, now, interval))
            continue;
        qCDebug(halvetSchedulerLog).noquote() << "a background check of location" << recordForLog(location)
                                              << QStringLiteral("is due (last check %1)").arg(timeForLog(location.lastCheckAt));
        due.append(location.id);
    }
    return due;
}

QList<BackupPlan> PlanScheduler::stalePlans(const PersistedWorkspaceState &workspace, const QDateTime &now,
                                            int thresholdDays)
{
    // Thresholds below one day are raised to one, so that a plan does not turn stale the moment it
    // has run.
    const qint64 threshold = std::max(thresholdDays, 1) * secondsPerDay;
    QList<BackupPlan> stale;
    for (const BackupPlan &plan : workspace.plans) {
        if (!plan.isEnabled || plan.schedule == PlanSchedule::manual)
            continue;
        // Without a trusted last run the age counts from the plan's creation. With a threshold of
        // 3 days, a plan that never ran is left out 2 days after it was created and listed from
        // the third full day on.
        const QDateTime reference = trustedLastRun(plan, now).value_or(plan.createdAt);
        if (atLeastSecondsApart(reference, now, threshold))
            stale.append(plan);
    }
    return stale;
}

} // namespace halvet
