// How a backup ended outlives Halvet: a destination whose last backup failed, or was cut off by
// Halvet's own stop, is still failed after a restart of the real coordinator and view model over
// the same workspace file, and the tray does not call the backups up to date.
#include "App/WorkbenchScreenParts.h"
#include "Views/Plans/PlanDetailBannersState.h"
#include "Views/Plans/PlanDetailHeaderState.h"
#include "Views/Plans/PlanDetailViewState.h"
#include "Views/Shell/ContentViewState.h"

#include "Support/ViewModelFixture.h"

#include "Support/CoordinatorHarness.h"
#include "Support/EngineTimeBound.h"
#include "Support/HeldResticLock.h"
#include "Support/MissingTestTool.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/ResticTestRepository.h"
#include "Support/SmallDrive.h"
#include "Support/TestPaths.h"

#include "Engine/ResticEngine.h"
#include "Persistence/JSONFileProfileStore.h"
#include "ViewModels/TrayStatusModel.h"
#include "Views/Components/BackupFailureTexts.h"
#include "Views/Components/LocationStatusPresentation.h"
#include "Views/Locations/LocationDetailCardsState.h"
#include "Views/Locations/LocationDetailViewState.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

const QString kKeptOutcomePassword = QStringLiteral("kept outcome key");

class KeptOutcomeEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(TestPaths::resticExecutable()).isExecutable())
            HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
        ASSERT_TRUE(runtime.isValid());
        first = std::make_unique<CoordinatorHarness>(std::make_shared<ResticEngine>(TestPaths::resticExecutable()),
                                                     CoordinatorHarness::Workspace::jsonFile, nullptr, credentials);
        start(*first);
    }

    void TearDown() override
    {
        content.reset();
        viewModel.reset();
    }

    // A view model (and its screens) over the harness's coordinator, started as the application
    // starts it.
    void start(CoordinatorHarness &harness)
    {
        content.reset();
        viewModel.reset();
        const std::shared_ptr<CoordinatorService> borrowed(std::shared_ptr<void>(), &harness.coordinator());
        viewModel = environment.makeViewModel(borrowed);
        viewModel->settings().setAppLanguage(AppLanguage::en);
        await(viewModel->bootstrap(), kResticLimit);
        content = std::make_unique<ContentViewState>(WorkbenchScreenParts::of(*viewModel));
    }

    // Halvet starts again: a new coordinator over the same workspace file and keyring, and a new
    // view model over it.
    void restart()
    {
        content.reset();
        viewModel.reset();
        again = std::make_unique<CoordinatorHarness>(
            std::make_shared<ResticEngine>(TestPaths::resticExecutable()), CoordinatorHarness::Workspace::jsonFile,
            std::make_shared<JSONFileProfileStore>(first->workspaceFile()), credentials);
        start(*again);
    }

    // A location on a new repository and a plan backing a small folder up to it, its page shown.
    std::pair<RepositoryProfile, BackupPlan> planWithPage()
    {
        const QString source = first->makeFolder(QStringLiteral("source"));
        ResticTestRepository::writeFile(source + QStringLiteral("/letter.txt"), "letter");
        const std::optional<RepositoryProfile> nas = await(
            viewModel->locations().createStorageLocation(QStringLiteral("Home NAS"),
                                                         RepositoryBackend::local(first->makeFolder(QStringLiteral("nas"))),
                                                         RepositorySecrets{kKeptOutcomePassword, {}, {}, {}, {}}, false,
                                                         false),
            kResticLimit);
        EXPECT_TRUE(nas) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
        BackupPlan plan = first->addPlan(QStringLiteral("Documents"), {nas ? nas->id : QUuid()}, {source});
        plan.schedule = PlanSchedule::manual;
        first->storePlan(plan);
        await(viewModel->workspace().reloadWorkspace());
        showPlan(plan.id);
        return {nas.value_or(RepositoryProfile()), plan};
    }

    void showPlan(const QUuid &planID)
    {
        viewModel->navigation().selectSidebar(SidebarSelection::plan(planID));
        ASSERT_TRUE(waitUntil([&] {
            return content->planPage() && content->planPage()->hasPlan() && content->planPage()->plan().id == planID;
        }));
    }

    void backUp()
    {
        content->planPage()->header()->triggerBackupButton();
        ASSERT_TRUE(waitUntil([&] { return viewModel->backups().isBackingUp(); }));
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
    }

    LocationConnectionStatus statusOf(const QUuid &locationID, const std::optional<QUuid> &planID = std::nullopt) const
    {
        return viewModel->workspace().connectionStatus(*viewModel->workspace().locationWithID(locationID), planID);
    }

    // The words the sidebar and the tray's rows give the location.
    QString listedStatus(const QUuid &locationID, AppLanguage language) const
    {
        return LocationStatusPresentation::of(statusOf(locationID), language).text;
    }

    // A plan of its own backing the folders up to the locations, its page shown.
    BackupPlan secondPlan(const QString &name, const QList<QUuid> &destinations, const QStringList &sources)
    {
        BackupPlan plan = (again ? again : first)->addPlan(name, destinations, sources);
        plan.schedule = PlanSchedule::manual;
        (again ? again : first)->storePlan(plan);
        await(viewModel->workspace().reloadWorkspace());
        showPlan(plan.id);
        return plan;
    }

    // The activity log's lines, newest first, in the language.
    QStringList logMessages(AppLanguage language = AppLanguage::en) const
    {
        QStringList messages;
        for (const ActivityLogEntry &entry : viewModel->activity().activityLog())
            messages.append(entry.message(language));
        return messages;
    }

    PrivateRuntimeFolder runtime;
    ViewModelEnvironment environment;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<CoordinatorHarness> first;
    std::unique_ptr<CoordinatorHarness> again;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
    std::unique_ptr<ContentViewState> content;
};

// A backup that failed at its destination leaves the destination failed and the tray asking for
// attention, after a restart as before it; a backup that succeeds there ends that.
TEST_F(KeptOutcomeEndToEndTest, AFailedBackupIsStillFailedAfterARestart)
{
    const auto [nas, plan] = planWithPage();
    const QString repository = *nas.backend.localPath();
    // The repository's configuration goes: restic cannot open it.
    ASSERT_TRUE(QFile::rename(repository + QStringLiteral("/config"), repository + QStringLiteral("/config.away")));
    backUp();
    const LocationConnectionStatus failed = statusOf(nas.id);
    ASSERT_EQ(failed.kind(), LocationConnectionStatus::Kind::connectionError);
    EXPECT_EQ(viewModel->trayStatus().headline(), QStringLiteral("Backup or Check Needs Attention"));

    restart();
    EXPECT_EQ(statusOf(nas.id), failed);
    EXPECT_TRUE(viewModel->trayStatus().hasRecentOrActiveFailure());
    EXPECT_EQ(viewModel->trayStatus().headline(), QStringLiteral("Backup or Check Needs Attention"));
    EXPECT_EQ(viewModel->trayStatus().failureLine(), QStringLiteral("Home NAS · Open dashboard for details"));

    ASSERT_TRUE(QFile::rename(repository + QStringLiteral("/config.away"), repository + QStringLiteral("/config")));
    showPlan(plan.id);
    backUp();
    EXPECT_EQ(statusOf(nas.id), LocationConnectionStatus::connected());
    EXPECT_EQ(viewModel->trayStatus().headline(), QStringLiteral("All Backups Up to Date"));
    restart();
    EXPECT_EQ(statusOf(nas.id), LocationConnectionStatus::connected());
    EXPECT_EQ(viewModel->trayStatus().headline(), QStringLiteral("All Backups Up to Date"));
}

// Halvet stopped (killed) while a backup ran: the workspace file is left as it was at that moment,
// here while restic waited for another program's lock. The next start says once, in the activity
// log and on the plan's page, in either language, that the backup was cut off, and the destination
// stays failed; a start after that says it no more.
TEST_F(KeptOutcomeEndToEndTest, ABackupCutOffByHalvetsStopIsToldOnceAtTheNextStart)
{
    const auto [nas, plan] = planWithPage();
    ResticTestRepository cli(*nas.backend.localPath(), kKeptOutcomePassword, first->cacheDirectory());
    std::unique_ptr<HeldResticLock> holder = cli.holdExclusiveLock();
    ASSERT_TRUE(holder->held());

    content->planPage()->header()->triggerBackupButton();
    ASSERT_TRUE(waitUntil([&] {
        const QList<DestinationProgressStatus> &rows = viewModel->backups().destinationStatuses();
        return !rows.isEmpty() && rows.first().notice.kind == DestinationProgressStatus::Notice::Kind::lockWaiting;
    }, kResticLimit));
    QFile workspaceFile(first->workspaceFile());
    ASSERT_TRUE(workspaceFile.open(QIODevice::ReadOnly));
    const QByteArray atTheKill = workspaceFile.readAll();
    workspaceFile.close();
    // This process cannot kill itself: the run is stopped, and the file made again what the kill
    // left.
    viewModel->backups().cancelActiveBackup();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
    holder.reset();
    content.reset();
    viewModel.reset();
    ASSERT_TRUE(workspaceFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(workspaceFile.write(atTheKill), atTheKill.size());
    workspaceFile.close();

    restart();
    const QString told = QStringLiteral("The last backup of 'Documents' was cut off: Halvet stopped before the backup to "
                                        "'Home NAS' ended. The newest files may be in no snapshot there: back up again.");
    EXPECT_EQ(logMessages().count(told), 1) << logMessages().join(QLatin1Char('\n')).toStdString();
    showPlan(plan.id);
    PlanDetailBannersState &banners = *content->planPage()->banners();
    ASSERT_TRUE(banners.showsInterrupted());
    EXPECT_EQ(banners.interruptedTitle(), QStringLiteral("Last Backup Was Cut Off"));
    EXPECT_EQ(banners.interruptedDetail(), QStringLiteral("Halvet stopped before the backup to 'Home NAS' ended. The "
                                                          "newest files may be in no snapshot there: back up again."));
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(banners.interruptedTitle(), QStringLiteral("上次备份被中断"));
    EXPECT_EQ(banners.interruptedDetail(),
              QStringLiteral("Halvet 在备份到「Home NAS」结束前已停止。最新的文件可能尚未存入那里的快照，请重新备份。"));
    EXPECT_TRUE(logMessages(AppLanguage::zhHans)
                    .contains(QStringLiteral("计划「Documents」的上次备份被中断：Halvet 在备份到「Home NAS」结束前已停止。"
                                             "最新的文件可能尚未存入那里的快照，请重新备份。")))
        << logMessages(AppLanguage::zhHans).join(QLatin1Char('\n')).toStdString();
    viewModel->settings().setAppLanguage(AppLanguage::en);
    EXPECT_EQ(statusOf(nas.id).kind(), LocationConnectionStatus::Kind::backupFailed);
    EXPECT_EQ(statusOf(nas.id).failure(), BackupFailureKind::cutOff);
    EXPECT_EQ(viewModel->trayStatus().headline(), QStringLiteral("Backup or Check Needs Attention"));
    banners.dismissInterrupted();
    EXPECT_FALSE(banners.showsInterrupted());

    // The next start has nothing more to tell: the line is the one the log kept, the page shows
    // no notice, and the destination stays failed until a backup there succeeds.
    restart();
    EXPECT_EQ(logMessages().count(told), 1) << logMessages().join(QLatin1Char('\n')).toStdString();
    showPlan(plan.id);
    EXPECT_FALSE(content->planPage()->banners()->showsInterrupted());
    EXPECT_EQ(statusOf(nas.id).failure(), BackupFailureKind::cutOff);
    backUp();
    EXPECT_EQ(statusOf(nas.id), LocationConnectionStatus::connected());
    EXPECT_EQ(viewModel->trayStatus().headline(), QStringLiteral("All Backups Up to Date"));
}

// A cancelled backup is no failure and leaves the destination's last outcome as it was.
TEST_F(KeptOutcomeEndToEndTest, ACancelledBackupKeepsTheOutcomeBefore)
{
    const auto [nas, plan] = planWithPage();
    backUp();
    ASSERT_EQ(first->workspace().repositories.first().lastOutcomeByPlan.value(plan.id).kind, DestinationOutcome::Kind::succeeded);
    ResticTestRepository cli(*nas.backend.localPath(), kKeptOutcomePassword, first->cacheDirectory());
    const std::unique_ptr<HeldResticLock> holder = cli.holdExclusiveLock();
    ASSERT_TRUE(holder->held());
    content->planPage()->header()->triggerBackupButton();
    ASSERT_TRUE(waitUntil([&] {
        return first->workspace().repositories.first().lastOutcomeByPlan.value(plan.id).kind == DestinationOutcome::Kind::running;
    }, kResticLimit));
    viewModel->backups().cancelActiveBackup();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
    EXPECT_EQ(first->workspace().repositories.first().lastOutcomeByPlan.value(plan.id).kind, DestinationOutcome::Kind::succeeded);
    restart();
    EXPECT_EQ(statusOf(nas.id), LocationConnectionStatus::connected());
    EXPECT_FALSE(viewModel->trayStatus().hasRecentOrActiveFailure());
}

// Two plans back up to one location. Only a plan's own next backup there changes its kept outcome:
// the other plan's success, a restart and a passing check leave it failed on every screen (the
// location's status, the tray, the failing plan's card), while the other plan's card is green and
// the check's own verdict shows beside it. Deleting the failing plan drops its failure.
TEST_F(KeptOutcomeEndToEndTest, APlansFailureIsItsOwnUntilItsNextBackupOrItGoes)
{
    const auto [nas, documents] = planWithPage();
    // Its only source is not there: restic makes no snapshot.
    const BackupPlan photos
        = secondPlan(QStringLiteral("Photos"), {nas.id}, {first->makeFolder(QStringLiteral("gone")) + QStringLiteral("/x")});
    backUp();
    ASSERT_EQ(statusOf(nas.id, photos.id).failure(), BackupFailureKind::sourcesMissing)
        << statusOf(nas.id, photos.id).message().toStdString();
    showPlan(documents.id);
    backUp();
    ASSERT_EQ(statusOf(nas.id, documents.id), LocationConnectionStatus::connected());

    restart();
    const auto stillFailing = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(statusOf(nas.id).kind(), LocationConnectionStatus::Kind::backupFailed);
        EXPECT_EQ(statusOf(nas.id).failure(), BackupFailureKind::sourcesMissing);
        EXPECT_EQ(statusOf(nas.id).planID(), photos.id);
        EXPECT_EQ(statusOf(nas.id, photos.id), statusOf(nas.id));
        EXPECT_EQ(statusOf(nas.id, documents.id), LocationConnectionStatus::connected());
        EXPECT_EQ(listedStatus(nas.id, AppLanguage::en), QStringLiteral("Sources Missing"));
        EXPECT_EQ(listedStatus(nas.id, AppLanguage::zhHans), QStringLiteral("源路径缺失"));
        EXPECT_EQ(viewModel->trayStatus().headline(), QStringLiteral("Backup or Check Needs Attention"));
        EXPECT_EQ(viewModel->trayStatus().failureLine(), QStringLiteral("Home NAS · Open dashboard for details"));
    };
    stillFailing("after a restart");

    await(viewModel->maintenance().runIntegrityCheck(nas.id, std::nullopt), kResticLimit);
    ASSERT_TRUE(viewModel->workspace().locationWithID(nas.id)->lastCheckAt);
    EXPECT_TRUE(viewModel->workspace().locationWithID(nas.id)->lastCheckHealthy);
    stillFailing("after a passing check");

    await(viewModel->plans().deletePlan(photos.id), kResticLimit);
    EXPECT_EQ(statusOf(nas.id), LocationConnectionStatus::connected());
    EXPECT_EQ(viewModel->trayStatus().headline(), QStringLiteral("All Backups Up to Date"));
    restart();
    EXPECT_EQ(statusOf(nas.id), LocationConnectionStatus::connected());
    EXPECT_FALSE(viewModel->trayStatus().hasRecentOrActiveFailure());
}

// A location moved to another address (Edit Connection) is another repository: the failure kept
// for the old address does not follow it, after a restart neither.
TEST_F(KeptOutcomeEndToEndTest, AMovedLocationStartsWithoutTheOldAddresssFailure)
{
    const auto [nas, plan] = planWithPage();
    const QString repository = *nas.backend.localPath();
    ASSERT_TRUE(QFile::rename(repository + QStringLiteral("/config"), repository + QStringLiteral("/config.away")));
    backUp();
    ASSERT_TRUE(viewModel->workspace().isFailing(*viewModel->workspace().locationWithID(nas.id)));
    ASSERT_TRUE(QFile::rename(repository + QStringLiteral("/config.away"), repository + QStringLiteral("/config")));
    // The same repository, copied to another folder.
    const QString moved = first->makeFolder(QStringLiteral("moved"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), repository + QStringLiteral("/."), moved}), 0);
    await(viewModel->locations().updateRepository(nas.id, nas.name, RepositoryBackend::local(moved), std::nullopt, false,
                                                  false),
          kResticLimit);
    ASSERT_EQ(viewModel->workspace().locationWithID(nas.id)->backend, RepositoryBackend::local(moved));
    EXPECT_EQ(statusOf(nas.id), LocationConnectionStatus::connected());
    restart();
    EXPECT_EQ(statusOf(nas.id), LocationConnectionStatus::connected());
    EXPECT_FALSE(viewModel->trayStatus().hasRecentOrActiveFailure());
}

// A destination on a drive that fills up ends at once with a disk-full failure, told by the
// drive's name in both languages, kept across a restart; the plan's other destination goes on and
// gets its snapshot.
TEST_F(KeptOutcomeEndToEndTest, AFullDriveEndsItsDestinationAtOnceAndTheOthersGoOn)
{
    SmallDrive drive(8 << 20);
    if (!drive.isValid())
        HALVET_SKIP_WITHOUT_TOOL("a small drive needs the right to mount (root)");
    const auto [nas, plan] = planWithPage();
    const std::optional<RepositoryProfile> stick = await(
        viewModel->locations().createStorageLocation(QStringLiteral("Stick"),
                                                     RepositoryBackend::local(drive.path() + QStringLiteral("/repo")),
                                                     RepositorySecrets{kKeptOutcomePassword, {}, {}, {}, {}}, false, false),
        kResticLimit);
    ASSERT_TRUE(stick);
    // Random bytes do not shrink: 12 MB cannot go onto 8 MB.
    QFile big(plan.sourcePaths.first() + QStringLiteral("/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    for (int block = 0; block < 12; ++block) {
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = static_cast<char>(std::rand());
        big.write(bytes);
    }
    big.close();
    BackupPlan both = *viewModel->workspace().planWithID(plan.id);
    both.destinationIDs = {stick->id, nas.id};
    first->storePlan(both);
    await(viewModel->workspace().reloadWorkspace());
    showPlan(plan.id);
    backUp();

    const QString full = QStringLiteral("The drive 'Stick' is full: nothing more could be saved to it");
    const auto toldFull = [&](const char *when) {
        SCOPED_TRACE(when);
        const LocationConnectionStatus status = statusOf(stick->id);
        EXPECT_EQ(status.kind(), LocationConnectionStatus::Kind::backupFailed);
        EXPECT_EQ(status.failure(), BackupFailureKind::diskFull);
        EXPECT_EQ(status.message(), full);
        EXPECT_EQ(listedStatus(stick->id, AppLanguage::en), QStringLiteral("Disk Full"));
        EXPECT_EQ(listedStatus(stick->id, AppLanguage::zhHans), QStringLiteral("磁盘已满"));
        EXPECT_EQ(BackupFailureTexts::detail(status.failure(), status.message(), QStringLiteral("Stick"), {},
                                             AppLanguage::zhHans),
                  QStringLiteral("磁盘「Stick」已满：无法再向其保存任何内容"));
        // Neither the connection nor a lock: no action of those.
        EXPECT_EQ(BackupFailureTexts::action(status.failure()), BackupFailureTexts::Action::none);
        EXPECT_EQ(statusOf(nas.id), LocationConnectionStatus::connected());
    };
    toldFull("when the run ended");
    ResticTestRepository atTheNAS(*nas.backend.localPath(), kKeptOutcomePassword, first->cacheDirectory());
    EXPECT_EQ(atTheNAS.snapshots().size(), 1);
    EXPECT_TRUE(logMessages().contains(QStringLiteral("'Stick' sync failed: ") + full))
        << logMessages().join(QLatin1Char('\n')).toStdString();
    restart();
    toldFull("after a restart");
}

// A check that finds a pack deleted or cut short tells it at once as damage: the integrity card's
// verdict turns "✕ Check Failed", the location's banner gives restic's error lines only (no cache
// folder, no steps, no progress) and offers a new check, not Edit Connection; the tray asks for
// attention.
TEST_F(KeptOutcomeEndToEndTest, ACheckThatFindsDamageTellsItAsDamageAtOnce)
{
    const auto [nas, plan] = planWithPage();
    QFile big(plan.sourcePaths.first() + QStringLiteral("/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    QByteArray bytes(1 << 20, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(std::rand());
    big.write(bytes);
    big.close();
    backUp();
    ASSERT_EQ(statusOf(nas.id), LocationConnectionStatus::connected());
    const QString data = *nas.backend.localPath() + QStringLiteral("/data");
    QStringList packs;
    for (QDirIterator files(data, QDir::Files, QDirIterator::Subdirectories); files.hasNext();)
        packs.append(files.next());
    ASSERT_FALSE(packs.isEmpty());
    std::sort(packs.begin(), packs.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).size() > QFileInfo(b).size();
    });
    const QString pack = packs.first();
    const QByteArray kept = ResticTestRepository::readFile(pack);

    for (const char *damage : {"a pack cut short", "a pack deleted"}) {
        SCOPED_TRACE(damage);
        if (QByteArray(damage) == "a pack deleted") {
            ASSERT_TRUE(QFile::remove(pack));
        } else {
            ASSERT_TRUE(QFile::resize(pack, kept.size() / 2));
        }
        viewModel->navigation().selectSidebar(SidebarSelection::location(nas.id));
        ASSERT_TRUE(waitUntil([&] { return content->locationPage() && content->locationPage()->hasLocation(); }));
        LocationDetailViewState &page = *content->locationPage();
        await(viewModel->maintenance().runIntegrityCheck(nas.id, QStringLiteral("100%")), kResticLimit);

        EXPECT_FALSE(viewModel->workspace().locationWithID(nas.id)->lastCheckHealthy);
        EXPECT_TRUE(page.cards()->checkStatusSummary().startsWith(QStringLiteral("✕ Check Failed")))
            << page.cards()->checkStatusSummary().toStdString();
        const LocationConnectionStatus status = statusOf(nas.id);
        EXPECT_EQ(status.kind(), LocationConnectionStatus::Kind::backupFailed);
        EXPECT_EQ(status.failure(), BackupFailureKind::damage);
        EXPECT_EQ(page.statusText(), QStringLiteral("Repository Damaged"));
        EXPECT_EQ(page.bannerTitle(), QStringLiteral("Repository Damaged"));
        EXPECT_EQ(page.bannerButtonText(), QStringLiteral("Check Again"));
        const QString detail = page.bannerDetail();
        EXPECT_TRUE(detail.contains(QStringLiteral("restic repair index"))) << detail.toStdString();
        for (const char *noise : {"temporary cache", "load indexes", "check all packs", "[0:"})
            EXPECT_FALSE(detail.contains(QLatin1String(noise))) << noise << "\n" << detail.toStdString();
        EXPECT_FALSE(detail.contains(QStringLiteral("Edit Connection")));
        EXPECT_EQ(viewModel->trayStatus().headline(), QStringLiteral("Backup or Check Needs Attention"));
    }
}

} // namespace
} // namespace halvet::test
