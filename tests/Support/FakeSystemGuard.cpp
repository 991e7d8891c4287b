/*
 * Serves system readings set by a test, taking queued ones first and then repeating the fixed one,
 * and counts the readings taken. Decisions on automated backups apply the plan's own guards to
 * such a reading. One mutex covers snapshot, queue and count.
 */
#include "FakeSystemGuard.h"

#include "Persistence/BackupPlan.h"

#include <QDBusConnection>

namespace halvet::test {

void FakeSystemGuard::setSnapshot(const SystemEnvironmentSnapshot &snapshot)
{
    std::lock_guard lock(m_lock);
    m_snapshot = snapshot;
}

void FakeSystemGuard::queueSnapshots(const QList<SystemEnvironmentSnapshot> &snapshots)
{
    std::lock_guard lock(m_lock);
    // Replaces what is left of an earlier queue instead of adding to it.
    m_queued = snapshots;
}

SystemEnvironmentSnapshot FakeSystemGuard::currentSnapshot() const
{
    std::lock_guard lock(m_lock);
    ++m_readings;
    if (!m_queued.isEmpty())
        return m_queued.takeFirst();
    return m_snapshot;
}

int FakeSystemGuard::readings() const
{
    std::lock_guard lock(m_lock);
    return m_readings;
}

GuardDecision FakeSystemGuard::evaluateAutomatedBackup(const BackupPlan &plan,
                                                       const std::optional<SystemEnvironmentSnapshot> &snapshot) const
{
    // A caller that passes a snapshot leaves the queue and the count untouched.
    return GuardDecision::forPlan(plan.guards, snapshot ? *snapshot : currentSnapshot(), true);
}

std::shared_ptr<SleepAssertionToken> FakeSystemGuard::acquireSleepAssertion(const QString &reason) const
{
    // A connection to no bus: the token holds nothing.
    const QDBusConnection noBus(QStringLiteral("halvet-no-bus"));
    return std::make_shared<SleepAssertionToken>(reason, noBus, noBus);
}

} // namespace halvet::test
