#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class LocationDetailViewState;

// The middle sections of a location's page: the auto-backup-on-mount row of a location on a
// removable drive, the three metric cards (storage and last backup; integrity check with Check
// Now and the automatic check; key and recovery kit) and the linked plans card.
class LocationDetailCardsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the location page's state.")

    Q_PROPERTY(bool showsAutoMountRow READ showsAutoMountRow NOTIFY changed)
    Q_PROPERTY(QString autoMountTitle READ autoMountTitle NOTIFY changed)
    Q_PROPERTY(QString autoMountSubtitle READ autoMountSubtitle NOTIFY changed)
    // The stored switch: it shows a change once the location was saved and read again.
    Q_PROPERTY(bool autoBackupOnMount READ autoBackupOnMount NOTIFY changed)

    Q_PROPERTY(QString storageTitle READ storageTitle NOTIFY changed)
    Q_PROPERTY(QString snapshotText READ snapshotText NOTIFY changed)
    Q_PROPERTY(QString lastBackupText READ lastBackupText NOTIFY changed)

    Q_PROPERTY(QString integrityTitle READ integrityTitle NOTIFY changed)
    // A check of this location runs: the card shows that and nothing else.
    Q_PROPERTY(bool isCheckingThisLocation READ isCheckingThisLocation NOTIFY changed)
    Q_PROPERTY(QString runningCheckText READ runningCheckText NOTIFY changed)
    Q_PROPERTY(QString cancelCheckText READ cancelCheckText NOTIFY changed)
    Q_PROPERTY(QString checkStatusSummary READ checkStatusSummary NOTIFY changed)
    Q_PROPERTY(QColor checkStatusColor READ checkStatusColor NOTIFY changed)
    Q_PROPERTY(QString checkNowText READ checkNowText NOTIFY changed)
    Q_PROPERTY(bool canCheckNow READ canCheckNow NOTIFY changed)
    // Why "Check Now" is greyed while other work runs; empty otherwise.
    Q_PROPERTY(QString checkNowBlockedReason READ checkNowBlockedReason NOTIFY changed)
    Q_PROPERTY(QString autoCheckText READ autoCheckText NOTIFY changed)

    Q_PROPERTY(QString keyTitle READ keyTitle NOTIFY changed)
    Q_PROPERTY(QString keyFingerprintText READ keyFingerprintText NOTIFY changed)
    Q_PROPERTY(QString exportKitText READ exportKitText NOTIFY changed)

    Q_PROPERTY(QString linkedPlansTitle READ linkedPlansTitle NOTIFY changed)
    Q_PROPERTY(QString linkedPlansLine READ linkedPlansLine NOTIFY changed)
    Q_PROPERTY(QString browseSnapshotsText READ browseSnapshotsText NOTIFY changed)

public:
    explicit LocationDetailCardsState(LocationDetailViewState *page);

    // A local location on a removable drive.
    bool showsAutoMountRow() const;
    QString autoMountTitle() const;
    QString autoMountSubtitle() const;
    bool autoBackupOnMount() const;

    QString storageTitle() const;
    // The newest snapshot's first 8 characters, or "—".
    QString snapshotText() const;
    QString lastBackupText() const;

    QString integrityTitle() const;
    bool isCheckingThisLocation() const;
    QString runningCheckText() const;
    QString cancelCheckText() const;
    QString checkStatusSummary() const;
    QColor checkStatusColor() const;
    QString checkNowText() const;
    // Not for a location whose drive is away or whose secrets are incomplete; else not while a
    // check or a prune runs, or a backup writes to this location (the view model would refuse).
    bool canCheckNow() const;
    QString checkNowBlockedReason() const;
    QString autoCheckText() const;

    QString keyTitle() const;
    QString keyFingerprintText() const;
    QString exportKitText() const;

    QString linkedPlansTitle() const;
    QString linkedPlansLine() const;
    QString browseSnapshotsText() const;

    Q_INVOKABLE void setAutoBackupOnMount(bool enabled);
    Q_INVOKABLE void checkNow();
    // Stops this location's running check.
    Q_INVOKABLE void cancelCheck();
    Q_INVOKABLE void toggleAutoCheck();
    Q_INVOKABLE void exportRecoveryKit();
    Q_INVOKABLE void browseSnapshots();

signals:
    void changed();

private:
    LocationDetailViewState *m_page;
};

} // namespace halvet
