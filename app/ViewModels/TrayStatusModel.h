#pragma once

#include "MenuBarIndicatorState.h"

#include "Localization/LocalizedText.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace halvet {

class ActivityFeed;
class BackupRunsModel;
class Clock;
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
    // `clock` tells whether a plan whose drive is away has missed its schedule.
    TrayStatusModel(const BackupRunsModel &backups, const MaintenanceModel &maintenance, const SchedulerLoop &scheduler,
                    const WorkspaceModel &workspace, const ActivityFeed &activity, const SettingsModel &settings,
                    std::shared_ptr<const Clock> clock, QObject *parent = nullptr);

    MenuBarIndicatorState indicatorState() const;
    QString toolTip() const;
    // A plan's last run failed, a location misses its secrets, met an error, failed its last
    // backup (also one before a restart) or its last check, or a plan's destination lacks its
    // secrets or has had its drive away past the plan's schedule: of the plans and locations the
    // workspace has. The backups are up to date only without any of these.
    bool hasRecentOrActiveFailure() const;
    // Whether a location's readings (its drive, its secrets) have not come yet, or the keyring has
    // not answered for its secrets: nothing is known to be up to date then.
    bool awaitsReadings() const;
    // The popover's headline: a run with its percentage, a check, the failure, the pause, or all
    // up to date.
    QString headline() const;
    // What failed, while there is a failure: the location that misses its secrets, else the
    // message of the first failed plan (in the workspace's order), else the first failed
    // location, else the first destination of a plan that lacks its secrets or missed the
    // plan's schedule with its drive away; empty when none names it (or nothing failed).
    QString failureLine() const;

signals:
    // The indicator, the tooltip, the failure mark, the headline or the failure line changed.
    void changed();

private:
    // Something ran and failed, or a location's secrets are missing: hasRecentOrActiveFailure()
    // without the destinations out of reach.
    bool hasReportedFailure() const;
    // A part told of a change: the three are compared once the pass's changes are in.
    void partChanged();
    void tellIfChanged();
    // The first destination of an enabled plan (in the workspace's order) that lacks its secrets,
    // or whose drive is away while the plan's schedule has passed since its last backup there: its
    // line for the popover.
    std::optional<QString> destinationOutOfReach() const;

    const BackupRunsModel &m_backups;
    const MaintenanceModel &m_maintenance;
    const SchedulerLoop &m_scheduler;
    const WorkspaceModel &m_workspace;
    const ActivityFeed &m_activity;
    const SettingsModel &m_settings;
    std::shared_ptr<const Clock> m_clock;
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
