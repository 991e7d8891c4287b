/*
 * Adds up the changed() signals of the parts listed in forEachPart() in a single counter. The
 * constructor connects to them and the destructor cuts the connections, so counting lasts exactly
 * as long as the object. A test can clear() the counter, act on the view model and then read
 * count().
 */
#pragma once

#include "ViewModels/ActivityFeed.h"
#include "ViewModels/BackupRunsModel.h"
#include "ViewModels/BackupWorkbenchViewModel.h"
#include "ViewModels/LocationOperations.h"
#include "ViewModels/MaintenanceModel.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/OperationGate.h"
#include "ViewModels/RestoresModel.h"
#include "ViewModels/SchedulerLoop.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SnapshotBrowserModel.h"
#include "ViewModels/SystemStatusModel.h"
#include "ViewModels/WorkspaceModel.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

namespace halvet::test {

// Counts what a screen that follows every part of a view model would hear: each changed() of
// any of its parts.
class PartChanges
{
public:
    explicit PartChanges(BackupWorkbenchViewModel &viewModel)
    {
        forEachPart(viewModel, [this](auto &part) {
            using Part = std::remove_reference_t<decltype(part)>;
            // The connection has no context object, so Qt would not end it when this object goes;
            // it is kept for the destructor to cut.
            m_connections.append(QObject::connect(&part, &Part::changed, [this] { ++m_count; }));
        });
    }
    ~PartChanges()
    {
        // The connected lambdas hold `this`, and a signal after destruction would write into a
        // counter that is gone.
        for (const QMetaObject::Connection &connection : std::as_const(m_connections))
            QObject::disconnect(connection);
    }
    // A copy would share the connections, which count into the original, and would cut them on its
    // own destruction.
    PartChanges(const PartChanges &) = delete;
    PartChanges &operator=(const PartChanges &) = delete;

    int count() const { return m_count; }
    void clear() { m_count = 0; }

    // Calls `visit` with each part of the view model that has a changed() signal.
    template <typename Visit>
    static void forEachPart(BackupWorkbenchViewModel &viewModel, Visit visit)
    {
        // A part left out of this list goes uncounted without any error.
        visit(viewModel.settings());
        visit(viewModel.navigation());
        visit(viewModel.systemStatus());
        visit(viewModel.activity());
        visit(viewModel.gate());
        visit(viewModel.workspace());
        visit(viewModel.backups());
        visit(viewModel.scheduler());
        visit(viewModel.maintenance());
        visit(viewModel.locations());
        visit(viewModel.browser());
        visit(viewModel.restores());
    }

private:
    int m_count = 0;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace halvet::test
