#pragma once

#include "AsyncTask.h"
#include "DestinationProgressStatus.h"
#include "LocationConnectionStatus.h"
#include "WorkbenchContext.h"

#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Persistence/RepositoryProfile.h"
#include "Storage/RepositoryBackend.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace halvet {

class ActivityFeed;
class SettingsModel;

// The workspace as last read from the coordinator and each location's status: whether its
// secrets are complete, the connection error its last operation met, whether its drive is
// present. Reads run on worker threads; a failed read is reported to the activity feed.
class WorkspaceModel : public QObject
{
    Q_OBJECT

public:
    // How the drives are read: `volumeAvailability` tells whether a location's drive is present
    // (asked on a worker thread); when empty, a location on removable media is present when its
    // drive is in the mount table at `mountInfoPath`. A failure the activity feed finds to be a
    // location's incomplete secrets marks the location here.
    // A reading of secrets that the keyring did not answer for some location is made again
    // `keyringRetry` later, then after twice, four and eight times as long, and from then on
    // every eight times as long while some location stays unanswered.
    WorkspaceModel(const WorkbenchContext &context, const SettingsModel &settings, ActivityFeed &activity,
                   std::function<bool(const RepositoryProfile &)> volumeAvailability, QString mountInfoPath,
                   std::chrono::milliseconds keyringRetry, QObject *parent = nullptr);

    // The workspace file that the last reading could not read (not JSON, not a workspace, not
    // readable): the file is left as it is, and nothing that would have to be recorded in it is
    // made while it stays so.
    struct UnreadableWorkspace
    {
        QString filePath;
        // Why, as the store says it (English).
        QString reason;

        // What happened and what to do, naming the file, in the language.
        QString explanation(AppLanguage language) const;
        bool operator==(const UnreadableWorkspace &) const = default;
    };

    const PersistedWorkspaceState &workspaceState() const { return m_workspaceState; }
    const std::optional<UnreadableWorkspace> &unreadableWorkspace() const { return m_unreadableWorkspace; }
    // A failure to read the workspace file: a file that cannot be read is shown (and logged
    // once) at once and the answer is true; any other failure is left for the caller.
    bool takeUnreadableWorkspace(const std::exception_ptr &failure);
    // Each location's completeness of secrets as last read; a location the keyring has not
    // answered for (or not been asked about yet) has no entry.
    const QHash<QUuid, bool> &credentialCompletenessByRepoID() const { return m_credentialCompletenessByRepoID; }
    // Whether the keyring told whether the location's secrets are complete.
    bool areSecretsKnown(const QUuid &locationID) const { return m_credentialCompletenessByRepoID.contains(locationID); }
    // The locations whose last reading of secrets the keyring did not answer.
    const QSet<QUuid> &keyringUnansweredRepoIDs() const { return m_keyringUnansweredRepoIDs; }
    const QHash<QUuid, QString> &runtimeConnectionErrorByRepoID() const { return m_runtimeConnectionErrorByRepoID; }

    std::optional<BackupPlan> planWithID(const QUuid &id) const;
    std::optional<RepositoryProfile> locationWithID(const QUuid &id) const;
    // Whether the location's drive was present at the last reading (a location not read yet
    // counts as present).
    bool isVolumeAvailable(const RepositoryProfile &location) const;
    // Whether the drives have been read once.
    bool haveVolumesBeenRead() const { return m_volumeReadingTaken > 0; }
    // Whether a location can take a backup now: its drive is present and its secrets are not
    // known to be incomplete (secrets not known yet count as there).
    bool isReachableDestination(const RepositoryProfile &location) const;
    // The location's status; with `planID`, as that plan's page shows it: of the kept backups'
    // outcomes only that plan's counts.
    LocationConnectionStatus connectionStatus(const RepositoryProfile &location,
                                              const std::optional<QUuid> &planID = std::nullopt) const;
    // Whether the location failed: its status is an error (other work of this session met an
    // error there; the last backup of a plan that backs up there failed or was cut off, as the
    // workspace keeps it across restarts until that plan's next backup there; or its last check
    // failed), or will be once its drive is back, its secrets are complete or its server answers
    // again. The one rule for the tray's failure mark and the popover's line naming the location.
    bool isFailing(const RepositoryProfile &location) const;

    // Reads the workspace (and its locations' drives with it) and adopts it; a failure is reported
    // (a file that cannot be read as unreadableWorkspace(), in the log when it becomes so).
    AsyncTask<> reloadWorkspace();
    // The workspace as stored now (the throwing pass-through of the onboarding wizard).
    AsyncTask<PersistedWorkspaceState> loadWorkspaceState();
    // Takes the workspace as the copy, drops the state of locations it no longer has (telling
    // workspaceAdopted, so the other parts drop theirs), and re-reads the completeness of secrets.
    AsyncTask<> adoptWorkspace(PersistedWorkspaceState state);
    // Takes the workspace as the copy, nothing more.
    void takeWorkspaceState(const PersistedWorkspaceState &state);
    AsyncTask<> refreshCredentialCompleteness();
    // The keyring may answer now (it appeared, or was unlocked): the secrets that it did not
    // answer for are read again.
    void keyringMayAnswer();
    // Reads nothing again from now on (the application quits).
    void stopRereadingKeyring();
    // Reads again, on a worker thread, which locations' drives are present. The answers are
    // kept: the screens and the scheduler read them without waiting. Called when the mount
    // table or the workspace's locations change.
    AsyncTask<> refreshVolumeAvailability();

    // The location's secrets are known to be incomplete.
    void markSecretsIncomplete(const QUuid &locationID);
    // How a plan's backup into the location ended, as the coordinator kept it in the workspace
    // file: the copy holds it at once, before the workspace is read again.
    void noteBackupOutcome(const QUuid &locationID, const DestinationOutcome &outcome);
    // What the location's last check found damaged, in restic's words; none: the last check found
    // nothing (or it is not known in this session). The status tells the damage while the
    // location's last check is unhealthy.
    void noteCheckDamage(const QUuid &locationID, const std::optional<QString> &lines);
    // The error the location's last operation other than a backup met; none clears it. A kept
    // backup's outcome stands beside it.
    void noteConnectionError(const QUuid &locationID, const std::optional<QString> &message);
    // The location's last operation met a lock on its repository; the message is its error.
    // The location's status is then repositoryLocked until another error or none is noted.
    void noteRepositoryLocked(const QUuid &locationID, const QString &message);
    // What a run on the location waits for: its server that does not answer the requests it
    // retries, or another program's lock; none (Notice::Kind::none): nothing any more, or the run
    // ended. The location's status says so while it lasts.
    void noteRunNotice(const QUuid &locationID, const DestinationProgressStatus::Notice &notice);
    // Why the location's server does not answer the other work on it (a check, a prune, an
    // unlock, a listing), in restic's words, as the coordinator tells it; none: it answers again,
    // or the work ended. The location's status says so while it lasts, as for a backup's run.
    void noteServerOutage(const QUuid &locationID, const std::optional<QString> &reason);
    // Drops the entries of locations not among these.
    void forgetRemovedLocations(const QSet<QUuid> &locationIDs);

    static QSet<QUuid> planIDsOf(const PersistedWorkspaceState &state);
    static QSet<QUuid> locationIDsOf(const PersistedWorkspaceState &state);

signals:
    void workspaceStateChanged();
    void unreadableWorkspaceChanged();
    void credentialCompletenessByRepoIDChanged();
    void runtimeConnectionErrorByRepoIDChanged();
    // The drives present changed.
    void volumeAvailabilityChanged();
    // The keyring answered for a location it had not answered for.
    void keyringAnswered();
    // A workspace was adopted (its state set, before its secrets are read again): the other
    // parts drop the state of the records it no longer has.
    void workspaceAdopted(const halvet::PersistedWorkspaceState &state);
    // Any field above changed.
    void changed();

private:
    void setWorkspaceState(const PersistedWorkspaceState &value);
    void setUnreadableWorkspace(const std::optional<UnreadableWorkspace> &value);
    // The file a failed reading could not read, when that is what the failure says.
    static std::optional<UnreadableWorkspace> unreadableWorkspaceOf(const std::exception_ptr &failure);
    void setCredentialCompletenessByRepoID(const QHash<QUuid, bool> &value);
    void setRuntimeConnectionErrorByRepoID(const QHash<QUuid, QString> &value);
    // Which of the locations' drives are absent; runs on a worker thread.
    std::function<QSet<QUuid>(const QList<RepositoryProfile> &)> absentVolumeReader() const;
    // What a reading of drives depends on: each location's id and backend.
    static QList<std::pair<QUuid, RepositoryBackend>> volumeKeysOf(const QList<RepositoryProfile> &locations);
    // Takes the reading of drives started as `reading` unless a later one is taken already;
    // whether it was taken.
    bool adoptVolumeReading(int reading, const QSet<QUuid> &absent);

    // The status of a failed location (see isFailing()), whatever hides it now.
    std::optional<LocationConnectionStatus> failureStatus(const RepositoryProfile &location,
                                                          const std::optional<QUuid> &planID = std::nullopt) const;

    WorkbenchContext m_context;
    const SettingsModel &m_settings;
    ActivityFeed &m_activity;
    LocalizedText text;
    std::function<bool(const RepositoryProfile &)> m_volumeAvailability;
    QString m_mountInfoPath;

    PersistedWorkspaceState m_workspaceState;
    std::optional<UnreadableWorkspace> m_unreadableWorkspace;
    QHash<QUuid, bool> m_credentialCompletenessByRepoID;
    QHash<QUuid, QString> m_runtimeConnectionErrorByRepoID;
    // The locations whose runtime error is a lock on their repository.
    QSet<QUuid> m_lockedRepoIDs;
    QHash<QUuid, QString> m_checkDamageByRepoID;
    // What a run on each location waits for: its server, with restic's reason, or a lock.
    QHash<QUuid, DestinationProgressStatus::Notice> m_runNoticeByRepoID;
    // Why each location's server does not answer the other work on it, in restic's words.
    QHash<QUuid, QString> m_serverOutageByRepoID;
    // The locations whose drive was absent at the last reading, the locations that reading is
    // for, and the numbers of the last reading started and taken.
    QSet<QUuid> m_absentVolumeIDs;
    QList<std::pair<QUuid, RepositoryBackend>> m_volumeKeys;
    int m_volumeReadingsStarted = 0;
    int m_volumeReadingTaken = 0;
    // The locations whose last reading of secrets the keyring did not answer, and the re-reading
    // of them: its timer, how many came in a row, whether one runs.
    QSet<QUuid> m_keyringUnansweredRepoIDs;
    std::chrono::milliseconds m_keyringRetry;
    QTimer m_keyringRetryTimer;
    int m_keyringRetries = 0;
    bool m_readingSecrets = false;
    bool m_rereadingStopped = false;
};

} // namespace halvet
