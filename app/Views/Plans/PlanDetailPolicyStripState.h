#pragma once

#include "Localization/AppLanguage.h"
#include "Persistence/PlanSystemGuards.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class PlanDetailViewState;

// The plan page's policy strip: the schedule with its wake catch-up, the system guards and the
// retention preset, each column with an Edit button that opens the editor on the schedule and
// policy tab.
class PlanDetailPolicyStripState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the plan page's state.")

    // Three maps: title, helpTopic (empty for none), value.
    Q_PROPERTY(QVariantList columns READ columns NOTIFY changed)
    Q_PROPERTY(QString editText READ editText NOTIFY changed)

public:
    explicit PlanDetailPolicyStripState(PlanDetailViewState *page);

    // The short labels of the guards that are on, joined by " · "; "Standard" when none is.
    static QString guardSummaryText(const PlanSystemGuards &guards, AppLanguage language);

    QVariantList columns() const;
    QString editText() const;

    Q_INVOKABLE void edit();

signals:
    void changed();

private:
    PlanDetailViewState *m_page;
};

} // namespace halvet
