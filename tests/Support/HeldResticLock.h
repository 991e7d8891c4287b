#pragma once

#include "Engine/ResticLockHolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <memory>

namespace halvet::test {

// A restic that holds a lock on a local repository for as long as the object lives, as another
// program working on the repository does. An exclusive lock: restic's prune takes its lock and
// then waits on a named pipe put among the index files, which nobody writes to (programs that only
// read snapshots are not held up by it). A shared lock: restic's backup of its standard input,
// which nobody writes to either; other backups go on beside it, a prune waits for it. restic sees
// the lock as in use (its process runs on this computer), so its unlock leaves it. Destroying the
// object stops that restic, which takes its lock away, and removes the pipe.
class HeldResticLock
{
public:
    enum class Kind { exclusive, shared };

    // Starts restic and waits (bounded) until its lock is in the repository; held() tells
    // whether it got there.
    HeldResticLock(QString repositoryPath, const QProcessEnvironment &environment, Kind kind = Kind::exclusive);
    ~HeldResticLock();
    HeldResticLock(const HeldResticLock &) = delete;
    HeldResticLock &operator=(const HeldResticLock &) = delete;

    bool held() const { return m_held; }
    // The holder's process id, as restic names it in its lock messages.
    qint64 processID() const { return m_restic.processId(); }
    // The holder as restic records it: its process id on this computer, run by this user.
    ResticLockHolder holder() const { return onThisComputer(processID()); }
    // A restic of this computer and user with that process id, as restic records it in its lock.
    static ResticLockHolder onThisComputer(qint64 processID);
    // Stops the holder now (the destructor does nothing more).
    void release();

private:
    qsizetype lockCount() const;

    QString m_repositoryPath;
    QString m_pipePath;
    QProcess m_restic;
    bool m_held = false;
    bool m_released = false;
};

} // namespace halvet::test
