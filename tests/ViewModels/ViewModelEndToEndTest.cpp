#include "Support/ViewModels/ResticWorkbenchTest.h"

#include "Support/CoordinatorHarness.h"
#include "Support/DBusMockBus.h"
#include "Support/MockNotificationServer.h"
#include "Support/ResticTestRepository.h"
#include "Support/ResticWithoutReadCapabilities.h"
#include "Support/SftpTestServer.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <QScopeGuard>
#include <QUuid>
#include <csignal>
#include <sys/mount.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace halvet::test {
namespace {

const QString kPassword = QStringLiteral("correct horse battery staple");

// The restic processes that are children of this test program.
QList<int> resticChildPIDs()
{
    QList<int> pids;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(status.readAll());
        if (text.contains(QStringLiteral("Name:\trestic\n"))
            && text.contains(QStringLiteral("PPid:\t%1\n").arg(::getpid())))
            pids.append(pid.toInt());
    }
    return pids;
}

int resticChildren()
{
    return resticChildPIDs().size();
}

// The view model over the real coordinator, the real restic and local repositories, with desktop
// notifications going to a mocked notification server on a private bus.
class ViewModelEndToEndTest : public ResticWorkbenchTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
        server = std::make_unique<MockNotificationServer>(bus);
        ASSERT_TRUE(server->isRunning()) << server->errorString().toStdString();
        if (restic.isEmpty())
            HALVET_SKIP_WITHOUT_TOOL("setpriv is needed to make a file unreadable for root");
        start({.engine = std::make_shared<ResticEngine>(restic),
               .adjustViewModel = [this](BackupWorkbenchViewModel::Dependencies &dependencies) {
                   dependencies.makeNotificationService = [this](QObject *parent) {
                       return new UserNotificationService(bus.connection(), true, parent);
                   };
               }});
        if (stopped())
            return;
        source = harness->makeFolder(QStringLiteral("source"));
        ResticTestRepository::writeFile(source + QStringLiteral("/notes.txt"), "first notes\n");
        ResticTestRepository::writeFile(source + QStringLiteral("/deep/data.bin"), QByteArray(70000, 'x'));
    }

    RepositorySecrets secrets() const { return RepositorySecrets{kPassword, {}, {}, {}, {}}; }

    std::optional<RepositoryProfile> createLocation(const QString &name, const QString &path)
    {
        return await(
            viewModel->locations().createStorageLocation(name, RepositoryBackend::local(path), secrets(), false, false),
            std::chrono::seconds(120));
    }

    QUuid savePlan(const QUuid &destination, const QStringList &sources)
    {
        return savePlan(QList<QUuid>{destination}, sources);
    }

    QUuid savePlan(const QList<QUuid> &destinations, const QStringList &sources)
    {
        PlanDraft draft(std::nullopt, destinations.first(), QStringLiteral("Documents"));
        draft.destinationIDs = destinations;
        draft.sources = sources;
        draft.preventSleep = false;
        EXPECT_TRUE(await(viewModel->plans().savePlanDraft(draft)));
        return viewModel->navigation().selectedPlan() ? viewModel->navigation().selectedPlan()->id : QUuid();
    }

    void backUpAndWait()
    {
        ASSERT_TRUE(viewModel->backups().startBackup(std::nullopt, true));
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, std::chrono::seconds(120)));
    }

    // Starts a backup of the source, with a large sparse file that keeps restic reading for a
    // while, to the location, and waits until its restic is under way.
    void startLongBackup(const QUuid &locationID)
    {
        QFile big(source + QStringLiteral("/big.img"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(16) << 30));
        big.close();
        PlanDraft draft(std::nullopt, locationID, QStringLiteral("Documents"));
        draft.sources = {source};
        draft.preventSleep = false;
        draft.maxFileSizeGB = 0; // the large file is backed up too
        ASSERT_TRUE(await(viewModel->plans().savePlanDraft(draft)));
        ASSERT_TRUE(viewModel->backups().startBackup(std::nullopt, true));
        ASSERT_TRUE(waitUntil([&] { return viewModel->backups().backupPercentDone() > 0 && resticChildren() == 1; },
                              std::chrono::seconds(60)))
            << "restic children: " << resticChildren() << ", log: " << logMessages().join(QStringLiteral(" | ")).toStdString();
    }

    QStringList logMessages() const
    {
        QStringList messages;
        for (const ActivityLogEntry &entry : viewModel->activity().activityLog())
            messages.append(entry.message());
        return messages;
    }

    // The restic the coordinator runs.
    QString restic = TestPaths::resticExecutable();
    DBusMockBus bus;
    std::unique_ptr<MockNotificationServer> server;
    QString source;
};

TEST_F(ViewModelEndToEndTest, LocationPlanBackupCheckPruneAndRemoval)
{
    const QString repository = harness->makeFolder(QStringLiteral("repository"));
    const std::optional<RepositoryProfile> location = createLocation(QStringLiteral("Local"), repository);
    ASSERT_TRUE(location) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(logMessages().first(), QStringLiteral("Initialized storage location 'Local'."));
    EXPECT_EQ(viewModel->workspace().credentialCompletenessByRepoID().value(location->id), true);
    const QUuid planID = savePlan(location->id, {source});
    ASSERT_FALSE(planID.isNull());

    viewModel->settings().updateNotifySuccess(true);
    backUpAndWait();
    EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << viewModel->activity().activeErrorMessage()->toStdString();
    ASSERT_EQ(viewModel->backups().destinationStatuses().size(), 1);
    EXPECT_EQ(viewModel->backups().destinationStatuses().first().state, DestinationProgressStatus::State::done());
    EXPECT_EQ(viewModel->backups().destinationStatuses().first().percentDone, 1.0);
    EXPECT_EQ(viewModel->backups().backupPercentDone(), 1.0);
    ASSERT_TRUE(viewModel->backups().lastBackupSummary());
    EXPECT_EQ(viewModel->backups().backupFilesDone(), 2);
    const QStringList log = logMessages();
    EXPECT_TRUE(log.filter(QStringLiteral("Snapshot ")).first().contains(QStringLiteral(": 2 files, +")));
    EXPECT_TRUE(log.contains(QStringLiteral("Starting backup plan 'Documents'…")));
    // The workspace was read again: the run is recorded on the location and the plan.
    EXPECT_TRUE(viewModel->workspace().workspaceState().repositories.first().lastBackupAt);
    EXPECT_TRUE(viewModel->workspace().workspaceState().plans.first().lastRunAt);

    ASSERT_TRUE(server->waitForNotifications(1));
    const MockNotificationServer::Notification posted = server->notifications().first();
    EXPECT_EQ(posted.summary, QStringLiteral("Halvet Backup Completed"));
    EXPECT_TRUE(posted.body.startsWith(QStringLiteral("'Documents' processed 2 files (+")))
        << posted.body.toStdString();

    await(viewModel->maintenance().runIntegrityCheck(location->id, std::nullopt), std::chrono::seconds(120));
    EXPECT_EQ(logMessages().first(), QStringLiteral("Integrity check passed with 0 errors."));
    EXPECT_TRUE(viewModel->workspace().workspaceState().repositories.first().lastCheckAt);
    EXPECT_FALSE(viewModel->maintenance().isCheckingIntegrity());

    ResticTestRepository::writeFile(source + QStringLiteral("/notes.txt"), "second notes\n");
    backUpAndWait();
    await(viewModel->maintenance().runManualRetentionPrune(location->id, RetentionPreset::compact3d2w1m),
          std::chrono::seconds(120));
    const QString summary = viewModel->maintenance().lastRetentionSummaryByRepoID().value(location->id);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Retention prune complete: kept "))) << summary.toStdString();
    EXPECT_EQ(logMessages().first(), summary);

    // The only location: removal may be confirmed, naming the plan that goes with it.
    EXPECT_TRUE(await(viewModel->locations().prepareRemoveStorageLocation(*location)));
    ASSERT_EQ(viewModel->locations().soleDestinationAlertPlans().size(), 1);
    await(viewModel->locations().confirmRemoveStorageLocation(*location));
    EXPECT_TRUE(viewModel->workspace().workspaceState().repositories.isEmpty());
    EXPECT_TRUE(viewModel->workspace().workspaceState().plans.isEmpty());
    EXPECT_EQ(harness->workspace(), viewModel->workspace().workspaceState());
    // The repository itself stays.
    EXPECT_TRUE(QFile::exists(repository + QStringLiteral("/config")));
}

// Two plans of one folder in one location, and the folder's snapshots from before plans marked
// theirs. The thinning plan's retention line names the plan and the location and counts the plan's
// own snapshots, in either language; the older ones all stay, and nothing needs to say why.
TEST_F(ViewModelEndToEndTest, TheRetentionLineNamesThePlanAndCountsItsOwnSnapshots)
{
    const QString repository = harness->makeFolder(QStringLiteral("repository"));
    const std::optional<RepositoryProfile> location = createLocation(QStringLiteral("Home Backup 家"), repository);
    ASSERT_TRUE(location) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    ResticTestRepository(repository, kPassword, harness->cacheDirectory())
        .backupWithHistory(source, QSysInfo::machineHostName(), 5, {QStringLiteral("halvet")});
    const auto save = [&](const QString &name, RetentionPreset preset) {
        PlanDraft draft(std::nullopt, location->id, name);
        draft.sources = {source};
        draft.preventSleep = false;
        draft.retentionPreset = preset;
        EXPECT_TRUE(await(viewModel->plans().savePlanDraft(draft)));
        return viewModel->navigation().selectedPlan() ? viewModel->navigation().selectedPlan()->id : QUuid();
    };
    ASSERT_FALSE(save(QStringLiteral("Archive"), RetentionPreset::keepAll).isNull());
    const QUuid planID = save(QStringLiteral("Media & Code"), RetentionPreset::compact3d2w1m);
    ASSERT_FALSE(planID.isNull());
    const auto entriesSaying = [&](const QString &english) {
        QList<ActivityLogEntry> entries;
        for (const ActivityLogEntry &entry : viewModel->activity().activityLog()) {
            if (entry.message(AppLanguage::en) == english)
                entries.append(entry);
        }
        return entries;
    };
    const QString retention =
        QStringLiteral("Auto-pruned 'Media & Code' on 'Home Backup 家': kept 1 of its snapshots, removed 0.");

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(viewModel->backups().startBackup(planID, true));
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, std::chrono::seconds(120)));
        EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    }
    const QList<ActivityLogEntry> pruned = entriesSaying(retention);
    ASSERT_EQ(pruned.size(), 1) << logMessages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(pruned.first().message(AppLanguage::zhHans),
              QStringLiteral("已按策略自动轮转「Media & Code」在「Home Backup 家」上的快照：保留 1 份，回收 0 份过期快照。"));
    // The second run's: restic keeps the oldest too while a week's place is free.
    EXPECT_EQ(entriesSaying(QStringLiteral("Auto-pruned 'Media & Code' on 'Home Backup 家': kept 2 of its snapshots, "
                                           "removed 0."))
                  .size(),
              1)
        << logMessages().join(QLatin1Char('\n')).toStdString();
    // The older snapshots are all there.
    const QList<ResticSnapshot> snapshots = harness->coordinator().listSnapshots(location->id, std::stop_token());
    EXPECT_EQ(std::count_if(snapshots.begin(), snapshots.end(),
                            [](const ResticSnapshot &snapshot) { return !PlanSnapshotTag::marks(snapshot.tags); }),
              5);
}

// The same over a restic that a file without read permission stops, also when run by root.
class ViewModelEndToEndUnreadableFilesTest : public ViewModelEndToEndTest
{
protected:
    ViewModelEndToEndUnreadableFilesTest()
    {
        restic = ResticWithoutReadCapabilities::make(tools.path()).value_or(QString());
    }

    QTemporaryDir tools;
};

// Unreadable files: the snapshot is made, the plan's banner and the log say how many items were
// skipped and name the first few, in the language chosen and, after a switch, in the other; the
// log keeps its line per item.
TEST_F(ViewModelEndToEndUnreadableFilesTest, SkippedFilesAreCountedOnThePlanBannerInBothLanguages)
{
    QStringList unreadable;
    for (int index = 1; index <= 4; ++index) {
        unreadable << source + QStringLiteral("/private/locked%1.txt").arg(index);
        ResticTestRepository::writeFile(unreadable.last(), "locked away\n");
        ASSERT_TRUE(QFile::setPermissions(unreadable.last(), QFileDevice::Permissions()));
    }
    const std::optional<RepositoryProfile> location =
        createLocation(QStringLiteral("Local"), harness->makeFolder(QStringLiteral("repository")));
    ASSERT_TRUE(location) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    const QUuid planID = savePlan(location->id, {source});
    ASSERT_FALSE(planID.isNull());

    backUpAndWait();
    EXPECT_EQ(viewModel->backups().destinationStatuses().first().state, DestinationProgressStatus::State::done());
    EXPECT_TRUE(viewModel->workspace().workspaceState().repositories.first().lastSnapshotID);
    QStringList skipped;
    for (const QString &message : logMessages()) {
        if (message.startsWith(QStringLiteral("Skipped ")))
            skipped.prepend(message.mid(8, message.indexOf(QStringLiteral(": ")) - 8));
    }
    QStringList sorted = skipped;
    sorted.sort();
    ASSERT_EQ(sorted, unreadable);
    const QString english = QStringLiteral("Snapshot created with skipped unreadable files: 4 items (")
        + skipped.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" and 1 more).");
    EXPECT_EQ(viewModel->backups().lastBackupWarningByPlanID().value(planID), english);
    EXPECT_TRUE(logMessages().contains(english));

    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(viewModel->backups().lastBackupWarningByPlanID().value(planID),
              QStringLiteral("已生成快照，但跳过了 4 个无法读取的项目（") + skipped.mid(0, 3).join(QStringLiteral("、"))
                  + QStringLiteral(" 等）。"));
}

// A source that does not exist beside an unreadable file (restic ends with exit status 3): the
// banner names the unreadable file as such and the missing source as one that does not exist, in
// either language.
TEST_F(ViewModelEndToEndUnreadableFilesTest, AMissingSourceAndAnUnreadableFileAreEachNamedAsWhatTheyAre)
{
    const QString locked = source + QStringLiteral("/b.txt");
    ResticTestRepository::writeFile(locked, "locked away\n");
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const QString missing = harness->makeFolder(QStringLiteral("gone")) + QStringLiteral("/photos");
    const std::optional<RepositoryProfile> location =
        createLocation(QStringLiteral("Local"), harness->makeFolder(QStringLiteral("repository")));
    ASSERT_TRUE(location) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    const QUuid planID = savePlan(location->id, {source, missing});
    ASSERT_FALSE(planID.isNull());

    backUpAndWait();
    EXPECT_EQ(viewModel->backups().destinationStatuses().first().state, DestinationProgressStatus::State::done());
    const QString english = QStringLiteral("Snapshot created with skipped unreadable files: 1 item (") + locked
        + QStringLiteral("). These sources do not exist and were not backed up: ") + missing;
    EXPECT_EQ(viewModel->backups().lastBackupWarningByPlanID().value(planID), english);
    EXPECT_TRUE(logMessages().contains(english));

    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(viewModel->backups().lastBackupWarningByPlanID().value(planID),
              QStringLiteral("已生成快照，但跳过了 1 个无法读取的项目（") + locked
                  + QStringLiteral("）。以下源路径不存在，未被备份：") + missing);
}

TEST_F(ViewModelEndToEndTest, FailuresShowARedactedBanner)
{
    // A path that holds a secret-shaped text is part of restic's error messages.
    const QString repository = harness->makeFolder(QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
    ASSERT_TRUE(createLocation(QStringLiteral("Local"), repository));
    EXPECT_FALSE(createLocation(QStringLiteral("Again"), repository));
    ASSERT_TRUE(viewModel->activity().activeErrorMessage());
    EXPECT_TRUE(viewModel->activity().activeErrorMessage()->contains(QStringLiteral("AKIA")));
    EXPECT_FALSE(viewModel->activity().activeErrorMessage()->contains(QStringLiteral("IOSFODNN7EXAMPLE")))
        << viewModel->activity().activeErrorMessage()->toStdString();
    EXPECT_FALSE(logMessages().first().contains(QStringLiteral("IOSFODNN7EXAMPLE")));

    // A wrong key for an existing repository.
    viewModel->activity().dismissError();
    EXPECT_FALSE(
        await(viewModel->locations().importStorageLocation(QStringLiteral("Wrong"), RepositoryBackend::local(repository),
                                                           RepositorySecrets{QStringLiteral("not it"), {}, {}, {}, {}},
                                                           false),
              std::chrono::seconds(120)));
    EXPECT_TRUE(viewModel->activity().activeErrorMessage());

    // A check of a repository that is gone marks the location and notifies.
    const RepositoryProfile location = viewModel->workspace().workspaceState().repositories.first();
    ASSERT_TRUE(QDir(repository).removeRecursively());
    await(viewModel->maintenance().runIntegrityCheck(location.id, std::nullopt), std::chrono::seconds(120));
    const QString stored = viewModel->workspace().runtimeConnectionErrorByRepoID().value(location.id);
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("IOSFODNN7EXAMPLE"))) << stored.toStdString();
    EXPECT_TRUE(viewModel->workspace().connectionStatus(location).isError());
    ASSERT_TRUE(server->waitForNotifications(1));
    EXPECT_EQ(server->notifications().last().summary, QStringLiteral("Halvet Integrity Check Failed"));
    EXPECT_FALSE(server->notifications().last().body.contains(QStringLiteral("IOSFODNN7EXAMPLE")));
}

// A check or a prune that never reached the repository (the server's host key changed) is a
// failed connection, said once in the tidy form; the last verdict of the integrity card stays.
TEST_F(ViewModelEndToEndTest, ACheckThatCannotConnectLeavesTheLastVerdict)
{
    if (!SftpTestServer::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
    SftpTestServer server; // its own: it gets a new host key below
    // The location's own copy: the server writes its new key into its file.
    const QString pinned = harness->makeFolder(QStringLiteral("pinned")) + QStringLiteral("/known_hosts");
    ASSERT_TRUE(QFile::copy(server.knownHostsPath(), pinned));
    const RepositoryBackend backend = RepositoryBackend::sftp(
        SFTPBackendConfig(server.host(), server.port(), server.user(), server.repositoriesFolder() + QStringLiteral("/verdict"),
                          SFTPAuthMethod::sshKey, server.clientKeyPath(), pinned));
    const std::optional<RepositoryProfile> location =
        await(viewModel->locations().createStorageLocation(QStringLiteral("NAS"), backend, secrets(), false, false),
              std::chrono::seconds(120));
    ASSERT_TRUE(location) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    await(viewModel->maintenance().runIntegrityCheck(location->id, std::nullopt), std::chrono::seconds(120));
    const RepositoryProfile checked = viewModel->workspace().workspaceState().repositories.first();
    ASSERT_TRUE(checked.lastCheckAt);
    ASSERT_TRUE(checked.lastCheckHealthy);

    server.restartWithNewHostKey();
    const auto errorsLogged = [&] {
        return std::count_if(viewModel->activity().activityLog().cbegin(), viewModel->activity().activityLog().cend(),
                             [](const ActivityLogEntry &entry) { return entry.level() == ActivityLogEntry::Level::error; });
    };
    const auto said = [&](const std::function<AsyncTask<>()> &work) {
        const auto before = errorsLogged();
        await(work(), std::chrono::seconds(120));
        EXPECT_EQ(errorsLogged(), before + 1);
        const QString message = viewModel->activity().activeErrorMessage().value_or(QString());
        EXPECT_TRUE(message.startsWith(QStringLiteral("The connection to the server failed: ")))
            << message.toStdString();
        EXPECT_EQ(message.count(QStringLiteral("REMOTE HOST IDENTIFICATION HAS CHANGED")), 1) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("ssh-keygen")) || message.contains(QStringLiteral("@@@")))
            << message.toStdString();
        EXPECT_EQ(logMessages().first(), message);
        viewModel->activity().dismissError();
    };
    said([&] { return viewModel->maintenance().runIntegrityCheck(location->id, std::nullopt); });
    await(viewModel->workspace().reloadWorkspace());
    const RepositoryProfile after = viewModel->workspace().workspaceState().repositories.first();
    EXPECT_TRUE(after.lastCheckHealthy);
    EXPECT_EQ(after.lastCheckAt, checked.lastCheckAt);
    EXPECT_EQ(harness->workspace().repositories.first().lastCheckHealthy, true);

    said([&] { return viewModel->maintenance().runManualRetentionPrune(location->id, RetentionPreset::compact3d2w1m); });
}

TEST_F(ViewModelEndToEndTest, TerminationWaitsForResticToEndAndLeavesNoLock)
{
    const QString repository = harness->makeFolder(QStringLiteral("repository"));
    const std::optional<RepositoryProfile> location = createLocation(QStringLiteral("Local"), repository);
    ASSERT_TRUE(location);
    // A large sparse file keeps restic reading for a while.
    {
        QFile big(source + QStringLiteral("/big.img"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(16) << 30));
    }
    savePlan(location->id, {source});
    ASSERT_TRUE(viewModel->backups().startBackup(std::nullopt, true));
    const auto whereTheRunIs = [&] {
        return QStringLiteral("backing up: %1, restic children: %2, log: %3")
            .arg(viewModel->backups().isBackingUp() ? QStringLiteral("yes") : QStringLiteral("no"))
            .arg(resticChildren())
            .arg(logMessages().join(QStringLiteral(" | ")))
            .toStdString();
    };
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().activeBackupRepositoryID().has_value() && resticChildren() > 0; },
                          std::chrono::seconds(60)))
        << whereTheRunIs();
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().backupPercentDone() > 0; }, std::chrono::seconds(60)))
        << whereTheRunIs();

    viewModel->prepareForTermination();
    EXPECT_EQ(resticChildren(), 0);
    EXPECT_EQ(viewModel->runningWorkCount(), 0);
    ResticTestRepository restic(repository, kPassword, harness->cacheDirectory());
    EXPECT_EQ(restic.lockCount(), 0);
}

// restic killed from outside in the middle of a backup (kill -9, as the out-of-memory killer does):
// the run says so in both languages, and the location tells a killed backup, not a failed connection.
TEST_F(ViewModelEndToEndTest, AResticKilledFromOutsideSaysSoAndLeavesTheConnectionAlone)
{
    const std::optional<RepositoryProfile> location =
        createLocation(QStringLiteral("Local"), harness->makeFolder(QStringLiteral("repository")));
    ASSERT_TRUE(location);
    ASSERT_NO_FATAL_FAILURE(startLongBackup(location->id));
    ASSERT_EQ(::kill(resticChildPIDs().first(), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, std::chrono::seconds(60)));

    const QString killed = QStringLiteral("restic was stopped by signal 9 (killed) before it finished");
    ASSERT_EQ(viewModel->backups().destinationStatuses().size(), 1);
    EXPECT_EQ(viewModel->backups().destinationStatuses().first().state, DestinationProgressStatus::State::failed(killed));
    EXPECT_TRUE(logMessages().contains(QStringLiteral("'Local' sync failed: ") + killed)) << logMessages().join('\n').toStdString();
    // The location keeps the killed run as its own cause, not as a failed connection (its words and
    // its action are the location page's).
    const LocationConnectionStatus status = viewModel->workspace().connectionStatus(*location);
    EXPECT_EQ(status.kind(), LocationConnectionStatus::Kind::backupFailed);
    EXPECT_EQ(status.failure(), BackupFailureKind::signal);
    const QList<ActivityLogEntry> &log = viewModel->activity().activityLog();
    EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(), [](const ActivityLogEntry &entry) {
        return entry.message(AppLanguage::zhHans) == QStringLiteral("「Local」同步失败：restic 在完成前被信号 9（killed）终止");
    }));
}

// A drive unplugged in the middle of its backup (a real mount, taken away as a pulled drive is):
// Halvet sees the unmount, stops that restic at once and says so in both languages; the location
// reads as a drive that is not connected, not as a failed connection.
TEST_F(ViewModelEndToEndTest, ADrivePulledDuringItsBackupStopsItsResticAndSaysSo)
{
    const QString drive = QStringLiteral("/media/halvet-test-%1/Stick").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    ASSERT_TRUE(QDir().mkpath(drive));
    const auto removeFolders = qScopeGuard([&] {
        ::umount2(QFile::encodeName(drive).constData(), MNT_DETACH);
        QDir(QFileInfo(drive).path()).removeRecursively();
    });
    if (::mount("tmpfs", QFile::encodeName(drive).constData(), "tmpfs", 0, "size=256m") != 0)
        HALVET_SKIP_WITHOUT_TOOL("mounting a drive needs the right to mount (root)");
    // The view model reads the system's mount table.
    viewModel.reset();
    const std::shared_ptr<CoordinatorService> borrowed(std::shared_ptr<void>(), &harness->coordinator());
    viewModel = environment.makeViewModel(borrowed, [](BackupWorkbenchViewModel::Dependencies &dependencies) {
        dependencies.mountInfoPath = QStringLiteral("/proc/self/mountinfo");
    });
    viewModel->settings().setAppLanguage(AppLanguage::en);
    const std::optional<RepositoryProfile> location = createLocation(QStringLiteral("Stick"), drive + QStringLiteral("/repo"));
    ASSERT_TRUE(location) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    ASSERT_NO_FATAL_FAILURE(startLongBackup(location->id));

    ASSERT_EQ(::umount2(QFile::encodeName(drive).constData(), MNT_DETACH), 0);
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, std::chrono::seconds(60)));
    EXPECT_EQ(resticChildren(), 0);
    const QString said = QStringLiteral("The drive 'Stick' was disconnected during the backup; nothing was saved to it");
    ASSERT_EQ(viewModel->backups().destinationStatuses().size(), 1);
    EXPECT_EQ(viewModel->backups().destinationStatuses().first().state, DestinationProgressStatus::State::failed(said));
    const QList<ActivityLogEntry> &log = viewModel->activity().activityLog();
    EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(), [&](const ActivityLogEntry &entry) {
        return entry.message(AppLanguage::en) == said
            && entry.message(AppLanguage::zhHans) == QStringLiteral("磁盘「Stick」在备份过程中被断开，未向其保存任何内容");
    })) << logMessages().join('\n').toStdString();
    EXPECT_FALSE(harness->workspace().repositories.first().lastSnapshotID);
    await(viewModel->workspace().refreshVolumeAvailability());
    EXPECT_EQ(viewModel->workspace().connectionStatus(*location), LocationConnectionStatus::unmounted());
}

TEST_F(ViewModelEndToEndTest, ACancelledRunShowsWhatItsFinishedDestinationsRecorded)
{
    const std::optional<RepositoryProfile> first =
        createLocation(QStringLiteral("First"), harness->makeFolder(QStringLiteral("first")));
    const QString secondRepository = harness->makeFolder(QStringLiteral("second"));
    const std::optional<RepositoryProfile> second = createLocation(QStringLiteral("Second"), secondRepository);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(ResticTestRepository(secondRepository, kPassword, harness->cacheDirectory()).makeOpeningWait());
    savePlan(QList<QUuid>{first->id, second->id}, {source});
    const qint64 cacheBefore = viewModel->systemStatus().cacheSizeBytes();

    // The first destination is done, restic waits at the second when the user cancels.
    ASSERT_TRUE(viewModel->backups().startBackup(std::nullopt, true));
    ASSERT_TRUE(waitUntil(
        [&] {
            return viewModel->backups().destinationStatuses().first().state == DestinationProgressStatus::State::done()
                && viewModel->backups().activeBackupRepositoryID() == second->id && resticChildren() > 0;
        },
        std::chrono::seconds(120)));
    viewModel->backups().cancelActiveBackup();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, std::chrono::seconds(60)));

    EXPECT_EQ(logMessages().first(), QStringLiteral("Backup cancelled safely; existing snapshots intact."));
    EXPECT_EQ(viewModel->workspace().workspaceState(), harness->workspace());
    EXPECT_TRUE(viewModel->workspace().workspaceState().repositories.first().lastBackupAt);
    EXPECT_TRUE(viewModel->workspace().workspaceState().plans.first().lastRunAt); // the first one's backup ran
    EXPECT_GT(viewModel->systemStatus().cacheSizeBytes(), cacheBefore);
    EXPECT_EQ(viewModel->systemStatus().cacheSizeBytes(), harness->coordinator().currentCacheSizeBytes());
}

TEST_F(ViewModelEndToEndTest, ACancelAfterTheRunHasEndedLeavesItFinished)
{
    const std::optional<RepositoryProfile> location =
        createLocation(QStringLiteral("Local"), harness->makeFolder(QStringLiteral("repository")));
    ASSERT_TRUE(location);
    savePlan(location->id, {source});

    ASSERT_TRUE(viewModel->backups().startBackup(std::nullopt, true));
    // The stream has ended and its ending waits to be handled when the user cancels.
    ASSERT_TRUE(eventually([&] { return viewModel->runningWorkCount() == 0; }, std::chrono::seconds(120)));
    viewModel->backups().cancelActiveBackup();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, std::chrono::seconds(60)));

    const QStringList log = logMessages();
    EXPECT_FALSE(log.contains(QStringLiteral("Backup cancelled safely; existing snapshots intact.")));
    EXPECT_EQ(log.filter(QStringLiteral("Snapshot ")).size(), 1);
    EXPECT_EQ(viewModel->backups().backupPercentDone(), 1.0);
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    EXPECT_TRUE(viewModel->workspace().workspaceState().plans.first().lastRunAt);
}

TEST_F(ViewModelEndToEndTest, ASwitchNeverUndoesAChangeStoredWhileItWasTurned)
{
    const RepositoryProfile drive = harness->addLocation(
        QStringLiteral("Drive"), RepositoryBackend::local(harness->makeFolder(QStringLiteral("drive"))), secrets());
    const BackupPlan plan = harness->addPlan(QStringLiteral("Documents"), {drive.id}, {source});
    await(viewModel->workspace().reloadWorkspace());
    CoordinatorService &coordinator = harness->coordinator();
    const auto storedLocation = [&] { return harness->workspace().repositories.first(); };
    const auto storedPlan = [&] { return harness->workspace().plans.first(); };
    // An edit of the location that sets one switch and keeps the other as stored.
    const auto renameAndSet = [&](const QString &name, std::optional<bool> autoBackupOnMount,
                                  std::optional<bool> autoCheckEnabled) {
        const RepositoryProfile stored = storedLocation();
        coordinator.updateRepository(drive.id, name, drive.backend, std::nullopt,
                                     autoBackupOnMount.value_or(stored.autoBackupOnMount),
                                     autoCheckEnabled.value_or(stored.autoCheckEnabled));
    };

    // Each switch is turned while another change (a rename, the other switch, a plan edit) is
    // stored.
    struct Case
    {
        const char *name;
        std::function<void()> turn;
        std::function<void()> meanwhile;
        std::function<void()> expectBothKept;
    };
    const Case cases[] = {
        {"mount switch on while the check switch goes on",
         [&] {
             viewModel->locations().toggleAutoBackupOnMount(
                 viewModel->workspace().workspaceState().repositories.first(), true);
         },
         [&] { renameAndSet(QStringLiteral("Drive 2"), std::nullopt, true); },
         [&] {
             EXPECT_EQ(storedLocation().name, QStringLiteral("Drive 2"));
             EXPECT_TRUE(storedLocation().autoBackupOnMount);
             EXPECT_TRUE(storedLocation().autoCheckEnabled);
         }},
        {"check switch off while the mount switch goes off",
         [&] { viewModel->locations().toggleAutoCheck(viewModel->workspace().workspaceState().repositories.first()); },
         [&] { renameAndSet(QStringLiteral("Drive 3"), false, std::nullopt); },
         [&] {
             EXPECT_EQ(storedLocation().name, QStringLiteral("Drive 3"));
             EXPECT_FALSE(storedLocation().autoBackupOnMount);
             EXPECT_FALSE(storedLocation().autoCheckEnabled);
         }},
        {"plan switch off while the plan is renamed",
         [&] { viewModel->plans().togglePlanEnabled(viewModel->workspace().workspaceState().plans.first()); },
         [&] {
             BackupPlan renamed = storedPlan();
             renamed.name = QStringLiteral("Documents renamed");
             coordinator.saveBackupPlan(renamed);
         },
         [&] {
             EXPECT_EQ(storedPlan().name, QStringLiteral("Documents renamed"));
             EXPECT_FALSE(storedPlan().isEnabled);
         }},
    };
    ASSERT_TRUE(plan.isEnabled);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy taken(&viewModel->workspace(), &WorkspaceModel::workspaceStateChanged);
        c.turn();
        // The switch's first call to the coordinator has returned; nothing of it is handled yet.
        ASSERT_TRUE(eventually([&] { return viewModel->runningWorkCount() == 0; }));
        c.meanwhile();
        // Done once the view model has taken the workspace the switch saved.
        ASSERT_TRUE(waitUntil([&] { return !taken.isEmpty() && viewModel->runningWorkCount() == 0; }));
        c.expectBothKept();
        await(viewModel->workspace().reloadWorkspace());
    }
}

} // namespace
} // namespace halvet::test
