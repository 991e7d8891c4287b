#pragma once

#include "Localization/AppLanguage.h"
#include "Views/Style/StatusTint.h"
#include "ViewModels/DestinationProgressStatus.h"
#include "Views/Components/VariantRowsModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class PlanDetailViewState;

// The plan page's live progress card while its backup runs: the title with the percentage of
// the destination being uploaded, the file counter, the bar, the file restic reads now and one
// row per destination with its state.
class PlanDetailProgressCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the plan page's state.")

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString fileCounterText READ fileCounterText NOTIFY changed)
    // 0 to 1.
    Q_PROPERTY(double barValue READ barValue NOTIFY changed)
    // Empty while restic names no file.
    Q_PROPERTY(QString currentFileText READ currentFileText NOTIFY changed)
    // One map per destination, in the plan's order: id, name, preset, label, color, and what holds
    // its upload up (notice, empty when nothing does, in noticeColor).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The same rows for the card's repeater: a row's new label changes its row in place.
    Q_PROPERTY(VariantRowsModel *rowModel READ rowModel CONSTANT)

public:
    explicit PlanDetailProgressCardState(PlanDetailViewState *page);

    // The text at the right of a destination's row and its colour.
    static QString destinationProgressLabel(const DestinationProgressStatus &status, AppLanguage language);
    static StatusTint destinationProgressTint(const DestinationProgressStatus::State &state);

    // Whether a destination of the run waits for the keyring to answer the reading of its secrets.
    bool waitsForKeyring() const;
    QString title() const;
    QString fileCounterText() const;
    double barValue() const;
    QString currentFileText() const;
    QVariantList rows() const { return m_rows; }
    VariantRowsModel *rowModel() const { return m_rowModel; }

signals:
    void changed();
    void rowsChanged();

private:
    void refreshRows();

    PlanDetailViewState *m_page;
    QVariantList m_rows;
    VariantRowsModel *m_rowModel;
};

} // namespace halvet
