#pragma once

#include "AsyncTask.h"
#include "WorkbenchContext.h"

#include "Coordinator/StoredSecretsReading.h"
#include "Coordinator/WorkspaceSwitch.h"
#include "Engine/ConnectionProbeResult.h"
#include "Engine/ResticSnapshot.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Persistence/RepositoryProfile.h"
#include "Security/RecoveryKitPayload.h"
#include "Storage/RepositoryBackend.h"
#include "Storage/RepositorySecrets.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace halvet {

class ActivityFeed;
class OperationGate;
class SettingsModel;
class WorkspaceModel;

class FilePanels;
class NavigationModel;
class SystemStatusModel;

// What the user does to storage locations: probing a connection, creating, importing, editing
// and removing one, its two switches, clearing its stale locks, and writing its recovery kit.
// Removing a location that is the only destination of plans is stopped by an alert that names
// them while other locations could take them.
class LocationOperations : public QObject
{
    Q_OBJECT

public:
    // `navigation` tells the selected location (and selects a location that an import finds
    // already there), `systemStatus` reads the cache's size again after
    // a location came; `filePanels` asks where a recovery kit goes, `revealInFileManager` shows
    // the kit written.
    LocationOperations(const WorkbenchContext &context, const SettingsModel &settings, ActivityFeed &activity,
                       WorkspaceModel &workspace, OperationGate &gate, NavigationModel &navigation,
                       SystemStatusModel &systemStatus, std::shared_ptr<FilePanels> filePanels,
                       std::function<void(const QStringList &paths)> revealInFileManager, QObject *parent = nullptr);

    // The alert that the location to remove is the only destination of plans.
    const QList<BackupPlan> &soleDestinationAlertPlans() const { return m_soleDestinationAlertPlans; }
    const QString &soleDestinationBlockedRepoName() const { return m_soleDestinationBlockedRepoName; }
    bool isShowingSoleDestinationAlert() const { return m_isShowingSoleDestinationAlert; }

    // The coordinator's probe, unchanged (its error reaches the caller); a stop of `cancel` stops
    // restic and ends it with the engine's cancellation.
    AsyncTask<ConnectionProbeResult> probeConnection(RepositoryBackend backend, RepositorySecrets secrets,
                                                     std::stop_token cancel = {});
    // The coordinator's read of a location's stored secrets, to be run on a view's own worker
    // thread: it may wait for the keyring's unlock prompt as long as the user lets it.
    std::function<StoredSecretsReading()> storedSecretsReader(const QUuid &repositoryID) const;
    // Creates the location (and turns its mount trigger on when asked), reloads, offers the
    // recovery-kit export when asked and logs; the new location, or none after a reported failure.
    AsyncTask<std::optional<RepositoryProfile>> createStorageLocation(QString name, RepositoryBackend backend,
                                                                      RepositorySecrets secrets, bool autoBackupOnMount,
                                                                      bool offerRecoveryKitExport);
    // What an import came to: the new location and the snapshots it holds, or the stored location
    // that reaches the repository already (`wasListed`; nothing is added, and it is selected).
    struct Imported
    {
        RepositoryProfile location;
        QList<ResticSnapshot> snapshots;
        bool wasListed = false;
    };
    // Imports the location like createStorageLocation creates one; a repository a stored location
    // reaches already is no failure: that location comes back, selected, and nothing is reported.
    AsyncTask<std::optional<Imported>> importStorageLocation(QString name, RepositoryBackend backend,
                                                             RepositorySecrets secrets, bool autoBackupOnMount);
    // Changes a location through the coordinator, takes the new workspace, re-reads the
    // completeness of secrets and logs; lets the coordinator's error through.
    AsyncTask<PersistedWorkspaceState> updateRepository(QUuid id, QString name, RepositoryBackend backend,
                                                        std::optional<RepositorySecrets> updatedSecrets,
                                                        bool autoBackupOnMount, bool autoCheckEnabled);
    void toggleAutoBackupOnMount(const RepositoryProfile &location, bool enabled);
    void toggleAutoCheck(const RepositoryProfile &location);
    // Whether the caller may ask the user to confirm the removal.
    AsyncTask<bool> prepareRemoveStorageLocation(RepositoryProfile location);
    AsyncTask<> confirmRemoveStorageLocation(RepositoryProfile location);
    AsyncTask<bool> unlockRepository(QUuid id);
    // Closes the alert that a location is the only destination of plans.
    void dismissSoleDestinationAlert();
    // Asks where the recovery kit of the location (else the selected location, else the first)
    // goes in a save panel, then writes it there in a task of its own.
    void exportRecoveryKitWithPanel(const std::optional<RepositoryProfile> &location);
    // "Halvet-Recovery-Kit-" + the location's name made safe for a file name + ".pdf": every
    // character that a file system of a USB drive refuses (/ \ : * ? " < > | and control
    // characters), and a space, becomes "-", whose runs collapse. The file dialog keeps such a name
    // as it is: it reads quoted text as a list of names and "*" or "?" as a filter.
    static QString recoveryKitFileName(const QString &locationName);
    // The first-run wizard's kit of a location not created yet: asks where it goes in a save
    // panel, writes it on a worker thread and shows it in the file manager; the file written, or
    // none when the user cancelled or the writing failed (reported).
    AsyncTask<std::optional<QString>> exportDraftRecoveryKitWithPanel(RecoveryKitPayload payload);

signals:
    void soleDestinationAlertPlansChanged();
    void soleDestinationBlockedRepoNameChanged();
    void isShowingSoleDestinationAlertChanged();
    // Any of the fields above changed.
    void changed();
    // The location is about to be removed: whatever shows it lets it go.
    void removingLocation(QUuid id);
    // The location's stale locks were cleared (its connection error is gone already).
    void repositoryUnlocked(QUuid id);
    // The workspace was read again after a location was added and taken as the copy: the state
    // of records it no longer has goes.
    void workspaceReread(const halvet::PersistedWorkspaceState &state);

private:
    // After a location was created or imported: turns its mount trigger on when asked and takes
    // the stored workspace. The location is stored by then, so a failure of these steps is a
    // warning in the log and the location is kept as it is (a retry would find it taken).
    AsyncTask<> settleAddedLocation(RepositoryProfile &location, bool turnMountTriggerOn);
    // After a stored location changed: takes the workspace as the copy, re-reads the completeness
    // of secrets (a complete location loses its connection error, and the banner of its missing
    // secrets goes) and logs the update under the name.
    AsyncTask<> settleUpdatedLocation(QUuid id, QString name, PersistedWorkspaceState state);
    // Turns one switch of the stored location, nothing else of it (a copy the screen held since an
    // edit cannot undo the edit, nor a switch turned meanwhile).
    AsyncTask<> runLocationSwitch(QUuid locationID, WorkspaceSwitch which, bool on);
    AsyncTask<> runRecoveryKitExport(QUuid repositoryID, QString destination);
    // Why a kit written now has no QR code: the PDF and QR code module did not load (its error);
    // empty when it did. Loads the module on first use: called on a worker.
    static QString missingQRCodeModule();
    // The warning that a kit was written without its QR code, and why.
    void logKitWithoutQRCode(const QString &destination, const QString &missingModule);

    void setSoleDestinationAlertPlans(const QList<BackupPlan> &value);
    void setSoleDestinationBlockedRepoName(const QString &value);
    void setIsShowingSoleDestinationAlert(bool value);

    WorkbenchContext m_context;
    const SettingsModel &m_settings;
    ActivityFeed &m_activity;
    WorkspaceModel &m_workspace;
    OperationGate &m_gate;
    NavigationModel &m_navigation;
    SystemStatusModel &m_systemStatus;
    std::shared_ptr<FilePanels> m_filePanels;
    std::function<void(const QStringList &paths)> m_revealInFileManager;
    QList<BackupPlan> m_soleDestinationAlertPlans;
    QString m_soleDestinationBlockedRepoName;
    bool m_isShowingSoleDestinationAlert = false;
};

} // namespace halvet
