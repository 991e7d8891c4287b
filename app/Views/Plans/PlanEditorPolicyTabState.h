#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class PlanEditorSheetState;

// The rules of the plan editor's schedule and policy tab: the schedule and the retention preset
// pickers, and the switches for the wake catch-up and the three system guards of the draft.
// Every control can always be used; none depends on another.
class PlanEditorPolicyTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the plan editor's state.")

    Q_PROPERTY(QString scheduleTitle READ scheduleTitle NOTIFY changed)
    Q_PROPERTY(QStringList scheduleLabels READ scheduleLabels NOTIFY changed)
    Q_PROPERTY(int scheduleIndex READ scheduleIndex WRITE setScheduleIndex NOTIFY changed)
    Q_PROPERTY(QString retentionTitle READ retentionTitle NOTIFY changed)
    Q_PROPERTY(QString retentionHelpTopic READ retentionHelpTopic CONSTANT)
    // Under the pickers: a plan thins only the snapshots it made, and how many others each
    // destination holds (made outside any plan), which only a location's manual prune reaches.
    Q_PROPERTY(QString retentionNote READ retentionNote NOTIFY changed)
    Q_PROPERTY(QStringList retentionLabels READ retentionLabels NOTIFY changed)
    Q_PROPERTY(int retentionIndex READ retentionIndex WRITE setRetentionIndex NOTIFY changed)
    // The four switch rows, in order (wake catch-up, prevent sleep, hotspot, battery): one map
    // per row with title and subtitle.
    Q_PROPERTY(QVariantList guardRows READ guardRows NOTIFY changed)
    // Whether each switch is on, in row order.
    Q_PROPERTY(QVariantList guardValues READ guardValues NOTIFY changed)

public:
    explicit PlanEditorPolicyTabState(PlanEditorSheetState *sheet);

    QString scheduleTitle() const;
    QStringList scheduleLabels() const;
    int scheduleIndex() const;
    void setScheduleIndex(int index);
    QString retentionTitle() const;
    QString retentionHelpTopic() const;
    QString retentionNote() const;
    QStringList retentionLabels() const;
    int retentionIndex() const;
    void setRetentionIndex(int index);
    QVariantList guardRows() const;
    QVariantList guardValues() const;

    Q_INVOKABLE void setGuard(int row, bool on);

signals:
    void changed();

private:
    PlanEditorSheetState *m_sheet;
};

} // namespace halvet
