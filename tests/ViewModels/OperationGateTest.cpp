// The operation gate alone: what the busy questions of the parts answer while which operations
// run on which repository, and which of its signals a change sends (the parts that relay them,
// and the scheduler that starts a waiting drive's backup once the work ends, follow them).
#include "Support/PartFixture.h"

#include <QSet>
#include <functional>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

using Operation = OperationGate::Operation;

class OperationGateTest : public ::testing::Test
{
protected:
    // Every operation's task has ended.
    void endAll()
    {
        for (Operation operation :
             {Operation::backup, Operation::integrityCheck, Operation::retentionPrune, Operation::restore})
            gate.end(operation);
    }

    PartFixture parts;
    OperationGate &gate = parts.gate();
    // Three repositories: a plan backs up to A and B; C is used by nothing unless a case says so.
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();
};

TEST_F(OperationGateTest, WhatMayStartAndWhatIsBusyWhileWhichOperationsRun)
{
    struct Case
    {
        const char *running;
        std::function<void()> mark;
        // Asked before quitting.
        bool anyRunning = false;
        // A mounted drive's backup waits while this holds.
        bool backupOrMaintenance = false;
        // No backup starts while this holds.
        bool maintenance = false;
        // Where a check or a prune may start.
        QSet<QUuid> maintenanceMayStartOn = {};
        // Which locations may not be removed.
        QSet<QUuid> busy = {};
    };
    const Case cases[] = {
        {.running = "nothing", .mark = [] {}, .maintenanceMayStartOn = {a, b, c}},
        {.running = "a backup of A and B before its first destination",
         .mark = [&] { gate.begin(Operation::backup, std::nullopt, {a, b}); },
         .anyRunning = true,
         .backupOrMaintenance = true,
         .maintenanceMayStartOn = {a, b, c},
         .busy = {a, b}},
        {.running = "a backup of A and B writing to A",
         .mark =
             [&] {
                 gate.begin(Operation::backup, std::nullopt, {a, b});
                 gate.moveTo(Operation::backup, a);
             },
         .anyRunning = true,
         .backupOrMaintenance = true,
         .maintenanceMayStartOn = {b, c},
         .busy = {a, b}},
        {.running = "a backup of A and B gone on to B",
         .mark =
             [&] {
                 gate.begin(Operation::backup, std::nullopt, {a, b});
                 gate.moveTo(Operation::backup, a);
                 gate.moveTo(Operation::backup, b);
             },
         .anyRunning = true,
         .backupOrMaintenance = true,
         .maintenanceMayStartOn = {a, c},
         .busy = {a, b}},
        {.running = "a check of A",
         .mark = [&] { gate.begin(Operation::integrityCheck, a); },
         .anyRunning = true,
         .backupOrMaintenance = true,
         .maintenance = true,
         .busy = {a}},
        {.running = "a prune of B",
         .mark = [&] { gate.begin(Operation::retentionPrune, b); },
         .anyRunning = true,
         .backupOrMaintenance = true,
         .maintenance = true,
         .busy = {b}},
        {.running = "a restore from C",
         .mark = [&] { gate.begin(Operation::restore, c); },
         .anyRunning = true,
         .maintenanceMayStartOn = {a, b, c},
         .busy = {c}},
        {.running = "a restore from A beside a check of C",
         .mark =
             [&] {
                 gate.begin(Operation::restore, a);
                 gate.begin(Operation::integrityCheck, c);
             },
         .anyRunning = true,
         .backupOrMaintenance = true,
         .maintenance = true,
         .busy = {a, c}},
        {.running = "a backup of A and B, then of C alone",
         .mark =
             [&] {
                 gate.begin(Operation::backup, std::nullopt, {a, b});
                 gate.moveTo(Operation::backup, b);
                 gate.end(Operation::backup);
                 gate.begin(Operation::backup, std::nullopt, {c});
             },
         .anyRunning = true,
         .backupOrMaintenance = true,
         .maintenanceMayStartOn = {a, b, c},
         .busy = {c}},
        {.running = "nothing after a backup, a check, a prune and a restore ended",
         .mark =
             [&] {
                 gate.begin(Operation::backup, std::nullopt, {a, b});
                 gate.moveTo(Operation::backup, a);
                 gate.begin(Operation::integrityCheck, b);
                 gate.begin(Operation::retentionPrune, c);
                 gate.begin(Operation::restore, c);
                 endAll();
             },
         .maintenanceMayStartOn = {a, b, c}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.running);
        endAll();
        test.mark();
        EXPECT_EQ(gate.anyRunning(), test.anyRunning);
        EXPECT_EQ(gate.isBackupOrMaintenanceRunning(), test.backupOrMaintenance);
        EXPECT_EQ(gate.isMaintenanceRunning(), test.maintenance);
        QSet<QUuid> mayStartOn;
        QSet<QUuid> busy = {};
        for (const QUuid &repository : {a, b, c}) {
            if (gate.mayStartMaintenanceOn(repository))
                mayStartOn.insert(repository);
            if (gate.isBusy(repository))
                busy.insert(repository);
        }
        EXPECT_EQ(mayStartOn, test.maintenanceMayStartOn);
        EXPECT_EQ(busy, test.busy);
    }
}

// Each kind tells its own start and end and where it works now, once per change; the others
// stay silent.
TEST_F(OperationGateTest, ASignalForEachChangeOfTheKindThatChanged)
{
    struct Case
    {
        const char *change;
        // What runs before the change.
        std::function<void()> from;
        std::function<void()> step;
        QList<Operation> runningChanged = {};
        QList<Operation> repositoryChanged = {};
        int changed = 0;
    };
    const auto backupOfAAndB = [&] { gate.begin(Operation::backup, std::nullopt, {a, b}); };
    const auto backupAtA = [&] {
        backupOfAAndB();
        gate.moveTo(Operation::backup, a);
    };
    const Case cases[] = {
        {.change = "a check starts on A",
         .from = [] {},
         .step = [&] { gate.begin(Operation::integrityCheck, a); },
         .runningChanged = {Operation::integrityCheck},
         .repositoryChanged = {Operation::integrityCheck},
         .changed = 2},
        {.change = "a backup starts, before its first destination",
         .from = [] {},
         .step = backupOfAAndB,
         .runningChanged = {Operation::backup},
         .changed = 1},
        {.change = "the backup reaches A",
         .from = backupOfAAndB,
         .step = [&] { gate.moveTo(Operation::backup, a); },
         .repositoryChanged = {Operation::backup},
         .changed = 1},
        {.change = "the backup's next event names A again",
         .from = backupAtA,
         .step = [&] { gate.moveTo(Operation::backup, a); }},
        {.change = "the backup ends at A",
         .from = backupAtA,
         .step = [&] { gate.end(Operation::backup); },
         .runningChanged = {Operation::backup},
         .repositoryChanged = {Operation::backup},
         .changed = 2},
        {.change = "a prune starts on B beside the backup",
         .from = backupAtA,
         .step = [&] { gate.begin(Operation::retentionPrune, b); },
         .runningChanged = {Operation::retentionPrune},
         .repositoryChanged = {Operation::retentionPrune},
         .changed = 2},
        {.change = "a restore that does not run ends",
         .from = backupAtA,
         .step = [&] { gate.end(Operation::restore); }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.change);
        endAll();
        test.from();
        QList<Operation> running;
        QList<Operation> repository;
        int changed = 0;
        QObject listener;
        QObject::connect(&gate, &OperationGate::runningChanged, &listener,
                         [&](Operation operation) { running.append(operation); });
        QObject::connect(&gate, &OperationGate::repositoryChanged, &listener,
                         [&](Operation operation) { repository.append(operation); });
        QObject::connect(&gate, &OperationGate::changed, &listener, [&] { ++changed; });
        test.step();
        EXPECT_EQ(running, test.runningChanged);
        EXPECT_EQ(repository, test.repositoryChanged);
        EXPECT_EQ(changed, test.changed);
    }
}

} // namespace
} // namespace halvet::test
