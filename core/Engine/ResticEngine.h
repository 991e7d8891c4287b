#pragma once

#include "BackupEngine.h"
#include "ResticBinaryLocator.h"
#include "ResticEngineError.h"
#include "ResticProcessRunner.h"
#include "RestoreRunPlan.h"
#include "Security/EphemeralPasswordFile.h"
#include "Security/EphemeralSSHAskPassScript.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace halvet {

// The restic implementation of BackupEngine. Holds no mutable state: any number of operations may
// run at once on any threads. Every operation that names a repository runs restic with the same
// leading arguments, hands the repository password over in a private password file (and an SFTP
// password through an askpass script) and removes both again on every way out.
//
// Its implementation lives in one file per concern:
//   ResticEngine.cpp             construction and the executable's report
//   ResticEngine_Frame.cpp       the frame of every run: executable, arguments, environment, the
//                                run's secrets, collected and streamed runs, explained failures
//                                (with the helpers the files share, ResticEngine_Frame.h)
//   ResticEngine_Repository.cpp  init, snapshots, repository id, check, unlock, cache
//   ResticEngine_Backup.cpp      the backup: its arguments, stream and missing-source warnings
//   ResticEngine_Browsing.cpp    a snapshot's folders listed, nodes found, a file dumped
//   ResticEngine_Restore.cpp     the restore through links: its runs and combined summary
//   ResticEngine_Retention.cpp   forget filters, group selection, preview, forget and prune
//   ResticEngine_Locks.cpp       waiting for locks and going past stale ones
class ResticEngine : public BackupEngine
{
public:
    // Status lines a second that a restore asks restic for (left alone, restic sends one per
    // frame of a terminal, some 60 a second): as many as a backup's, live and a fraction of the work.
    static constexpr int restoreProgressFPS = 8;

    // binaryURL: an executable to use before every other candidate. applicationDirPath: the folder
    // of the running program, where the locator looks for the installed copy; absent means the
    // folder of this process.
    explicit ResticEngine(std::optional<QString> binaryURL = std::nullopt, ResticProcessRunner runner = {},
                          std::optional<QString> applicationDirPath = std::nullopt);

    const ResticBinaryLocator &locator() const { return m_locator; }
    const ResticProcessRunner &runner() const { return m_runner; }

    EngineBinaryInfo binaryInfo(std::stop_token stopToken = {}) override;
    ResticInitResult initRepository(const EngineConnection &connection, std::stop_token stopToken = {}) override;
    QList<ResticSnapshot> verifyConnection(const EngineConnection &connection, std::stop_token stopToken = {}) override;
    EventStream<BackupProgressEvent> backup(const EngineConnection &connection, const QStringList &sources,
                                            const BackupOptions &options) override;
    QList<ResticSnapshot> listSnapshots(const EngineConnection &connection, std::stop_token stopToken = {}) override;
    QList<ResticNode> listSnapshotDirectory(const EngineConnection &connection, const QString &snapshotID,
                                            const std::optional<QString> &directoryPath, bool recursive,
                                            std::stop_token stopToken = {}) override;
    QList<ResticNode> findSnapshotNodes(const EngineConnection &connection, const QString &snapshotID,
                                        const QString &pattern, std::stop_token stopToken = {}) override;
    void dumpFile(const EngineConnection &connection, const QString &snapshotID, const QString &nodePath,
                  const QString &destinationFileURL, std::stop_token stopToken = {}) override;
    EventStream<RestoreProgressEvent> restore(const EngineConnection &connection, const QString &snapshotID,
                                              const QStringList &includePaths, const QString &targetDirectory,
                                              RestoreOverwriteBehavior overwrite) override;
    using BackupEngine::forgetAndPrune;
    ForgetPruneResult forgetAndPrune(const EngineConnection &connection, RetentionPreset preset,
                                     const std::optional<ForgetFilter> &filter, std::stop_token stopToken = {},
                                     const LockWaitNotice &onLockWait = {}) override;
    void cleanupCache(const std::optional<QString> &cacheDirectory, std::stop_token stopToken = {}) override;
    IntegrityCheckResult checkRepository(const EngineConnection &connection,
                                         const std::optional<QString> &readDataSubset,
                                         std::stop_token stopToken = {}) override;
    void unlockStaleLocks(const EngineConnection &connection, std::stop_token stopToken = {}) override;
    QHash<QString, ResticNode> findNodeInSnapshots(const EngineConnection &connection, const QStringList &snapshotIDs,
                                                   const QString &nodePath, std::stop_token stopToken = {}) override;
    QString repositoryID(const EngineConnection &connection, std::stop_token stopToken = {}) override;
    RetentionPreview previewForget(const EngineConnection &connection, RetentionPreset preset,
                                   std::stop_token stopToken = {}) override;

    // restic's whole argument list for a repository command: "-r" and the address,
    // "--password-file" and its path, "--no-lock" when readOnlyNoLock, "--cache-dir" and the
    // folder when the connection names one, "-o" and each backend option, then `subcommand`.
    QStringList baseArguments(const EngineConnection &connection, const EphemeralPasswordFile &passwordFile,
                              const QStringList &subcommand, bool readOnlyNoLock) const;
    // The variables added to restic's environment: the backend's, then the askpass variables.
    ResticProcessRunner::Environment runtimeEnvironment(const EngineConnection &connection,
                                                        const EphemeralSSHAskPassScript *askPass) const;
    // An askpass script holding the SFTP password, for an SFTP location with password login and
    // a non-empty password; nullptr otherwise. Throws EphemeralFileError.
    std::unique_ptr<EphemeralSSHAskPassScript> makeAskPassIfNeeded(const EngineConnection &connection) const;

    // Puts a backslash before every "\\", "*", "?", "[" and "]", so restic matches the text
    // literally as a pattern.
    static QString escapeResticGlob(const QString &text);

    // Sorts a listing as the snapshot browser shows it: folders first, then by name the way a file
    // manager compares names (case-insensitive, digit runs by value); equal names keep their order.
    static void sortInNodeOrder(QList<ResticNode> &nodes);

    // The kept and removed counts of restic's JSON forget summary: the first line that begins
    // with "[" and reads as a list of groups. nullopt when no line does.
    struct ForgetCounts
    {
        qint64 kept = 0;
        qint64 removed = 0;
        bool operator==(const ForgetCounts &) const = default;
    };
    static std::optional<ForgetCounts> parseForgetJSONSummary(const QString &output);

    // How many snapshot ids one forget command names at most: 1000 ids of 65 bytes stay well
    // below the 128 KiB that Linux allows a command line whatever the stack limit.
    static constexpr qsizetype forgetBatchSize = 1000;

    // The fixed facts of the executable report.
    static QString license();
    static QString cryptoSuite();
    static QString transportSecurity();
    static QUrl sourceURL();

    // The verification's limits: restic's stuck-request time-out and the whole run's time-out.
    static QString verifyStuckRequestTimeout();
    static double verifyTimeoutSeconds();

private:
    // The secrets of one call on disk; the askpass script and then the password file are cleaned
    // up when the object goes, whichever way the call ends.
    class CallSecrets
    {
    public:
        CallSecrets(std::unique_ptr<EphemeralPasswordFile> passwordFile,
                    std::unique_ptr<EphemeralSSHAskPassScript> askPass);
        CallSecrets(CallSecrets &&) = default;
        CallSecrets &operator=(CallSecrets &&) = delete;
        ~CallSecrets();

        const EphemeralPasswordFile &passwordFile() const { return *m_passwordFile; }
        const EphemeralSSHAskPassScript *askPass() const { return m_askPass.get(); }
        void cleanup();

    private:
        std::unique_ptr<EphemeralPasswordFile> m_passwordFile;
        std::unique_ptr<EphemeralSSHAskPassScript> m_askPass;
    };

    // Everything the runner needs for one repository command, and the secrets it runs with.
    struct RepositoryRun
    {
        QString executable;
        QStringList arguments;
        ResticProcessRunner::Environment environment;
        QString repositoryPath;
        // The S3 bucket of the repository; empty for the other backends.
        QString bucket;
        QStringList secretsToRedact;
        CallSecrets secrets;
        // The SSH key of an SFTP key login, expanded; none for other logins and backends.
        std::optional<QString> loginKeyPath;
        // Whom the connection tells of the backend's notices (EngineConnection::onBackendNotice).
        std::function<void(const ResticBackendNotice &notice)> onBackendNotice;
        // S3 whose client would not ask whether the bucket exists: the same connection asking it
        // (S3BackendConfig::askingWhetherBucketExists); none otherwise.
        std::optional<EngineConnection> bucketQuestion;
    };

    // One group of restic's JSON forget summary; only the sizes of its lists are used.
    struct ForgetGroupPayload
    {
        std::optional<QList<ResticSnapshot>> keep;
        std::optional<QList<ResticSnapshot>> remove;

        static ForgetGroupPayload fromJson(const QJsonObject &object, const QString &path = {});
    };

    // restic's JSON forget summary: the first line that begins with "[" and reads as a list of
    // groups, and the groups read from it.
    struct ForgetSummary
    {
        QByteArray line;
        QList<ForgetGroupPayload> groups;
    };
    static std::optional<ForgetSummary> readForgetSummary(const QString &output);

    // The groups of a forget summary that hold exactly a filter's snapshots.
    struct FilteredGroups
    {
        QJsonArray groups; // as restic printed them
        qint64 kept = 0;
        QStringList removeIDs;
    };
    // The filter's groups of restic's JSON forget summary, restic having selected the plan tag's
    // snapshots and grouped them by host: those of the filter's host. None when the output is
    // blank, as restic prints nothing when no snapshot matches; nullopt when it holds something else.
    static std::optional<FilteredGroups> selectFilteredGroups(const QString &output, const ForgetFilter &filter);
    // The retention of one filter's snapshots: a dry run names what the preset removes from the
    // plan tag's snapshots, and only those are forgotten, by id. Nothing else is selected.
    ForgetPruneResult forgetAndPruneFiltered(const EngineConnection &connection, RetentionPreset preset,
                                             const ForgetFilter &filter, std::stop_token stopToken,
                                             const LockWaitNotice &onLockWait) const;
    // A command that locks the repository exclusively, its subcommand holding "--retry-lock" and
    // the wait. With someone to tell, it runs past the locks in its way (runPastLocks); else
    // restic waits for any lock by itself.
    ResticProcessRunner::CommandOutput runWaitingForLock(const EngineConnection &connection, const QString &executable,
                                                         const QStringList &subcommand,
                                                         const LockWaitNotice &onLockWait,
                                                         std::stop_token stopToken) const;
    // Runs a command that locks the repository. attempt(false) runs it waiting for no lock: restic
    // then names at once the lock in its way. A lock left by a program of this computer that no
    // longer runs is removed (removeStaleLocks), told, and the command tried once more; a lock
    // still in the way is told and waited for, attempt(true), when mayWait; else its error is thrown.
    void runPastLocks(const EngineConnection &connection, const QString &executable,
                      const std::function<void(bool waitForLock)> &attempt, bool mayWait,
                      const LockWaitNotice &onLockWait, std::stop_token stopToken) const;
    // When the lock's holder (as restic named it) is a program of this computer that no longer
    // runs, restic's unlock removes its lock (with any other stale lock, by restic's own rule; a
    // lock a running program holds stays). Whether restic removed a lock.
    bool removeStaleLocks(const EngineConnection &connection, const QString &executable,
                          const std::optional<ResticLockHolder> &holder, std::stop_token stopToken) const;

    QString resolveExecutable() const;
    // Writes the password file, makes the askpass script when needed and builds the command.
    // Where ssh writes its messages during an SFTP run: a file in the run's private password
    // folder; nothing for other backends.
    static std::optional<QString> sshLogFile(const EngineConnection &connection, const EphemeralPasswordFile &passwordFile);
    RepositoryRun prepareRun(const EngineConnection &connection, const QString &executable,
                             const QStringList &subcommand, bool readOnlyNoLock) const;
    // A collected run of a repository command with exit status 0 allowed. It ends at the first
    // definite answer of the server (a bucket that does not exist, a refused connection, an
    // unknown host name, an untrusted certificate), before its work or in the middle of it,
    // instead of waiting while restic retries it: a check or a prune holds every backup of the
    // location back, and no retry changes such an answer. A run with a time-out tests the
    // connection.
    ResticProcessRunner::CommandOutput runRepositoryCommand(const EngineConnection &connection,
                                                            const QString &executable, const QStringList &subcommand,
                                                            bool readOnlyNoLock, std::optional<double> timeoutSeconds,
                                                            std::stop_token stopToken) const;
    // A streamed run on the calling thread: each line to onLine; the ending, once, to onExit (an
    // allowed non-zero exit, or an exit with 0, with the text left on standard error, empty when
    // there is none); each line of standard error to
    // watchErrorLines (by default, the watch that ends a run at the server's definite answers and
    // tells the connection's onBackendNotice of the others).
    // An exception from any of them stops restic and is thrown when restic has ended.
    void streamRepositoryCommand(const RepositoryRun &run, const QSet<qint32> &allowedExitCodes,
                                 const std::function<void(const QString &line)> &onLine,
                                 const std::function<void(qint32 status, const QString &redactedStderr)> &onExit,
                                 std::stop_token stopToken,
                                 const ResticProcessRunner::ErrorLineWatch &watchErrorLines = {}) const;
    // The failure of a run as the user should read it: an SSH login refused because the run's key
    // is protected by a passphrase and no ssh-agent holds it says so; "no repository" in an S3
    // bucket that does not exist says that the bucket does not exist (asked again as
    // bucketQuestion says); any other comes back as it is.
    ResticEngineError explainedFailure(const RepositoryRun &run, const ResticEngineError &error,
                                       std::stop_token stopToken) const;
    // What the server answers run.bucketQuestion: a missing bucket (named as the run names it), or
    // a stop asked for; `error` for any other answer.
    ResticEngineError bucketMissingOr(const RepositoryRun &run, const ResticEngineError &error,
                                      std::stop_token stopToken) const;
    // One backup command of `sources` with these options, its events yielded as they come;
    // `loopedSources`, left out before, are reported with the sources restic finds missing.
    void runBackupCommand(const EngineConnection &connection, const QString &executable, const QStringList &sources,
                          const QStringList &loopedSources, const BackupOptions &options, const EventStream<BackupProgressEvent>::Yield &yield,
                          std::stop_token stopToken) const;
    // Throws unless the node at `nodePath` of the snapshot is a file (ResticEngineError::commandFailed
    // for a folder, a link or a path the snapshot lacks; restic's error when the listing fails).
    void requireFileNode(const EngineConnection &connection, const QString &executable, const QString &snapshotID,
                         const QString &nodePath, std::stop_token stopToken) const;
    // What a restore does: its restic runs, and the files whose contents go where a link leads.
    struct RestoreWork
    {
        QList<RestoreRunPlan::Run> runs;
        QList<RestoreRunPlan::LinkedFile> linkedFiles;
        // The links the runs leave alone, each named with why.
        QList<ResticStreamErrorEvent> leftAlone;
        // The linked folders that cannot take the snapshot's folder, left out of the runs.
        QList<ResticStreamErrorEvent> refused;
    };
    // The restic runs that restore `includes` (trimmed, none: the whole snapshot) into `target`, a
    // real folder, without replacing a link on the disk where the snapshot holds a folder or a
    // file; one run as asked when there is no such link. Looks for links on the disk where
    // something restored has a place already, and asks the snapshot about those only. A link where
    // the snapshot holds a folder that leads into the location's own repository or to no folder
    // is refused (left out of the runs).
    RestoreWork restoreRuns(const EngineConnection &connection, const QString &executable, const QString &snapshotID,
                            const QString &target, const QStringList &includes, std::stop_token stopToken) const;
    // Restores one file of the snapshot where the link standing at its place leads (the link
    // stays), by the overwrite mode: restic restores it beside the file it replaces, which it
    // then takes the place of. A file the restore cannot write there safely is left alone: the
    // error event naming it is returned. The run's summary is added to `total`.
    std::optional<ResticStreamErrorEvent> restoreThroughLink(const EngineConnection &connection,
                                                            const QString &executable, const QString &snapshotID,
                                                            const RestoreRunPlan::LinkedFile &file,
                                                            RestoreOverwriteBehavior overwrite,
                                                            RestoreSummaryEvent &total, std::stop_token stopToken) const;
    // One restic restore of a run, each event handed to `deliver` as it comes, an item restic
    // names with its path in the snapshot. Throws restic's failure after the items it could not
    // restore have been delivered.
    void runRestoreCommand(const EngineConnection &connection, const QString &executable, const QString &snapshotID,
                           const RestoreRunPlan::Run &run, RestoreOverwriteBehavior overwrite,
                           const std::function<void(RestoreProgressEvent)> &deliver, std::stop_token stopToken) const;
    // "snapshots --json" (after the stuck-request time-out when given, followed by the filter
    // arguments), newest first.
    QList<ResticSnapshot> runSnapshotsCommand(const EngineConnection &connection,
                                              const std::optional<QString> &stuckTimeout,
                                              std::optional<double> timeoutSeconds, std::stop_token stopToken,
                                              const QStringList &filterArguments = {}) const;

    ResticBinaryLocator m_locator;
    ResticProcessRunner m_runner;
    std::optional<QString> m_applicationDirPath;
};

} // namespace halvet
