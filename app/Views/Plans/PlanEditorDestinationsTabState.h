#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class PlanEditorSheetState;

// The rules of the plan editor's destinations tab: one row per storage location of the
// workspace, in stored order, with its switch showing whether the draft backs up to it. A
// location switched on is appended (the first one stays the primary destination); the last
// destination cannot be switched off. "+ Add Location" hands the draft to the add-location sheet.
class PlanEditorDestinationsTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the plan editor's state.")

    Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
    Q_PROPERTY(QString addLocationText READ addLocationText NOTIFY changed)
    Q_PROPERTY(QString credentialsNeededText READ credentialsNeededText NOTIFY changed)
    // One map per location: id, name, preset (raw value, for the badge), address, and
    // credentialsNeeded (its secrets are incomplete).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // Whether each row's location is a destination, in row order.
    Q_PROPERTY(QVariantList selection READ selection NOTIFY selectionChanged)

public:
    explicit PlanEditorDestinationsTabState(PlanEditorSheetState *sheet);

    QString hintText() const;
    QString addLocationText() const;
    QString credentialsNeededText() const;
    QVariantList rows() const { return m_rows; }
    QVariantList selection() const;

    // Switches the location on (appended unless listed) or off (unless it is the only one).
    Q_INVOKABLE void setDestination(const QString &locationID, bool on);
    Q_INVOKABLE void addLocation();

signals:
    void changed();
    void rowsChanged();
    void selectionChanged();

private:
    void refreshRows();

    PlanEditorSheetState *m_sheet;
    QVariantList m_rows;
    QList<QUuid> m_rowIDs;
};

} // namespace halvet
