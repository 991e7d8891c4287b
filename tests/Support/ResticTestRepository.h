#pragma once

#include "Engine/ResticSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace halvet::test {

class HeldResticLock;

// restic run straight from a test against a local repository, for what the application itself
// never does: snapshots back-dated to build a history, and a lock left behind by a restic that
// was killed. Each command is bounded in time; a failing one throws std::runtime_error.
class ResticTestRepository
{
public:
    ResticTestRepository(QString repositoryPath, QString password, QString cacheDirectory);

    // One snapshot of the sources (absolute paths), made on `host` (restic's default: this
    // computer) at `time` (default: now), with the tags.
    QString backup(const QStringList &sources, const std::optional<QString> &host = std::nullopt,
                   const std::optional<QDateTime> &time = std::nullopt, const QStringList &tags = {}) const;
    // One snapshot of sources named relative to `folder`, made from inside it at `time`. restic
    // records each source by its full path but holds it in the tree under the path as given (old
    // restic versions did so for every source).
    QString backupFrom(const QString &folder, const QStringList &relativeSources,
                       const std::optional<QDateTime> &time = std::nullopt) const;
    // `days` snapshots of one source on `host` with the tags, one at noon on each of the days
    // from 1 January 2026 on.
    void backupWithHistory(const QString &source, const QString &host, int days, const QStringList &tags = {}) const;
    // Adds a copy of every snapshot, made at `time` on the same host of the same paths (restic
    // rewrite that keeps the originals): the number of snapshots doubles in one quick run.
    void copyEverySnapshotAt(const QDateTime &time) const;
    // Starts restic's check and kills it (SIGKILL) as soon as its exclusive lock is in the
    // repository, so the lock stays behind with a dead process: the killed process's id, when a
    // lock was left. With `host`, restic runs under that host name (as on another computer; see
    // canRunUnderAnotherHostName).
    std::optional<qint64> leaveStaleExclusiveLock(const std::optional<QString> &host = std::nullopt) const;
    // Whether restic can run here under another host name: in a UTS namespace of its own, which an
    // unprivileged user namespace allows.
    static bool canRunUnderAnotherHostName();
    // A restic that holds an exclusive lock on the repository while the object lives (see
    // HeldResticLock; check its held()).
    std::unique_ptr<HeldResticLock> holdExclusiveLock() const;
    // The same with a shared lock: backups go on beside it, a prune waits for it.
    std::unique_ptr<HeldResticLock> holdSharedLock() const;
    // The locks now in the repository.
    qsizetype lockCount() const { return lockCountIn(m_repositoryPath); }
    // The locks now in the local repository at the path.
    static qsizetype lockCountIn(const QString &repositoryPath);
    // Every path the snapshot holds (restic ls), in restic's order.
    QStringList listedPaths(const QString &snapshot = QStringLiteral("latest")) const;
    // The repository's snapshots, as `restic snapshots` lists them (oldest first).
    QList<ResticSnapshot> snapshots() const;
    // The days of the month of the snapshots no plan marked (made before plans marked theirs),
    // in order, as restic lists them.
    QList<int> unmarkedDays() const;
    // The repository's id, as restic's configuration holds it.
    QString repositoryID() const;
    // Turns the repository's key files into named pipes nobody writes to: from now on every
    // restic that opens the repository waits there until it is stopped. Whether it worked.
    bool makeOpeningWait() const;

    // Writes a file (creating its folder) and, when given, sets its modification time.
    static void writeFile(const QString &path, const QByteArray &content,
                          const std::optional<QDateTime> &modified = std::nullopt);
    // Writes every file, by its path inside the folder (the counterpart of filesBelow).
    static void writeFiles(const QString &folder, const QHash<QString, QByteArray> &files);
    // The file's content; empty when it cannot be read.
    static QByteArray readFile(const QString &path);
    // Every file below the folder with its content, by its path inside the folder.
    static QHash<QString, QByteArray> filesBelow(const QString &folder);

private:
    QByteArray run(const QStringList &arguments) const;
    // The environment of a restic started as a QProcess.
    QProcessEnvironment processEnvironment() const;
    // restic run with `folder` as its working folder.
    QByteArray runIn(const QString &folder, const QStringList &arguments) const;
    static QStringList backupArguments(const std::optional<QString> &host, const std::optional<QDateTime> &time,
                                       const QStringList &tags = {});
    // The id of the snapshot that backup's output reports.
    static QString snapshotIDIn(const QByteArray &backupOutput);

    QString m_repositoryPath;
    QString m_password;
    QString m_cacheDirectory;
};

} // namespace halvet::test
