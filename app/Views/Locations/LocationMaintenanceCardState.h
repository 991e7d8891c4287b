#pragma once

#include "Engine/RetentionPreset.h"
#include "Engine/RetentionPreview.h"
#include "Views/Components/ViewWorkerThreads.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <stop_token>

namespace halvet {

class LocationDetailViewState;

// The last card of a location's page: pruning its snapshots by a retention preset, clearing its
// stale locks (restic unlock) and removing it from this computer, with the prune and removal
// confirmations. A prune thins every computer's and every plan's snapshots there by the one
// preset, whatever each plan keeps: before its confirmation shows, a dry run on the card's own
// worker works out what it would remove, and the confirmation says so. The card holds the preset
// being worked out or awaiting confirmation, what its dry run found, and whether the removal
// confirmation shows; everything else comes from the page.
class LocationMaintenanceCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the location page's state.")

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString pruneMenuText READ pruneMenuText NOTIFY changed)
    Q_PROPERTY(bool canPrune READ canPrune NOTIFY changed)
    // Why the prune menu is greyed while other work runs; empty otherwise.
    Q_PROPERTY(QString pruneBlockedReason READ pruneBlockedReason NOTIFY changed)
    // What this location's running prune waits for; empty while it waits for nothing.
    Q_PROPERTY(QString pruneWaitText READ pruneWaitText NOTIFY changed)
    // The presets offered, labelled in the current language, in menu order.
    Q_PROPERTY(QStringList pruneOptions READ pruneOptions NOTIFY changed)
    Q_PROPERTY(QString unlockText READ unlockText NOTIFY changed)
    Q_PROPERTY(bool canUnlock READ canUnlock NOTIFY changed)
    Q_PROPERTY(QString removeText READ removeText NOTIFY changed)
    // The last prune's summary; empty: none.
    Q_PROPERTY(QString retentionSummary READ retentionSummary NOTIFY changed)

    // While a prune of this location is worked out or runs: its one way out, the same control as
    // a check's.
    Q_PROPERTY(bool offersCancelPrune READ offersCancelPrune NOTIFY changed)
    Q_PROPERTY(QString cancelPruneText READ cancelPruneText NOTIFY changed)
    // While the dry run of the chosen preset runs: the line that says so, and its way out.
    Q_PROPERTY(bool isWorkingOutPrune READ isWorkingOutPrune NOTIFY changed)
    Q_PROPERTY(QString pruneWorkingOutText READ pruneWorkingOutText NOTIFY changed)

    Q_PROPERTY(bool showsPruneConfirmation READ showsPruneConfirmation NOTIFY changed)
    Q_PROPERTY(QString pruneConfirmationTitle READ pruneConfirmationTitle NOTIFY changed)
    Q_PROPERTY(QString pruneConfirmationMessage READ pruneConfirmationMessage NOTIFY changed)
    // The plans set to keep all their snapshots that lose some all the same, a warning of its own
    // under the message; empty when none does.
    Q_PROPERTY(QString pruneConfirmationWarning READ pruneConfirmationWarning NOTIFY changed)
    Q_PROPERTY(QString pruneConfirmText READ pruneConfirmText NOTIFY changed)

    Q_PROPERTY(bool showsRemoveConfirmation READ showsRemoveConfirmation NOTIFY changed)
    Q_PROPERTY(QString removeConfirmationTitle READ removeConfirmationTitle NOTIFY changed)
    Q_PROPERTY(QString removeConfirmationMessage READ removeConfirmationMessage NOTIFY changed)
    Q_PROPERTY(QString removeConfirmText READ removeConfirmText NOTIFY changed)
    // The alert's offer to export the recovery kit first; empty while it makes none.
    Q_PROPERTY(QString removeExportKitText READ removeExportKitText NOTIFY changed)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY changed)

public:
    // The presets the menu offers, in its order.
    static const QList<RetentionPreset> &offeredPresets();

    explicit LocationMaintenanceCardState(LocationDetailViewState *page);

    QString title() const;
    QString subtitle() const;
    // Whether a prune of this location runs.
    bool isPruningThisLocation() const;
    QString pruneMenuText() const;
    // Not for a location whose drive is away or whose secrets are incomplete, and not while a
    // prune or a check runs or a backup writes to this location: the view model would refuse
    // to start it.
    bool canPrune() const;
    QString pruneBlockedReason() const;
    QString pruneWaitText() const;
    QStringList pruneOptions() const;
    QString unlockText() const;
    bool canUnlock() const;
    QString removeText() const;
    QString retentionSummary() const;

    bool isWorkingOutPrune() const { return m_workingOutPrunePreset.has_value(); }
    QString pruneWorkingOutText() const;

    const std::optional<RetentionPreset> &pendingPrunePreset() const { return m_pendingPrunePreset; }
    bool showsPruneConfirmation() const { return m_pendingPrunePreset.has_value(); }
    QString pruneConfirmationTitle() const;
    QString pruneConfirmationMessage() const;
    QString pruneConfirmationWarning() const;
    QString pruneConfirmText() const;

    bool isConfirmingRemoveLocation() const { return m_isConfirmingRemoveLocation; }
    bool showsRemoveConfirmation() const { return m_isConfirmingRemoveLocation; }
    QString removeConfirmationTitle() const;
    QString removeConfirmationMessage() const;
    QString removeConfirmText() const;
    // While the keyring holds the location's master key, the removal would take this computer's
    // copy of it: the alert offers the recovery kit first. Nothing records whether a kit was ever
    // exported (or the key written down), so the offer stands whenever the keyring holds a key.
    bool offersKitBeforeRemoval() const { return m_keyringHoldsMasterKey; }
    QString removeExportKitText() const;
    QString cancelText() const;
    bool offersCancelPrune() const { return isWorkingOutPrune() || isPruningThisLocation(); }
    QString cancelPruneText() const;

    // A preset of the menu chosen (by its place in pruneOptions): its dry run starts (one still
    // running for another preset stops), and the prune confirmation shows when it has answered.
    Q_INVOKABLE void choosePrunePreset(int index);
    // The dry run stops; no confirmation shows.
    Q_INVOKABLE void cancelWorkingOutPrune();
    // The dry run being worked out, or else the running prune of this location, stops.
    Q_INVOKABLE void cancelPrune();
    // The confirmation's action: the preset it presented is pruned by.
    Q_INVOKABLE void confirmPrune();
    // The confirmation closed, by Cancel or otherwise.
    Q_INVOKABLE void closePruneConfirmation();
    Q_INVOKABLE void unlock();
    // Asks the view model whether the location may go; the confirmation shows when it may.
    Q_INVOKABLE void remove();
    Q_INVOKABLE void confirmRemove();
    Q_INVOKABLE void closeRemoveConfirmation();
    // The alert's offer: the kit is exported (its save panel asks where), then the alert asks
    // again.
    Q_INVOKABLE void exportKitBeforeRemoval();

signals:
    void changed();

private:
    void setPendingPrunePreset(std::optional<RetentionPreset> preset);
    // The dry run of the preset has answered with what it would remove, or with why it could not
    // tell (an empty preview then).
    void showPruneConfirmation(RetentionPreset preset, const RetentionPreview &preview, const QString &failure);
    // What the presented prune removes, in the language chosen: how many snapshots of how many,
    // of how many computers and plans, and the keep-all plans among them; empty before the dry run.
    QString pruneReachText() const;
    void setConfirmingRemoveLocation(bool confirming);
    // Reads whether the keyring holds the master key of the location the alert asks about.
    void readKeyring(const QUuid &locationID);

    LocationDetailViewState *m_page;
    std::optional<RetentionPreset> m_pendingPrunePreset;
    // The preset the confirmation presents; kept past its closing so the action still has it.
    std::optional<RetentionPreset> m_presentedPrunePreset;
    // The preset whose dry run runs, and how to stop it.
    std::optional<RetentionPreset> m_workingOutPrunePreset;
    std::stop_source m_workingOut;
    // What the presented preset's dry run found; the reason it could not tell instead.
    std::optional<RetentionPreview> m_pruneReach;
    QString m_pruneReachFailure;
    bool m_isConfirmingRemoveLocation = false;
    // Whether the keyring held the master key of the location the alert asks about, when read.
    bool m_keyringHoldsMasterKey = false;
    // The keyring read may wait for its unlock prompt, the dry run for a server that does not
    // answer: never on the GUI thread, nor on the view model's workers; both stop with the card.
    ViewWorkerThreads m_workers;
};

} // namespace halvet
