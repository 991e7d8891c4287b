#pragma once

#include "Localization/AppLanguage.h"
#include "ViewModels/ActivityLogEntry.h"
#include "Views/Components/VariantRowsModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class PlanDetailViewState;

// The plan page's activity-log card: collapsed when the page is made, a count of every entry of
// the application's activity log, and while expanded its ten newest entries (of every plan and
// location), each with its time and its message in the colour of its level.
class PlanDetailActivityLogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the plan page's state.")

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString exportText READ exportText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(QString chevronSymbol READ chevronSymbol NOTIFY changed)
    // Up to ten maps, newest first: id, time, message, color.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The same rows for the log's repeater: a new entry adds its row on top, the others stay.
    Q_PROPERTY(VariantRowsModel *rowModel READ rowModel CONSTANT)

public:
    static constexpr int shownEntries = 10;

    explicit PlanDetailActivityLogState(PlanDetailViewState *page);

    // The entry's time of day in the short time format of the language's locale.
    static QString timeText(const QDateTime &timestamp, AppLanguage language);

    QString title() const;
    QString countText() const;
    QString exportText() const;
    QString emptyText() const;
    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded);
    QString chevronSymbol() const;
    QVariantList rows() const { return m_rows; }
    VariantRowsModel *rowModel() const { return m_rowModel; }

    Q_INVOKABLE void toggle() { setExpanded(!m_isExpanded); }
    Q_INVOKABLE void exportLogs();

signals:
    void changed();
    void rowsChanged();

private:
    void refreshRows();

    PlanDetailViewState *m_page;
    bool m_isExpanded = false;
    QVariantList m_rows;
    VariantRowsModel *m_rowModel;
};

} // namespace halvet
