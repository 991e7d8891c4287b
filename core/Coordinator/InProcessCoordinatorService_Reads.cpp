/*
 * Answers questions about stored snapshots and brings files back from them. Most calls go through
 * readFrame, which resolves the connection and runs the given work; the others resolve it
 * themselves and hold a ReadCount while restic runs, which keeps cache work away. Calls that write
 * to disk first compare their destination with the repository's real path, and only then start the
 * engine. Restores report through an event stream, with an own new folder reserved beforehand if
 * the policy asks for one. The version history tries one search over the snapshots and falls back
 * to parallel folder listings that share a result table.
 */
#include "Coordinator/CoordinatorOperationLog.h"
#include "Coordinator/InProcessCoordinatorService_Core.h"

#include "Coordinator/CoordinatorError.h"
#include "Platform/RealPath.h"
#include "Platform/RestoreStagingFolder.h"
#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

// The read side of a stored repository: snapshots, folders, searches, single files, restores and
// a file's versions. None of them takes the repository's turn; each counts as a running read.

namespace halvet {

namespace {

// The folder listings of a file's version history that run at the same time.
constexpr qsizetype kConcurrentVersionListings = 4;

// Names the folder by snapshot and second: an ID starting "4f3c2b1a9d" gives
// "Halvet-Restore-4f3c2b1a-" and the time. Two restores of one snapshot within the same second get
// the same base name, which is why candidates are numbered.
QString isolatedRestoreBaseName(const QString &snapshotID, const QDateTime &now)
{
    // A fixed locale keeps the digits the same whatever language the user has set.
    const QLocale posix(QLocale::English, QLocale::UnitedStates);
    // The caller's time may be in any zone; the name shows the computer's local time.
    const QString stamp = posix.toString(now.toTimeZone(QTimeZone::systemTimeZone()), QStringLiteral("yyyyMMdd-HHmmss"));
    return QStringLiteral("Halvet-Restore-") + snapshotID.left(8) + QLatin1Char('-') + stamp;
}

// Number 1 gives the plain name and 2 gives "-2" at its end, so there is never a "-1".
QString isolatedRestoreCandidate(const QString &parentDirectory, const QString &baseName, int number)
{
    return coordinator::joinPath(parentDirectory, number < 2 ? baseName : baseName + QLatin1Char('-') + QString::number(number));
}

// restic writes a restore or a single file wherever it is told, also into the location's own
// repository: a dump onto its "config" destroyed it, and a restore into it mixes files into
// data/ or snapshots/. Both are refused for a local repository.
void refuseDestinationInsideRepository(const EngineConnection &connection, const QString &destination)
{
    // Null for a repository that is not a local folder; no destination on this computer can then
    // lie inside it.
    const QString *repositoryPath = connection.backend.localPath();
    if (!repositoryPath)
        return;
    // Both paths are resolved before they are compared, so that a link or a "~" cannot make the
    // same folder look like two.
    const QString repository = RealPath::of(TildeExpansion::expand(*repositoryPath));
    const QString target = RealPath::of(destination);
    // The added slash keeps neighbours apart: for "/data/repo", "/data/repo/config" is refused and
    // "/data/repo-old" is not. A repository at "/" needs its own test, since the prefix would
    // become "//", which a resolved path does not start with.
    if (target == repository || target.startsWith(repository + QLatin1Char('/')) || repository == QStringLiteral("/"))
        throw CoordinatorError::destinationInsideRepository(destination);
}

} // namespace

QList<ResticSnapshot> InProcessCoordinatorService::listSnapshots(const QUuid &repositoryID, std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("listSnapshots", repositoryID, stopToken);
    const auto [profile, connection] = m_core->resolveRepositoryAndConnection(repositoryID, true);
    // Held to the end of the method, so it covers the listing and also learning the repository's
    // ID, which may run restic again.
    Core::ReadCount read(m_core->repoGates);
    QList<ResticSnapshot> snapshots = m_core->engine->listSnapshots(connection, stopToken);
    m_core->learnRepositoryID(profile, connection, stopToken);
    // The fresh list also updates what is known of the plans' newest snapshots, so this read can
    // change stored records.
    m_core->learnPlansNewestSnapshots(profile, snapshots);
    return snapshots;
}

RetentionPreview InProcessCoordinatorService::previewRetentionPolicy(const QUuid &repositoryID,
                                                                    RetentionPreset preset, std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("previewRetentionPolicy", repositoryID, stopToken);
    // A preview removes nothing, so it runs as a read; applyRetentionPolicy, which does remove,
    // waits for the repository's turn.
    return m_core->readFrame(repositoryID, [&](const EngineConnection &connection) {
        return m_core->engine->previewForget(connection, preset, stopToken);
    });
}

QList<ResticNode> InProcessCoordinatorService::listSnapshotDirectory(const QUuid &repositoryID,
                                                                     const QString &snapshotID,
                                                                     const std::optional<QString> &directoryPath,
                                                                     bool recursive, std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("listSnapshotDirectory", repositoryID, stopToken);
    return m_core->readFrame(repositoryID, [&](const EngineConnection &connection) {
        return m_core->engine->listSnapshotDirectory(connection, snapshotID, directoryPath, recursive, stopToken);
    });
}

QList<ResticNode> InProcessCoordinatorService::findSnapshotNodes(const QUuid &repositoryID, const QString &snapshotID,
                                                                 const QString &pattern, std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("findSnapshotNodes", repositoryID, stopToken);
    return m_core->readFrame(repositoryID, [&](const EngineConnection &connection) {
        return m_core->engine->findSnapshotNodes(connection, snapshotID, pattern, stopToken);
    });
}

void InProcessCoordinatorService::dumpFile(const QUuid &repositoryID, const QString &snapshotID,
                                           const QString &nodePath, const QString &destinationFileURL,
                                           std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("dumpFile", repositoryID, stopToken);
    m_core->readFrame(repositoryID, [&](const EngineConnection &connection) {
        // Must come before the dump: restic would already have replaced the file by the time a
        // later check could refuse.
        refuseDestinationInsideRepository(connection, destinationFileURL);
        m_core->engine->dumpFile(connection, snapshotID, nodePath, destinationFileURL, stopToken);
    });
}

void InProcessCoordinatorService::restoreSymbolicLink(const QUuid &repositoryID, const QString &snapshotID,
                                                      const QString &nodePath, const QString &destinationPath,
                                                      std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("restoreSymbolicLink", repositoryID, stopToken);
    m_core->readFrame(repositoryID, [&](const EngineConnection &connection) {
        refuseDestinationInsideRepository(connection, destinationPath);
        // restic's dump writes files only: restic restores the one link, under its snapshot path,
        // into a private folder beside the destination, from where it takes the destination's
        // place in one rename.
        const QString folder = QFileInfo(destinationPath).absolutePath();
        // Optional so that the constructor's error can be caught and translated here while the
        // folder itself lives on until the rename below.
        std::optional<RestoreStagingFolder> staging;
        try {
            staging.emplace(folder);
        } catch (const std::system_error &error) {
            // Passes on the system's error code, so the caller learns why the folder cannot be
            // written to.
            throw ResticEngineError::destinationNotWritable(folder, error.code().value());
        }
        const QString &stagingFolder = staging->path();

        EventStream<RestoreProgressEvent> stream = m_core->engine->restore(
            connection, snapshotID, {nodePath}, stagingFolder, RestoreOverwriteBehavior::overwriteAlways);
        // The progress is of no interest for one link, but the stream must be read to its end: the
        // link is looked for right after.
        while (stream.next(stopToken)) {
        }
        // Gives one leading slash whether or not the node path has one: "docs/link" and
        // "/docs/link" both become "/docs/link", the place below the staging folder where restic
        // puts it.
        const QString wanted = QDir::cleanPath(QLatin1Char('/') + nodePath);
        const QByteArray restored = QFile::encodeName(stagingFolder + wanted);
        struct stat status {};
        // lstat looks at the link itself; stat would follow it and fail for a link whose target is
        // absent here. A missing entry, a file or a folder at that path is refused alike, before
        // the destination is touched.
        if (::lstat(restored.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            throw std::runtime_error(
                QStringLiteral("Cannot restore \"%1\": the snapshot holds no symbolic link there.").arg(wanted).toStdString());
        // Works because the staging folder lies in the destination's own folder; rename cannot
        // cross file systems. An existing file or link at the destination is replaced, and a link
        // there is not followed, while an existing folder makes the call fail.
        if (::rename(restored.constData(), QFile::encodeName(destinationPath).constData()) != 0)
            throw std::filesystem::filesystem_error("Cannot replace", destinationPath.toStdString(),
                                                    std::error_code(errno, std::generic_category()));
    });
}

EventStream<RestoreProgressEvent> InProcessCoordinatorService::restorePaths(const QUuid &repositoryID,
                                                                            const QString &snapshotID,
                                                                            const QStringList &includePaths,
                                                                            const QString &targetDirectory,
                                                                            RestoreOverwriteBehavior conflictPolicy)
{
    // Returns the stream without waiting for the restore. The work captures copies, since the
    // reference parameters may be gone when it runs, and its errors, an unknown repository
    // included, come out through the stream.
    return EventStream<RestoreProgressEvent>::start(
        [core = m_core, repositoryID, snapshotID, includePaths, targetDirectory,
         conflictPolicy](const EventStream<RestoreProgressEvent>::Yield &yield, std::stop_token stopToken) {
            const CoordinatorOperationLog operationLog("restorePaths", repositoryID, stopToken);
            core->readFrame(repositoryID, [&](const EngineConnection &connection) {
                // Checked before the isolated folder is made, so a refused restore leaves nothing
                // in the repository. The isolated folder lies below the checked directory, so one
                // check covers both cases.
                refuseDestinationInsideRepository(connection, targetDirectory);
                // Decides two things: where the files go, and whether a failure may remove the
                // target. A folder the user chose is never removed.
                const bool isolated = conflictPolicy == RestoreOverwriteBehavior::isolatedSubfolder;
                // The new folder is made in the folder a chosen link leads to; the engine follows
                // a link it is given itself.
                const QString target = isolated ? reserveIsolatedRestoreDirectory(RealPath::of(targetDirectory), snapshotID,
                                                                                  QDateTime::currentDateTime())
                                                : targetDirectory;
                // rmdir takes away empty folders only, so files already restored stay in place
                // after a failure. Its own result is ignored, as the restore's error is the one to
                // report.
                try {
                    EventStream<RestoreProgressEvent> stream =
                        core->engine->restore(connection, snapshotID, includePaths, target, conflictPolicy);
                    // Each event is passed on as it comes, in the engine's order.
                    while (std::optional<RestoreProgressEvent> event = stream.next(stopToken))
                        yield(std::move(*event));
                } catch (...) {
                    // A restore that wrote nothing leaves no folder of its own behind.
                    if (isolated)
                        ::rmdir(QFile::encodeName(target).constData());
                    throw;
                }
            });
        });
}

// Only finds a free name and creates nothing, so the name can be taken before it is used;
// reserveIsolatedRestoreDirectory closes that gap by making the folder.
QString InProcessCoordinatorService::makeIsolatedRestoreDirectoryURL(
    const QString &parentDirectory, const QString &snapshotID, const QDateTime &now,
    const std::function<bool(const QString &path)> &exists)
{
    const QString baseName = isolatedRestoreBaseName(snapshotID, now);
    // The loop has no upper limit: a given exists function must answer false at some point.
    for (int number = 1;; ++number) {
        const QString candidate = isolatedRestoreCandidate(parentDirectory, baseName, number);
        // An empty function means the real file system is asked.
        if (!(exists ? exists(candidate) : coordinator::somethingExistsAt(candidate)))
            return candidate;
    }
}

QString InProcessCoordinatorService::reserveIsolatedRestoreDirectory(const QString &parentDirectory,
                                                                     const QString &snapshotID, const QDateTime &now)
{
    // A missing parent is made with all folders above it; mkdir below makes a single level and
    // would fail without it.
    if (!coordinator::somethingExistsAt(parentDirectory) && !QDir().mkpath(parentDirectory)) {
        throw std::filesystem::filesystem_error("Cannot create the restore folder",
                                                parentDirectory.toStdString(),
                                                std::make_error_code(std::errc::io_error));
    }
    const QString baseName = isolatedRestoreBaseName(snapshotID, now);
    constexpr int maxAttempts = 10000;
    for (int number = 1; number <= maxAttempts; ++number) {
        const QString candidate = isolatedRestoreCandidate(parentDirectory, baseName, number);
        // mkdir is both test and claim: it either makes the folder or fails because the name is
        // taken, so two restores at the same moment cannot share one. With the plain name and "-2"
        // in use, the third try makes "-3". The mode is narrowed by the user's umask.
        if (::mkdir(QFile::encodeName(candidate).constData(), 0777) == 0)
            return candidate;
        // A taken name is worth another try; a missing permission or a full disk would fail for
        // every number.
        if (errno != EEXIST) {
            throw std::filesystem::filesystem_error("Cannot create the restore folder", candidate.toStdString(),
                                                    std::error_code(errno, std::generic_category()));
        }
    }
    // Reached when all 10000 names are taken; the error shows the base name, not the last
    // candidate.
    throw std::filesystem::filesystem_error("No free name for the restore folder",
                                            coordinator::joinPath(parentDirectory, baseName).toStdString(),
                                            std::make_error_code(std::errc::file_exists));
}

// Returns the versions of one file in the order of the snapshots, with a mark on those that differ
// from the next older one. A snapshot without the file adds no entry.
QList<SnapshotFileVersion> InProcessCoordinatorService::listFileVersions(
    const QUuid &repositoryID, const QString &filePath, int maxSnapshots, std::stop_token stopToken,
    const std::optional<QList<ResticSnapshot>> &knownSnapshots)
{
    const CoordinatorOperationLog operationLog("listFileVersions", repositoryID, stopToken);
    const auto resolved = m_core->resolveRepositoryAndConnection(repositoryID, true);
    const EngineConnection &connection = resolved.second;

    // The path must take the form restic reports, as nodes are later matched by equality.
    // "docs/a.txt/" becomes "/docs/a.txt" with the parent "/docs".
    QString path = filePath.trimmed();
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    // Stops at one character, so "/" itself stays.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // For "/a.txt" the last slash is at 0 and the part before it is empty, which is why the root
    // is put in below.
    QString parent = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (parent.isEmpty())
        parent = QStringLiteral("/");

    Core::ReadCount read(m_core->repoGates);
    // A caller that already has the list spares a restic run. It must be newest first, as the
    // limit keeps the front of the list.
    const QList<ResticSnapshot> snapshots =
        knownSnapshots ? *knownSnapshots : m_core->engine->listSnapshots(connection, stopToken);
    // A limit below 1 counts as 1, and the list's length caps it: 50 asked of 12 snapshots gives
    // 12, and no snapshots give 0.
    const qsizetype kept = std::min<qsizetype>(std::max(1, maxSnapshots), snapshots.size());
    // One slot for each kept snapshot; an empty one means the file was not found there. The size
    // is fixed before the threads start, so each can write its own slot without a lock.
    std::vector<std::optional<ResticNode>> found(static_cast<std::size_t>(kept));

    // One search along the path through every kept snapshot costs about one listing; one
    // listing per snapshot is the way back when that search fails.
    bool searched = false;
    std::exception_ptr searchFailure;
    try {
        QStringList snapshotIDs;
        for (qsizetype index = 0; index < kept; ++index)
            snapshotIDs.append(snapshots.at(index).id);
        const QHash<QString, ResticNode> nodes =
            m_core->engine->findNodeInSnapshots(connection, snapshotIDs, path, stopToken);
        // The search answers by snapshot ID; going through the IDs in list order puts each node in
        // its snapshot's slot.
        for (qsizetype index = 0; index < kept; ++index) {
            const auto node = nodes.constFind(snapshotIDs.at(index));
            if (node != nodes.cend())
                found[static_cast<std::size_t>(index)] = *node;
        }
        searched = true;
    } catch (...) {
        // A stop makes the search fail too; starting the listings then would be wasted work.
        if (stopToken.stop_requested())
            throw ResticEngineError::cancelled();
        // Kept for later: it is thrown only if the listings cannot read the repository either.
        searchFailure = std::current_exception();
    }

    // Each listing is a restic run that spends most of its time opening the repository: a few run
    // side by side. Every listing keeps its snapshot's place, so the versions stay newest first.
    std::atomic<qsizetype> next = 0;
    std::atomic<bool> anyListed = false;
    // Run by the helpers and the calling thread alike. Exceptions end inside it, since one leaving
    // a helper thread would end the program.
    const auto listFolders = [&] {
        // next++ gives each index to exactly one thread, so no snapshot is listed twice and a slow
        // listing does not hold up the others. A stop is noticed before each new listing.
        for (qsizetype index = next++; index < kept && !stopToken.stop_requested(); index = next++) {
            try {
                const QList<ResticNode> nodes =
                    m_core->engine->listSnapshotDirectory(connection, snapshots.at(index).id, parent, false, stopToken);
                // Set even when the folder lacks the file: a listing that worked proves the
                // repository can be read, so an empty history is then a true answer.
                anyListed = true;
                for (const ResticNode &node : nodes) {
                    if (node.path == path) {
                        found[static_cast<std::size_t>(index)] = node;
                        break;
                    }
                }
            } catch (...) {
                // A snapshot that cannot be listed contributes nothing.
            }
        }
    };
    if (!searched) {
        // A jthread joins when it is destroyed, so the end of this block waits for all helpers,
        // and the slots are complete when they are read below.
        std::vector<std::jthread> helpers;
        // Starts at 1 because the calling thread is a worker too: 10 snapshots give 3 helpers, 2
        // give one, and 1 or 0 give none.
        for (qsizetype helper = 1; helper < std::min(kConcurrentVersionListings, kept); ++helper)
            helpers.emplace_back(listFolders);
        listFolders();
    }
    // Comes before the results are built: a stop leaves slots unfilled, and those would look like
    // snapshots without the file.
    if (stopToken.stop_requested())
        throw ResticEngineError::cancelled();
    // Neither the search nor any listing read the repository (it cannot be opened, the key is
    // wrong …): that is the search's failure, not a file without versions.
    if (!searched && kept > 0 && !anyListed)
        std::rethrow_exception(searchFailure);

    // Each version starts with its mark set to true. The oldest one has nothing older to be
    // compared with and keeps it.
    QList<SnapshotFileVersion> versions;
    for (qsizetype index = 0; index < kept; ++index) {
        const ResticSnapshot &snapshot = snapshots.at(index);
        if (const std::optional<ResticNode> &node = found[static_cast<std::size_t>(index)])
            versions.append(SnapshotFileVersion{snapshot.id, snapshot.shortID, snapshot.time, *node, true});
    }
    // Written as index + 1 so that an empty list or a single version skips the loop.
    for (qsizetype index = 0; index + 1 < versions.size(); ++index) {
        const ResticNode &newer = versions.at(index).node;
        const ResticNode &older = versions.at(index + 1).node;
        // Size and modification time decide; contents are not compared. Sizes 10, 10 and 8, with
        // equal times on the first two, give false, true, true. The neighbour is the next older
        // snapshot that has the file, so snapshots without it are passed over.
        versions[index].isModifiedFromOlder = !(newer.size == older.size && newer.mtime == older.mtime);
    }
    return versions;
}

} // namespace halvet
