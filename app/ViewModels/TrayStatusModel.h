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
// idle), its tooltip in the language chosen (a run's percentage, a check, a failure, the pause),
// the failure mark the popover colours by, and the popover's headline and the line naming what
// failed. The tooltip and the headline write a run's percentage alike (WholePercent). Each is read
// from the parts when asked for. changed() tells, once the parts' changes of a pass of the event
// loop are in, when one of them differs from what it last told: a run that ends tells once, not
// for each step of its end.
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
    // The popover's headline: a run with its percentage, a check, the failure, the pause, or all
    // up to date.
    QString headline() const;
    // What failed, while there is a failure: the location that misses its secrets, else the
    // message of the first failed plan (in the workspace's order), else the first failed
    // location; empty when none names it (or nothing failed).
    QString failureLine() const;

signals:
    // The indicator, the tooltip, the failure mark, the headline or the failure line changed.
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
    QString m_toldHeadline;
    QString m_toldFailureLine;
    bool m_comparisonDue = false;
};

} // namespace halvet
