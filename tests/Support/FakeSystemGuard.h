#pragma once

#include "Services/SystemGuarding.h"

#include <QList>
#include <mutex>

namespace halvet::test {

// A system guard whose readings the test sets (full disk access, online, unmetered, on mains
// until changed). Decides by the plans' own rules; holds no sleep inhibitor.
class FakeSystemGuard final : public SystemGuarding
{
public:
    void setSnapshot(const SystemEnvironmentSnapshot &snapshot);
    // Readings the next currentSnapshot() calls return, one each, before the set one again.
    void queueSnapshots(const QList<SystemEnvironmentSnapshot> &snapshots);

    SystemEnvironmentSnapshot currentSnapshot() const override;
    // How often the system state was read so far.
    int readings() const;
    GuardDecision evaluateAutomatedBackup(const BackupPlan &plan,
                                          const std::optional<SystemEnvironmentSnapshot> &snapshot) const override;
    std::shared_ptr<SleepAssertionToken> acquireSleepAssertion(const QString &reason) const override;

private:
    mutable std::mutex m_lock;
    SystemEnvironmentSnapshot m_snapshot;
    mutable QList<SystemEnvironmentSnapshot> m_queued;
    mutable int m_readings = 0;
};

} // namespace halvet::test
