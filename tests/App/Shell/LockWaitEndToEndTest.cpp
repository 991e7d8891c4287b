// Another program's lock on a repository, held by a real restic, over the real coordinator and view
// model: while a backup or its retention waits for the lock, the tray's popover says so where it
// tells an outage, as the sidebar and the location page do; and what the screens say of the lock
// comes from the engine's data (its holder, whether a failure was the lock's), in Chinese too.
#include "Views/Locations/LocationDetailViewState.h"
#include "Views/Shell/MenuBarViewState.h"
#include "Views/Shell/SidebarState.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModels/ResticWorkbenchTest.h"

#include "Support/EngineTimeBound.h"
#include "Support/HeldResticLock.h"
#include "Support/ResticTestRepository.h"

#include "Engine/PlanSnapshotTag.h"
#include "ViewModels/TrayStatusModel.h"

#include <QSysInfo>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

const QString kPassword = QStringLiteral("lock wait end to end key");

QString field(const QVariant &row, const char *key)
{
    return row.toMap().value(QString::fromUtf8(key)).toString();
}

class LockWaitEndToEndTest : public ResticWorkbenchTest
{
protected:
    // A location on a new local repository, a plan backing a small folder up to it by the preset,
    // and the sidebar, the location page and the tray's popover over the view model.
    void SetUp() override
    {
        ResticWorkbenchTest::SetUp();
        if (stopped())
            return;
        source = harness->makeFolder(QStringLiteral("source"));
        ResticTestRepository::writeFile(source + QStringLiteral("/letter.txt"), "letter");
        const std::optional<RepositoryProfile> created = await(
            viewModel->locations().createStorageLocation(QStringLiteral("Home NAS"),
                                                         RepositoryBackend::local(harness->makeFolder(QStringLiteral("nas"))),
                                                         RepositorySecrets{kPassword, {}, {}, {}, {}}, false, false),
            kResticLimit);
        ASSERT_TRUE(created) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
        location = *created;
        cli = std::make_unique<ResticTestRepository>(*location.backend.localPath(), kPassword, harness->cacheDirectory());
        plan = harness->addPlan(QStringLiteral("Documents"), {location.id}, {source});
        plan.guards.preventSleepDuringBackup = false;
        harness->storePlan(plan);
        await(viewModel->workspace().reloadWorkspace());
        sidebar.attach(partsOf<SidebarState>(*viewModel));
        page.attach(partsOf<LocationDetailViewState>(*viewModel), location.id);
        tray.attach(partsOf<MenuBarViewState>(*viewModel), [] {}, [] {});
    }

    void TearDown() override
    {
        if (viewModel && viewModel->backups().isBackingUp()) {
            viewModel->backups().cancelActiveBackup();
            waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit);
        }
        ResticWorkbenchTest::TearDown();
    }

    void usePreset(RetentionPreset preset)
    {
        plan.retentionPreset = preset;
        harness->storePlan(plan);
        await(viewModel->workspace().reloadWorkspace());
    }

    // The location's status on the tray popover's row of the plan's destination.
    QString trayStatus() const
    {
        for (const QVariant &row : tray.planRows()) {
            for (const QVariant &destination : row.toMap().value(QStringLiteral("destinations")).toList()) {
                if (field(destination, "name") == location.name)
                    return field(destination, "statusText");
            }
        }
        return {};
    }
    QString sidebarStatus() const { return field(sidebar.locationRows().value(0), "subtitle"); }

    QString source;
    RepositoryProfile location;
    BackupPlan plan;
    std::unique_ptr<ResticTestRepository> cli;
    SidebarState sidebar;
    LocationDetailViewState page;
    MenuBarViewState tray;
};

// A program of this computer holds the lock: an exclusive one keeps the backup waiting, a shared
// one only the retention after it. While it waits the tray says "Waiting for Lock" on the
// location's row, as the sidebar and the location page do, in either language; once the holder
// ends, the run goes on and nothing says it waits any more.
TEST_F(LockWaitEndToEndTest, TheTraySaysALocationWaitsForALockUntilTheWaitEnds)
{
    struct Case
    {
        const char *what;
        RetentionPreset preset;
        HeldResticLock::Kind lock;
    };
    const Case cases[] = {
        {"the backup waits", RetentionPreset::keepAll, HeldResticLock::Kind::exclusive},
        {"the retention after the backup waits", RetentionPreset::compact3d2w1m, HeldResticLock::Kind::shared},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        usePreset(c.preset);
        if (c.preset != RetentionPreset::keepAll)
            cli->backupWithHistory(source, QSysInfo::machineHostName(), 6, {PlanSnapshotTag::of(plan.id)});
        const std::unique_ptr<HeldResticLock> holder = c.lock == HeldResticLock::Kind::exclusive ? cli->holdExclusiveLock()
                                                                                                  : cli->holdSharedLock();
        ASSERT_TRUE(holder->held());
        ASSERT_EQ(trayStatus(), QStringLiteral("Ready"));

        ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
        ASSERT_TRUE(waitUntil([&] { return trayStatus() == QStringLiteral("Waiting for Lock"); }, kResticLimit))
            << trayStatus().toStdString();
        EXPECT_EQ(sidebarStatus(), QStringLiteral("Waiting for Lock"));
        EXPECT_EQ(page.statusText(), QStringLiteral("Waiting for Lock"));
        EXPECT_TRUE(viewModel->backups().isBackingUp());
        viewModel->settings().setAppLanguage(AppLanguage::zhHans);
        EXPECT_TRUE(waitUntil([&] { return trayStatus() == QStringLiteral("等待仓库锁"); })) << trayStatus().toStdString();
        EXPECT_EQ(sidebarStatus(), QStringLiteral("等待仓库锁"));
        EXPECT_EQ(page.statusText(), QStringLiteral("等待仓库锁"));
        viewModel->settings().setAppLanguage(AppLanguage::en);

        holder->release();
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
        EXPECT_FALSE(viewModel->activity().activeErrorMessage())
            << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
        EXPECT_TRUE(waitUntil([&] { return trayStatus() == QStringLiteral("Ready"); })) << trayStatus().toStdString();
        EXPECT_EQ(page.connectionStatus(), LocationConnectionStatus::connected());
        EXPECT_EQ(cli->lockCount(), 0);
    }
}

// A lock of another computer, on a Chinese screen: the wait names that computer's program (its
// host and process id) from the holder the engine read; when restic's wait runs out, the failure is
// marked as the lock's, so the location reads "Repository Locked" with restic's own words (the
// holder and the lock's age) and Unlock, not as a connection error.
TEST_F(LockWaitEndToEndTest, AChineseScreenTellsAnotherComputersLockFromTheEnginesData)
{
    if (!ResticTestRepository::canRunUnderAnotherHostName())
        GTEST_SKIP() << "restic cannot run under another host name here";
    const std::optional<qint64> killed = cli->leaveStaleExclusiveLock(QStringLiteral("halvet-other-box"));
    ASSERT_TRUE(killed);
    const QString pid = QString::number(*killed);
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);

    ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
    ASSERT_TRUE(waitUntil([&] { return trayStatus() == QStringLiteral("等待仓库锁"); }, kResticLimit))
        << trayStatus().toStdString();
    EXPECT_EQ(sidebarStatus(), QStringLiteral("等待仓库锁"));
    EXPECT_EQ(page.bannerTitle(), QStringLiteral("正在等待仓库锁"));
    // restic reads the user's name from the user database, which the namespace maps to root.
    EXPECT_EQ(page.bannerDetail(),
              QStringLiteral("仓库正被另一个程序锁定（主机 halvet-other-box 上的进程 %1，用户 root），正在等待其结束…").arg(pid));

    // restic gives up after the plan's minute of waiting.
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, std::chrono::seconds(150)));
    EXPECT_TRUE(waitUntil([&] { return trayStatus() == QStringLiteral("仓库已锁定"); })) << trayStatus().toStdString();
    EXPECT_EQ(sidebarStatus(), QStringLiteral("仓库已锁定"));
    EXPECT_EQ(page.statusText(), QStringLiteral("仓库已锁定"));
    EXPECT_EQ(page.bannerTitle(), QStringLiteral("检测到仓库锁冲突"));
    const QString said = page.bannerDetail();
    EXPECT_TRUE(said.contains(QStringLiteral("locked exclusively by PID %1 on halvet-other-box by root").arg(pid)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral(" ago)"))) << said.toStdString(); // the lock's age
    EXPECT_EQ(page.bannerButtonText(), QStringLiteral("清理陈旧锁"));
    EXPECT_TRUE(viewModel->activity().isRepositoryLockedError());
    EXPECT_EQ(viewModel->activity().lockedRepositoryID(), location.id);
    EXPECT_EQ(viewModel->trayStatus().headline(), QStringLiteral("上次备份或校验存在异常"));
    EXPECT_EQ(cli->lockCount(), 1);
}

} // namespace
} // namespace halvet::test
