#pragma once

#include <QList>
#include <QObject>
#include <QUuid>
#include <optional>

namespace halvet {

// Which operation runs on which repository: the one place every busy condition asks. At most one
// operation of each kind runs at a time. An operation is marked at its start (before its task
// has done anything, so the next request meets the mark) and unmarked when its task has ended.
//
// A backup works on the destinations of its plan, one after the other: it is marked with all of
// them and moves from one to the next as its events arrive. A check, a prune and a restore each
// work on one repository.
class OperationGate : public QObject
{
    Q_OBJECT

public:
    enum class Operation { backup, integrityCheck, retentionPrune, restore };
    Q_ENUM(Operation)

    explicit OperationGate(QObject *parent = nullptr);

    // Whether an operation of the kind runs.
    bool isRunning(Operation operation) const { return m_runs[index(operation)].running; }
    // The repository the running operation of the kind works on now; none while none runs, and
    // for a backup that has not reached its first destination yet.
    std::optional<QUuid> runningOn(Operation operation) const { return m_runs[index(operation)].repositoryID; }
    // Whether any of the four operations runs.
    bool anyRunning() const;
    // Whether a backup, a check or a prune runs: the work a backup has to wait for, or is.
    bool isBackupOrMaintenanceRunning() const;
    // Whether a check or a prune runs (no backup starts then).
    bool isMaintenanceRunning() const;
    // Whether a check or a prune may start on the repository: none runs, and no backup writes to
    // the repository now.
    bool mayStartMaintenanceOn(const QUuid &repositoryID) const;
    // Whether an operation uses the repository: a check, prune or restore on it, or a backup
    // whose plan lists it among its destinations.
    bool isBusy(const QUuid &repositoryID) const;

    // Marks the operation running on the repository (a backup: on none yet, with the
    // destinations of its plan).
    void begin(Operation operation, std::optional<QUuid> repositoryID, QList<QUuid> destinations = {});
    // The running operation works on another repository now.
    void moveTo(Operation operation, std::optional<QUuid> repositoryID);
    // The operation's task has ended.
    void end(Operation operation);

signals:
    // Whether an operation of the kind runs changed.
    void runningChanged(halvet::OperationGate::Operation operation);
    // The repository the operation of the kind works on changed.
    void repositoryChanged(halvet::OperationGate::Operation operation);
    // Any of the above.
    void changed();

private:
    struct Run
    {
        bool running = false;
        std::optional<QUuid> repositoryID;
        QList<QUuid> destinations;
    };
    static constexpr int kinds = 4;
    static int index(Operation operation) { return static_cast<int>(operation); }
    void setRunning(Operation operation, bool running);
    void setRepository(Operation operation, const std::optional<QUuid> &repositoryID);

    Run m_runs[kinds];
};

} // namespace halvet
