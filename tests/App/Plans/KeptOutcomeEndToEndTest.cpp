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
#include "Support/TestPaths.h"

#include "Engine/ResticEngine.h"
#include "Persistence/JSONFileProfileStore.h"
#include "ViewModels/TrayStatusModel.h"

#include <QFile>
#include <QFileInfo>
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
        ASSERT_TRUE(waitUntil([&] { return content->planPage() && content->planPage()->hasPlan(); }));
    }

    void backUp()
    {
        content->planPage()->header()->triggerBackupButton();
        ASSERT_TRUE(waitUntil([&] { return viewModel->backups().isBackingUp(); }));
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
    }

    LocationConnectionStatus statusOf(const QUuid &locationID) const
    {
        return viewModel->workspace().connectionStatus(*viewModel->workspace().locationWithID(locationID));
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

} // namespace
} // namespace halvet::test
