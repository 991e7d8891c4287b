#pragma once

#include "Views/Components/VariantRowsModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class PlanDetailViewState;
struct RepositoryProfile;

// The plan page's flow from sources to destinations: the source column with a row per source
// path (file or folder symbol from cached look-ups off the GUI thread) and the exclusion summary,
// and one card per destination that names a stored location, with its status pill, its footer
// (the plan's own newest snapshot there) and the actions that fit its status.
class PlanDetailFlowState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the plan page's state.")

    Q_PROPERTY(QString sourcesTitle READ sourcesTitle NOTIFY changed)
    Q_PROPERTY(QString sourceCountText READ sourceCountText NOTIFY changed)
    Q_PROPERTY(QString noSourcesText READ noSourcesText NOTIFY changed)
    Q_PROPERTY(QString exclusionSummary READ exclusionSummary NOTIFY changed)
    Q_PROPERTY(QString excludesText READ excludesText NOTIFY changed)
    Q_PROPERTY(QString arrowText READ arrowText CONSTANT)
    Q_PROPERTY(QString targetsTitle READ targetsTitle NOTIFY changed)
    Q_PROPERTY(QString addCopyText READ addCopyText NOTIFY changed)
    Q_PROPERTY(QString inspectText READ inspectText NOTIFY changed)
    Q_PROPERTY(QString restoreText READ restoreText NOTIFY changed)
    // One map per source path, in stored order: path, symbol.
    Q_PROPERTY(QVariantList sourceRows READ sourceRows NOTIFY sourceRowsChanged)
    // One map per destination card, in the plan's order: id, name, preset, subtitle, subtitleMonospaced,
    // pillText, pillColor, pillFilled, pillOutlined, borderColor, opacity, footerText, footerColor,
    // footerMonospaced, action ("inspect", "credentials" or "connection") and actionText.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    // The same cards for the column's repeater: a card whose figures change is changed in place.
    Q_PROPERTY(VariantRowsModel *cardModel READ cardModel CONSTANT)
    // No card to show: the target column says so instead of standing empty.
    Q_PROPERTY(bool showsNoDestinations READ showsNoDestinations NOTIFY cardsChanged)
    Q_PROPERTY(QString noDestinationsText READ noDestinationsText NOTIFY changed)

public:
    explicit PlanDetailFlowState(PlanDetailViewState *page);

    QString sourcesTitle() const;
    QString sourceCountText() const;
    QString noSourcesText() const;
    QString exclusionSummary() const;
    QString excludesText() const;
    QString arrowText() const { return QStringLiteral("──▶"); }
    QString targetsTitle() const;
    QString addCopyText() const;
    QString inspectText() const;
    QString restoreText() const;
    QVariantList sourceRows() const { return m_sourceRows; }
    QVariantList cards() const { return m_cards; }
    VariantRowsModel *cardModel() const { return m_cardModel; }
    bool showsNoDestinations() const { return m_cards.isEmpty(); }
    QString noDestinationsText() const;

    Q_INVOKABLE void editExcludes();
    Q_INVOKABLE void addCopy();
    Q_INVOKABLE void inspect(const QString &locationID);
    // The snapshot browser on the location, with this plan's newest snapshot there chosen.
    Q_INVOKABLE void restore(const QString &locationID);
    // Complete Credentials…, Edit Connection… or Probe Host Key…: the location's edit sheet, for
    // the last with the probe of the server's key started.
    Q_INVOKABLE void editLocation(const QString &locationID);
    // The card's one action: its location's connection, or the plan's backup again.
    Q_INVOKABLE void fix(const QString &locationID, const QString &action);

signals:
    void changed();
    void sourceRowsChanged();
    void cardsChanged();

private:
    void refreshSourceRows();
    void refreshCards();
    QVariantMap card(const RepositoryProfile &location) const;

    PlanDetailViewState *m_page;
    QVariantList m_sourceRows;
    QVariantList m_cards;
    VariantRowsModel *m_cardModel;
};

} // namespace halvet
