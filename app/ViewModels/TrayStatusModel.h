#pragma once

#include "MenuBarIndicatorState.h"

#include "Localization/LocalizedText.h"

#include <QObject>
#include <QString>

namespace halvet {

class ActivityFeed;
class BackupRunsModel;
class MaintenanceModel;
class SchedulerLoop;
class SettingsModel;
class WorkspaceModel;

// What the tray shows of the application: its indicator (a run or a check, else a failure, else
// idle), its tooltip in the language chosen (a run's percentage, a check, a failure, the pause)
// and the failure mark the popover colours by. Each is read from the parts when asked for.
// changed() tells, once the parts' changes of a pass of the event loop are in, when one of the
// three differs from what it last told: a run that ends tells once, not for each step of its end.
class TrayStatusModel : public QObject
{
    Q_OBJECT

public:
    TrayStatusModel(const BackupRunsModel &backups, const MaintenanceModel &maintenance, const SchedulerLoop &scheduler,
                    const WorkspaceModel &workspace, const ActivityFeed &activity, const SettingsModel &settings,
                    QObject *parent = nullptr);

    MenuBarIndicatorState indicatorState() const;
    QString toolTip() const;
    // A plan's last run failed, a location misses its secrets, met an error or failed its last
    // check: of the plans and locations the workspace has.
    bool hasRecentOrActiveFailure() const;

signals:
    // The indicator, the tooltip or the failure mark changed.
    void changed();

private:
    // A part told of a change: the three are compared once the pass's changes are in.
    void partChanged();
    void tellIfChanged();

    const BackupRunsModel &m_backups;
    const MaintenanceModel &m_maintenance;
    const SchedulerLoop &m_scheduler;
    const WorkspaceModel &m_workspace;
    const ActivityFeed &m_activity;
    const SettingsModel &m_settings;
    LocalizedText text;

    // What changed() last told, and whether a comparison is due.
    MenuBarIndicatorState m_toldIndicatorState;
    QString m_toldToolTip;
    bool m_toldFailure = false;
    bool m_comparisonDue = false;
};

} // namespace halvet
