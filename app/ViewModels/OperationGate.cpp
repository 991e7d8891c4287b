/*
 * Keeps one record per kind of operation and answers every busy question from these records.
 * Callers ask first, then call begin(), moveTo() as a backup advances, and end(); the gate itself
 * refuses nothing. Signals are emitted only when a value really changes.
 */
#include "OperationGate.h"

namespace halvet {

OperationGate::OperationGate(QObject *parent)
    : QObject(parent)
{
}

bool OperationGate::anyRunning() const
{
    return isBackupOrMaintenanceRunning() || isRunning(Operation::restore);
}

bool OperationGate::isBackupOrMaintenanceRunning() const
{
    return isRunning(Operation::backup) || isMaintenanceRunning();
}

bool OperationGate::isMaintenanceRunning() const
{
    return isRunning(Operation::integrityCheck) || isRunning(Operation::retentionPrune);
}

bool OperationGate::mayStartMaintenanceOn(const QUuid &repositoryID) const
{
    // Considers only the destination the backup writes to now: with a backup of A and B currently
    // on A, a check may start on B, though isBusy(B) is true.
    return !isMaintenanceRunning() && !(isRunning(Operation::backup) && runningOn(Operation::backup) == repositoryID);
}

bool OperationGate::isBusy(const QUuid &repositoryID) const
{
    const auto runsOn = [&](Operation operation) {
        return isRunning(operation) && runningOn(operation) == repositoryID;
    };
    const Run &backup = m_runs[index(Operation::backup)];
    return runsOn(Operation::integrityCheck) || (backup.running && backup.destinations.contains(repositoryID))
        || runsOn(Operation::retentionPrune) || runsOn(Operation::restore);
}

void OperationGate::begin(Operation operation, std::optional<QUuid> repositoryID, QList<QUuid> destinations)
{
    // Stored before the signals below, so a listener to runningChanged() that calls isBusy()
    // already sees the backup's destinations.
    m_runs[index(operation)].destinations = std::move(destinations);
    setRunning(operation, true);
    setRepository(operation, repositoryID);
}

void OperationGate::moveTo(Operation operation, std::optional<QUuid> repositoryID)
{
    setRepository(operation, repositoryID);
}

void OperationGate::end(Operation operation)
{
    m_runs[index(operation)].destinations.clear();
    // While this signal is delivered, runningOn() still names the old repository; the next line
    // clears it.
    setRunning(operation, false);
    setRepository(operation, std::nullopt);
}

void OperationGate::setRunning(Operation operation, bool running)
{
    Run &run = m_runs[index(operation)];
    if (run.running == running)
        return;
    run.running = running;
    emit runningChanged(operation);
    emit changed();
}

void OperationGate::setRepository(Operation operation, const std::optional<QUuid> &repositoryID)
{
    Run &run = m_runs[index(operation)];
    if (run.repositoryID == repositoryID)
        return;
    run.repositoryID = repositoryID;
    emit repositoryChanged(operation);
    emit changed();
}

} // namespace halvet
