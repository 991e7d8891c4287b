/*
 * Drives the real restic executable against one local repository and turns what it prints into
 * values a test can compare. Most commands go through run(); runIn() starts its own process
 * because the working folder matters there, and leaveStaleExclusiveLock() does so to kill restic
 * halfway. The object holds only the path, password and cache folder, so each query asks restic or
 * reads the repository folder anew and sees changes made by other processes. The static file
 * helpers work on plain folders and need no repository.
 */
#include "ResticTestRepository.h"
#include "HeldResticLock.h"

#include "TestPaths.h"
#include "TestServerProcess.h"
#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticJSONStreamParser.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <sys/stat.h>

namespace halvet::test {

ResticTestRepository::ResticTestRepository(QString repositoryPath, QString password, QString cacheDirectory)
    : m_repositoryPath(std::move(repositoryPath))
    , m_password(std::move(password))
    , m_cacheDirectory(std::move(cacheDirectory))
{
}

QByteArray ResticTestRepository::run(const QStringList &arguments) const
{
    // The password travels in the environment and so stays out of the command line. 120 seconds is
    // the same bound that runIn() sets.
    return runSetupTool(TestPaths::resticExecutable(), QStringList{QStringLiteral("-r"), m_repositoryPath} + arguments,
                        {{QStringLiteral("RESTIC_PASSWORD"), m_password},
                         {QStringLiteral("RESTIC_CACHE_DIR"), m_cacheDirectory},
                         {QStringLiteral("RESTIC_PROGRESS_FPS"), QStringLiteral("1")}},
                        std::chrono::seconds(120));
}

QList<ResticSnapshot> ResticTestRepository::snapshots() const
{
    return ResticJSONStreamParser::parseSnapshots(run({QStringLiteral("snapshots"), QStringLiteral("--json")}));
}

QList<int> ResticTestRepository::unmarkedDays() const
{
    QList<int> days;
    for (const ResticSnapshot &snapshot : snapshots()) {
        // The day is taken after the change to local time, because backupArguments() writes local
        // times too. The month is dropped: snapshots of 5 January and 5 February both give 5.
        if (!PlanSnapshotTag::marks(snapshot.tags))
            days.append(snapshot.time.toLocalTime().date().day());
    }
    std::sort(days.begin(), days.end());
    return days;
}

QString ResticTestRepository::repositoryID() const
{
    // Output that is not a JSON object ends as an empty string, while a restic that fails throws
    // from run().
    return QJsonDocument::fromJson(run({QStringLiteral("cat"), QStringLiteral("config"), QStringLiteral("--json")}))
        .object()
        .value(QStringLiteral("id"))
        .toString();
}

QProcessEnvironment ResticTestRepository::processEnvironment() const
{
    // Starts from the inherited environment so that PATH and HOME stay available. The repository
    // is not in it: whoever uses it passes the path separately.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RESTIC_PASSWORD"), m_password);
    environment.insert(QStringLiteral("RESTIC_CACHE_DIR"), m_cacheDirectory);
    return environment;
}

QByteArray ResticTestRepository::runIn(const QString &folder, const QStringList &arguments) const
{
    QProcess restic;
    restic.setProcessEnvironment(processEnvironment());
    restic.setWorkingDirectory(folder);
    restic.start(TestPaths::resticExecutable(), QStringList{QStringLiteral("-r"), m_repositoryPath} + arguments);
    if (!restic.waitForFinished(120000)) {
        restic.kill();
        // Waits for the killed process to be reaped before the QProcess is destroyed.
        restic.waitForFinished(10000);
        throw std::runtime_error("restic " + arguments.join(QLatin1Char(' ')).toStdString() + " did not end in time");
    }
    // The exit code means something only after a normal exit, so both are checked. A backup that
    // skipped unreadable files ends with code 3 and throws here as well, although restic made a
    // snapshot.
    if (restic.exitStatus() != QProcess::NormalExit || restic.exitCode() != 0)
        throw std::runtime_error("restic " + arguments.join(QLatin1Char(' ')).toStdString() + " failed: "
                                 + restic.readAllStandardError().toStdString());
    return restic.readAllStandardOutput();
}

QStringList ResticTestRepository::backupArguments(const std::optional<QString> &host,
                                                  const std::optional<QDateTime> &time, const QStringList &tags)
{
    // Host "nas", noon on 3 January 2026 and tag "a" give: backup --json -q --host nas --time
    // "2026-01-03 12:00:00" --tag a. The callers append the sources after these options.
    QStringList arguments{QStringLiteral("backup"), QStringLiteral("--json"), QStringLiteral("-q")};
    if (host)
        arguments << QStringLiteral("--host") << *host;
    // The text carries neither zone nor fraction and restic reads it as local time, so pass a
    // local QDateTime; one in UTC would be off by the zone's offset.
    if (time)
        arguments << QStringLiteral("--time") << time->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const QString &tag : tags)
        arguments << QStringLiteral("--tag") << tag;
    return arguments;
}

QString ResticTestRepository::backup(const QStringList &sources, const std::optional<QString> &host,
                                     const std::optional<QDateTime> &time, const QStringList &tags) const
{
    return snapshotIDIn(run(backupArguments(host, time, tags) + sources));
}

QString ResticTestRepository::backupFrom(const QString &folder, const QStringList &relativeSources,
                                         const std::optional<QDateTime> &time) const
{
    return snapshotIDIn(runIn(folder, backupArguments(std::nullopt, time) + relativeSources));
}

QString ResticTestRepository::snapshotIDIn(const QByteArray &output)
{
    // restic prints one JSON object per line. A line that does not parse, such as the empty piece
    // after the last newline, becomes an empty object and is passed over.
    for (const QByteArray &line : output.split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.value(QStringLiteral("message_type")).toString() == QStringLiteral("summary"))
            return record.value(QStringLiteral("snapshot_id")).toString();
    }
    throw std::runtime_error("restic backup printed no summary");
}

void ResticTestRepository::backupWithHistory(const QString &source, const QString &host, int days,
                                             const QStringList &tags) const
{
    // With 3 days this makes snapshots for noon on 1, 2 and 3 January, oldest first; with 0 it
    // makes none. Keep `days` at 31 or below, as QDate(2026, 1, 32) is not a valid date.
    for (int day = 1; day <= days; ++day)
        backup({source}, host, QDateTime(QDate(2026, 1, day), QTime(12, 0)), tags);
}

void ResticTestRepository::copyEverySnapshotAt(const QDateTime &time) const
{
    // With no snapshot named, rewrite takes them all, and without --forget it leaves the originals
    // in place. The time is local, as in backupArguments().
    run({QStringLiteral("rewrite"), QStringLiteral("-q"), QStringLiteral("--new-time"),
         time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
}

std::optional<qint64> ResticTestRepository::leaveStaleExclusiveLock(const std::optional<QString> &host) const
{
    // check takes an exclusive lock, and reading all the data keeps it running longer, which
    // widens the window for the kill.
    const QStringList arguments{QStringLiteral("-r"), m_repositoryPath, QStringLiteral("check"),
                                QStringLiteral("--read-data")};
    // restic may finish and remove its lock between two looks at the folder, so a missed lock is
    // tried again, up to five times. The repository must hold no lock beforehand: an older one
    // would end the wait at once and be taken for the new one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QProcess check;
        check.setProcessEnvironment(processEnvironment());
        check.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The shell sees the host name as $1, sets it inside the new UTS namespace, shifts it off
        // and runs restic with what remains. This computer's own name does not change.
        if (host) {
            // unshare and the shell each run the next program in their own process: the one
            // started is restic.
            check.start(QStringLiteral("unshare"),
                        QStringList{QStringLiteral("--map-root-user"), QStringLiteral("--uts"), QStringLiteral("sh"),
                                    QStringLiteral("-c"), QStringLiteral("hostname \"$1\" && shift && exec \"$@\""),
                                    QStringLiteral("sh"), *host, TestPaths::resticExecutable()}
                            + arguments);
        } else {
            check.start(TestPaths::resticExecutable(), arguments);
        }
        if (!check.waitForStarted(10000))
            return std::nullopt;
        // Read while the process runs, since QProcess reports 0 once it has ended.
        const qint64 processID = check.processId();
        const QDeadlineTimer deadline(20000);
        while (lockCount() == 0 && check.state() == QProcess::Running && !deadline.hasExpired())
            QThread::usleep(500);
        // SIGKILL cannot be caught, so restic gets no chance to remove its lock.
        if (check.state() == QProcess::Running)
            ::kill(pid_t(processID), SIGKILL);
        // Until it is reaped, a killed process still exists.
        check.waitForFinished(10000);
        // Counted again after the end, because restic may have removed the lock just before the
        // signal came.
        if (lockCount() > 0)
            return processID;
    }
    return std::nullopt;
}

bool ResticTestRepository::canRunUnderAnotherHostName()
{
    QProcess probe;
    // Really sets a host name, as the right to do so is what may be lacking. The name vanishes
    // with the namespace; without unshare the wait fails and the answer is false.
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--map-root-user"), QStringLiteral("--uts"),
                                            QStringLiteral("hostname"), QStringLiteral("halvet-probe")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

QStringList ResticTestRepository::listedPaths(const QString &snapshot) const
{
    QStringList paths;
    // The "--" keeps a snapshot name that begins with a dash from being read as an option.
    for (const QByteArray &line : run({QStringLiteral("ls"), QStringLiteral("--json"), QStringLiteral("--"), snapshot}).split('\n')) {
        const QJsonObject node = QJsonDocument::fromJson(line).object();
        // ls also prints a record for the snapshot itself, which has no place among the paths.
        if (node.value(QStringLiteral("struct_type")) == QStringLiteral("node"))
            paths.append(node.value(QStringLiteral("path")).toString());
    }
    return paths;
}

std::unique_ptr<HeldResticLock> ResticTestRepository::holdExclusiveLock() const
{
    return std::make_unique<HeldResticLock>(m_repositoryPath, processEnvironment());
}

std::unique_ptr<HeldResticLock> ResticTestRepository::holdSharedLock() const
{
    return std::make_unique<HeldResticLock>(m_repositoryPath, processEnvironment(), HeldResticLock::Kind::shared);
}

qsizetype ResticTestRepository::lockCountIn(const QString &repositoryPath)
{
    // restic writes each file under a temporary name first and renames it when complete.
    qsizetype count = 0;
    // Looking at the folder starts no restic, so it can be polled every half millisecond and adds
    // no lock of its own. A missing folder lists as empty and counts 0.
    for (const QString &name : QDir(repositoryPath + QStringLiteral("/locks")).entryList(QDir::Files)) {
        if (!name.contains(QStringLiteral("-tmp-")))
            ++count;
    }
    return count;
}

bool ResticTestRepository::makeOpeningWait() const
{
    // Opening a named pipe for reading blocks until a writer opens it, which is what stops restic.
    // The key contents are not kept, so this cannot be undone. Pipes are not listed as files, so a
    // second call finds no keys and returns false.
    const QFileInfoList keys = QDir(m_repositoryPath + QStringLiteral("/keys")).entryInfoList(QDir::Files);
    for (const QFileInfo &key : keys) {
        // mkfifo fails on a path that exists, so the key file goes first. A failure here leaves
        // the keys before it already replaced.
        if (!QFile::remove(key.filePath()) || ::mkfifo(QFile::encodeName(key.filePath()).constData(), 0600) != 0)
            return false;
    }
    return !keys.isEmpty();
}

void ResticTestRepository::writeFiles(const QString &folder, const QHash<QString, QByteArray> &files)
{
    // The key "a/b.txt" with folder /tmp/x is written to /tmp/x/a/b.txt. QHash has no fixed order,
    // so the files are written in no particular one.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(QDir(folder).filePath(it.key()), it.value());
}

void ResticTestRepository::writeFile(const QString &path, const QByteArray &content, const std::optional<QDateTime> &modified)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(content);
    file.flush(); // a later flush would move the time again
    // setFileTime needs the file to be open, so this comes before `file` goes out of scope.
    if (modified)
        file.setFileTime(*modified, QFileDevice::FileModificationTime);
}

QByteArray ResticTestRepository::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QHash<QString, QByteArray> ResticTestRepository::filesBelow(const QString &folder)
{
    QHash<QString, QByteArray> files;
    // Hidden brings in dot files and the content of dot folders. Empty folders leave no trace in
    // the result, and linked folders are not entered.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A file that cannot be read appears with empty content, just like an empty file.
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

} // namespace halvet::test
