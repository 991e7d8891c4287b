#pragma once

#include "LocationDetailCardsState.h"
#include "LocationMaintenanceCardState.h"
#include "Coordinator/StoredSecretsReading.h"
#include "Engine/ResticLockNotice.h"
#include "Engine/RetentionPreset.h"
#include "Engine/RetentionPreview.h"
#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/RepositoryProfile.h"
#include "ViewModels/ActiveSheet.h"
#include "ViewModels/AsyncTask.h"
#include "ViewModels/LocationConnectionStatus.h"
#include "ViewModels/PlanEditorTab.h"
#include "Views/Components/PartInputReaders.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <stop_token>

namespace halvet {

class ActivityFeed;
class BackupRunsModel;
class LocationOperations;
class MaintenanceModel;
class NavigationModel;
class PlanOperations;
struct ScreenParts;
class SettingsModel;
class SnapshotBrowserModel;
class SystemStatusModel;
class WorkspaceModel;

// The rules of a storage location's detail page: the header with the provider badge, the name,
// the status pill, the address and its two buttons; the view model's error message; the one
// banner of a location that cannot be used now; the alert that stops the removal of a plan's
// only destination. The cards below (metrics and linked plans, maintenance) have states of their
// own. It reads a copy of the view model's state (Inputs) and calls the view model (Actions).
class LocationDetailViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window gives the location page its state.")

    Q_PROPERTY(bool hasLocation READ hasLocation NOTIFY changed)
    Q_PROPERTY(LocationDetailCardsState *cards READ cards CONSTANT)
    Q_PROPERTY(LocationMaintenanceCardState *maintenance READ maintenance CONSTANT)

    // Header.
    Q_PROPERTY(QString presetRaw READ presetRaw NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString editConnectionText READ editConnectionText NOTIFY changed)
    Q_PROPERTY(QString browseRestoreText READ browseRestoreText NOTIFY changed)

    // Status pill: its text in the tint, over the tint at the fill opacity, edged with the tint
    // at the border opacity (0: no border).
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QColor statusTint READ statusTint NOTIFY changed)
    Q_PROPERTY(qreal statusFillOpacity READ statusFillOpacity NOTIFY changed)
    Q_PROPERTY(qreal statusBorderOpacity READ statusBorderOpacity NOTIFY changed)

    // The view model's error message.
    Q_PROPERTY(bool showsErrorMessage READ showsErrorMessage NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString dismissText READ dismissText NOTIFY changed)

    // The status banner: "", "unmounted", "credentialsIncomplete" or "connectionError".
    Q_PROPERTY(QString bannerKind READ bannerKind NOTIFY changed)
    Q_PROPERTY(QString bannerSymbol READ bannerSymbol NOTIFY changed)
    Q_PROPERTY(QColor bannerTint READ bannerTint NOTIFY changed)
    Q_PROPERTY(qreal bannerFillOpacity READ bannerFillOpacity NOTIFY changed)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY changed)
    Q_PROPERTY(QString bannerDetail READ bannerDetail NOTIFY changed)
    // restic's own words under the banner's sentence, when they are not its detail already.
    Q_PROPERTY(QString bannerCause READ bannerCause NOTIFY changed)
    Q_PROPERTY(bool bannerDetailSelectable READ bannerDetailSelectable NOTIFY changed)
    // Empty: no button.
    Q_PROPERTY(QString bannerButtonText READ bannerButtonText NOTIFY changed)
    Q_PROPERTY(bool bannerButtonProminent READ bannerButtonProminent NOTIFY changed)

    // The alert of a location that some plans back up to alone.
    Q_PROPERTY(bool showsSoleDestinationAlert READ showsSoleDestinationAlert NOTIFY changed)
    Q_PROPERTY(QString soleDestinationTitle READ soleDestinationTitle NOTIFY changed)
    Q_PROPERTY(QString soleDestinationMessage READ soleDestinationMessage NOTIFY changed)
    // Empty while the alert names no plan: no such button then.
    Q_PROPERTY(QString switchPlanTargetText READ switchPlanTargetText NOTIFY changed)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY changed)

public:
    struct Inputs
    {
        AppLanguage language = AppLanguage::en;
        // The location shown, as stored.
        std::optional<RepositoryProfile> location;
        QList<RepositoryProfile> repositories;
        QList<BackupPlan> plans;
        std::function<LocationConnectionStatus(const RepositoryProfile &)> connectionStatus;
        // Changes whenever a location's status may have (drives, secrets, connection errors).
        int statusRevision = 0;
        std::optional<QString> activeErrorMessage;
        bool isCheckingIntegrity = false;
        std::optional<QUuid> checkingRepositoryID;
        bool isApplyingRetentionPrune = false;
        std::optional<QUuid> pruningRepositoryID;
        // The lock the running prune waits for, as the engine told of it.
        std::optional<ResticLockNotice> pruneLockWait;
        bool isBackingUp = false;
        // The location the running backup writes to.
        std::optional<QUuid> activeBackupRepositoryID;
        // The summary of this location's last manual prune.
        std::optional<QString> lastRetentionSummary;
        bool isShowingSoleDestinationAlert = false;
        QList<BackupPlan> soleDestinationAlertPlans;
        QString soleDestinationBlockedRepoName;
        // A time relative to now in words, in the language setting.
        std::function<QString(const QDateTime &)> formatRelativeDate;
    };

    struct Actions
    {
        std::function<void(const ActiveSheet &)> openSheet;
        std::function<void(const QUuid &)> openRestoreBrowser;
        // Clears the view model's error message.
        std::function<void()> dismissError;
        std::function<void(const BackupPlan &, PlanEditorTab)> openEditPlanEditor;
        std::function<void()> dismissSoleDestinationAlert;
        std::function<void(const RepositoryProfile &, bool)> toggleAutoBackupOnMount;
        std::function<void(const RepositoryProfile &)> toggleAutoCheck;
        // A full check of the location; ends when the check ended or was refused.
        std::function<AsyncTask<>(QUuid)> runIntegrityCheck;
        // Stops the running check.
        std::function<void()> cancelIntegrityCheck;
        // Stops the running prune.
        std::function<void()> cancelRetentionPrune;
        std::function<void(const RepositoryProfile &)> exportRecoveryKit;
        std::function<AsyncTask<>(QUuid, RetentionPreset)> runManualRetentionPrune;
        // Clears the location's stale locks; whether that worked.
        std::function<AsyncTask<bool>(QUuid)> unlockRepository;
        // Backs up the plan now (its backup here was cut off or killed).
        std::function<void(const QUuid &)> backUpPlanNow;
        // Whether the location may be removed (else the view model said why).
        std::function<AsyncTask<bool>(const RepositoryProfile &)> prepareRemoveStorageLocation;
        std::function<AsyncTask<>(const RepositoryProfile &)> confirmRemoveStorageLocation;
        // The read of the location's keyring item, to run on a view's own worker thread.
        std::function<std::function<StoredSecretsReading()>(const QUuid &)> storedSecretsReader;
        // The dry run of a prune of the location by the preset, to run on a view's own worker
        // thread.
        std::function<std::function<RetentionPreview(std::stop_token)>(const QUuid &, RetentionPreset)>
            retentionPreviewer;
    };

    // The parts the page shows and calls.
    struct Parts
    {
        SettingsModel &settings;
        WorkspaceModel &workspace;
        SystemStatusModel &systemStatus;
        ActivityFeed &activity;
        BackupRunsModel &backups;
        MaintenanceModel &maintenance;
        LocationOperations &locations;
        NavigationModel &navigation;
        SnapshotBrowserModel &browser;
        PlanOperations &plans;

        static Parts from(const ScreenParts &screen);
    };

    explicit LocationDetailViewState(QObject *parent = nullptr);
    ~LocationDetailViewState() override;

    // Shows the location with that identifier: takes the parts' state as inputs (again whenever
    // a part the page reads changes) and acts through the parts.
    void attach(Parts parts, const QUuid &locationID);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }
    const Actions &actions() const { return m_actions; }

    LocationDetailCardsState *cards() const { return m_cards; }
    LocationMaintenanceCardState *maintenance() const { return m_maintenance; }

    bool hasLocation() const { return m_inputs.location.has_value(); }
    // The location shown, or an empty one while there is none.
    const RepositoryProfile &location() const;
    // The location's status as the inputs last gave it.
    LocationConnectionStatus connectionStatus() const;
    // Whether the status lets the location's repository be opened (connected, or in error).
    bool isAvailable() const;
    // The plans that back up to the location or have it paused, in the workspace's order.
    QList<BackupPlan> linkedPlans() const;
    // Whether the view model would refuse to start a check or a prune of the location now: one
    // of them runs, or a backup writes to this location.
    bool isMaintenanceBusy() const;
    // Why a check or a prune of an available location cannot start now; empty when one can.
    // It names both waits, so the page shows it once: in the maintenance card while a prune
    // runs, else in the integrity card.
    QString maintenanceBusyReason() const;
    bool isBusyWithPrune() const;
    LocalizedText text{[this] { return m_inputs.language; }};

    QString presetRaw() const;
    QString name() const { return location().name; }
    QString address() const;
    QString editConnectionText() const;
    QString browseRestoreText() const;

    QString statusText() const;
    QColor statusTint() const;
    qreal statusFillOpacity() const;
    qreal statusBorderOpacity() const;

    bool showsErrorMessage() const;
    QString errorMessage() const;
    QString dismissText() const;

    QString bannerKind() const;
    QString bannerSymbol() const;
    QColor bannerTint() const;
    qreal bannerFillOpacity() const;
    QString bannerTitle() const;
    QString bannerCause() const;
    QString bannerDetail() const;
    bool bannerDetailSelectable() const;
    QString bannerButtonText() const;
    bool bannerButtonProminent() const;
    // The location's error is a host key not known or changed: the banner's button probes it.
    bool asksForHostKeyProbe() const;

    bool showsSoleDestinationAlert() const { return m_inputs.isShowingSoleDestinationAlert; }
    QString soleDestinationTitle() const;
    QString soleDestinationMessage() const;
    QString switchPlanTargetText() const;
    QString cancelText() const;

    // "Edit Connection…" (header and error banner) and "Complete Credentials…": the edit sheet.
    Q_INVOKABLE void editConnection();
    Q_INVOKABLE void browseAndRestore();
    Q_INVOKABLE void dismissError();
    // The banner's button.
    Q_INVOKABLE void triggerBannerButton();
    // The plan editor on the destinations tab of the alert's first plan.
    Q_INVOKABLE void switchPlanTarget();
    // The alert closed, by either button.
    Q_INVOKABLE void closeSoleDestinationAlert();

signals:
    void changed();
    // The location or anything the cards read changed.
    void inputsChanged();

private:
    Inputs m_inputs;
    Actions m_actions;
    RepositoryProfile m_noLocation;
    LocationConnectionStatus m_status;
    // What attach() reads of the parts, each into its fields of the inputs.
    PartInputReaders<Inputs> m_readers;
    int m_statusRevision = 0;
    LocationDetailCardsState *m_cards = nullptr;
    LocationMaintenanceCardState *m_maintenance = nullptr;
};

} // namespace halvet
