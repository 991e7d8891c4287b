#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class PlanDetailViewState;

// The plan page's header: the plan's name, the schedule pill that switches automatic scheduling
// on or off, the line with the last and the next run, "Edit Plan…" and the backup button (Back Up
// Now, or Cancel while this plan backs up).
class PlanDetailHeaderState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the plan page's state.")

    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString scheduleStatusText READ scheduleStatusText NOTIFY changed)
    Q_PROPERTY(QColor scheduleStatusColor READ scheduleStatusColor NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QString editPlanText READ editPlanText NOTIFY changed)
    // Cancel in place of Back Up Now.
    Q_PROPERTY(bool showsCancel READ showsCancel NOTIFY changed)
    Q_PROPERTY(QString backupButtonText READ backupButtonText NOTIFY changed)
    Q_PROPERTY(QString backupButtonSymbol READ backupButtonSymbol NOTIFY changed)
    Q_PROPERTY(bool canBackUpNow READ canBackUpNow NOTIFY changed)
    // Why Back Up Now is off, shown under it; empty while it is on (or Cancel shows).
    Q_PROPERTY(QString backUpBlockedReason READ backUpBlockedReason NOTIFY changed)

public:
    explicit PlanDetailHeaderState(PlanDetailViewState *page);

    QString name() const;
    QString scheduleStatusText() const;
    QColor scheduleStatusColor() const;
    QString summaryText() const;
    // The next run as the schedule names it: a global pause first, then the schedule of an
    // enabled plan, else the paused schedule.
    QString nextRunLabel() const;
    QString editPlanText() const;
    bool showsCancel() const;
    QString backupButtonText() const;
    QString backupButtonSymbol() const;
    // Not while any backup runs, nor for a plan without sources.
    bool canBackUpNow() const;
    QString backUpBlockedReason() const;

    Q_INVOKABLE void toggleSchedule();
    Q_INVOKABLE void editPlan();
    // Back Up Now or Cancel, whichever is shown.
    Q_INVOKABLE void triggerBackupButton();

signals:
    void changed();

private:
    PlanDetailViewState *m_page;
};

} // namespace halvet
