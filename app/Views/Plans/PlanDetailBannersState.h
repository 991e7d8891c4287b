#pragma once

#include "Services/GuardDecision.h"
#include "ViewModels/AsyncTask.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace halvet {

class PlanDetailViewState;

// The plan page's runtime notices, in order: the live progress card while this plan backs up,
// then the deferral, full-disk-access, error, skipped-files, cut-off-backup and skipped-retention
// banners, each
// while its condition holds, with the texts and the one action of each of their buttons.
class PlanDetailBannersState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the plan page's state.")

    Q_PROPERTY(bool showsProgressCard READ showsProgressCard NOTIFY changed)

    Q_PROPERTY(bool showsDeferral READ showsDeferral NOTIFY changed)
    Q_PROPERTY(QString deferralTitle READ deferralTitle NOTIFY changed)
    Q_PROPERTY(QString deferralDetail READ deferralDetail NOTIFY changed)
    Q_PROPERTY(QString deferralSymbol READ deferralSymbol NOTIFY changed)
    Q_PROPERTY(QString backUpAnywayText READ backUpAnywayText NOTIFY changed)
    // Whether the deferral can be set aside: not while a check or prune holds every backup back.
    Q_PROPERTY(bool showsBackUpAnyway READ showsBackUpAnyway NOTIFY changed)

    Q_PROPERTY(bool showsFullDiskAccess READ showsFullDiskAccess NOTIFY changed)
    Q_PROPERTY(QString fullDiskAccessTitle READ fullDiskAccessTitle NOTIFY changed)
    Q_PROPERTY(QString fullDiskAccessDetail READ fullDiskAccessDetail NOTIFY changed)
    Q_PROPERTY(QString fullDiskAccessDismissText READ fullDiskAccessDismissText NOTIFY changed)
    Q_PROPERTY(QString fullDiskAccessGrantText READ fullDiskAccessGrantText NOTIFY changed)

    Q_PROPERTY(bool showsError READ showsError NOTIFY changed)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY changed)
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY changed)
    // The recovery button's text; empty when there is none.
    Q_PROPERTY(QString recoveryText READ recoveryText NOTIFY changed)
    Q_PROPERTY(QString dismissText READ dismissText NOTIFY changed)

    Q_PROPERTY(bool showsWarning READ showsWarning NOTIFY changed)
    Q_PROPERTY(QString warningTitle READ warningTitle NOTIFY changed)
    Q_PROPERTY(QString warningDetail READ warningDetail NOTIFY changed)
    Q_PROPERTY(QString exportLogsText READ exportLogsText NOTIFY changed)

    Q_PROPERTY(bool showsInterrupted READ showsInterrupted NOTIFY changed)
    Q_PROPERTY(QString interruptedTitle READ interruptedTitle NOTIFY changed)
    Q_PROPERTY(QString interruptedDetail READ interruptedDetail NOTIFY changed)

    Q_PROPERTY(bool showsSkippedRetention READ showsSkippedRetention NOTIFY changed)
    Q_PROPERTY(QString skippedRetentionTitle READ skippedRetentionTitle NOTIFY changed)
    // One sentence of what to do, then each location's reason, in restic's words for a lock.
    Q_PROPERTY(QString skippedRetentionDetail READ skippedRetentionDetail NOTIFY changed)
    Q_PROPERTY(QString skippedRetentionCause READ skippedRetentionCause NOTIFY changed)
    // The unlock button's text; empty when no lock kept a retention out.
    Q_PROPERTY(QString skippedRetentionUnlockText READ skippedRetentionUnlockText NOTIFY changed)

public:
    // What the error banner's recovery button does.
    enum class Recovery { none, unlockAndRetry, completeCredentials };

    explicit PlanDetailBannersState(PlanDetailViewState *page);

    bool showsProgressCard() const;

    bool showsDeferral() const { return deferral().has_value(); }
    QString deferralTitle() const;
    QString deferralDetail() const;
    QString deferralSymbol() const;
    QString backUpAnywayText() const;
    bool showsBackUpAnyway() const;

    // The plan's sources that need full disk access, as stored and in the plan's order.
    QStringList protectedSources() const;
    bool showsFullDiskAccess() const;
    QString fullDiskAccessTitle() const;
    QString fullDiskAccessDetail() const;
    QString fullDiskAccessDismissText() const;
    QString fullDiskAccessGrantText() const;

    bool showsError() const;
    QString errorTitle() const;
    QString errorDetail() const;
    // The recovery the error allows, with the location it acts on.
    Recovery recovery(QUuid *locationID = nullptr) const;
    QString recoveryText() const;
    QString dismissText() const;

    bool showsWarning() const;
    QString warningTitle() const;
    QString warningDetail() const;
    QString exportLogsText() const;

    // The plan's last backup was cut off by Halvet's own stop (told once, at the start after it).
    bool showsInterrupted() const;
    QString interruptedTitle() const;
    QString interruptedDetail() const;

    bool showsSkippedRetention() const;
    QString skippedRetentionTitle() const;
    QString skippedRetentionDetail() const;
    QString skippedRetentionCause() const;
    // The location whose lock kept a retention out, when it is still stored: Unlock acts on it.
    std::optional<QUuid> skippedRetentionLockedLocation() const;
    QString skippedRetentionUnlockText() const;

    Q_INVOKABLE void backUpAnyway();
    Q_INVOKABLE void dismissFullDiskAccess();
    Q_INVOKABLE void openFullDiskAccessGuide();
    // Unlock & Retry (the backup starts again only when the unlock worked) or Complete
    // Credentials.
    Q_INVOKABLE void recover();
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void exportLogs();
    Q_INVOKABLE void dismissWarning();
    // Clears the stale locks of the location whose lock kept a retention out; the banner goes with
    // them when that worked.
    Q_INVOKABLE void unlockForSkippedRetention();
    Q_INVOKABLE void dismissSkippedRetention();
    Q_INVOKABLE void dismissInterrupted();

signals:
    void changed();

private:
    // The name of the location whose check or prune a deferral waits for.
    QString maintenanceLocationName(const GuardDecision &decision) const;

    std::optional<GuardDecision> deferral() const;
    AsyncTask<> unlockAndRetry(QUuid locationID);
    AsyncTask<> unlockLocation(QUuid locationID);

    PlanDetailViewState *m_page;
};

} // namespace halvet
