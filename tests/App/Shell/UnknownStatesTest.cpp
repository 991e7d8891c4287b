// What the screens say of a location before its readings came and while the keyring does not
// answer for its secrets: the sidebar, the plan's destination card and the tray's popover say the
// same quiet, neutral thing, nothing green and no missing secrets; the due plan's page tells it
// waits for the keyring, and Back Up Now tells that it waits from its first moment. restic's details
// do not wait for the keyring.
#include "Views/Plans/PlanDetailBannersState.h"
#include "Views/Plans/PlanDetailFlowState.h"
#include "Views/Plans/PlanDetailProgressCardState.h"
#include "Views/Plans/PlanDetailViewState.h"
#include "Views/Shell/MenuBarViewState.h"
#include "Views/Shell/SidebarState.h"
#include "Views/Style/StatusTint.h"
#include "Views/Style/Theme.h"

#include "Support/CallHold.h"
#include "Support/ScriptedCoordinator.h"
#include "Support/ViewModelFixture.h"
#include "Support/Views/PartsOf.h"

#include <gtest/gtest.h>
#include <atomic>

namespace halvet::test {
namespace {

QString entry(const QVariant &row, const char *key)
{
    return row.toMap().value(QString::fromUtf8(key)).toString();
}

class UnknownStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drive = localLocation(QStringLiteral("Drive"));
        BackupPlan hourly = backupPlan(QStringLiteral("Documents"), {drive.id});
        hourly.schedule = PlanSchedule::hourly;
        plan = hourly;
        coordinator->setWorkspace(workspaceOf({drive}, {plan}));
        coordinator->onLoadRepositoryCredentialCompleteness = [this] {
            reads.pass();
            return keyringAnswers ? QHash<QUuid, bool>{{drive.id, true}} : QHash<QUuid, bool>{};
        };
        viewModel = environment.makeViewModel(coordinator, [](BackupWorkbenchViewModel::Dependencies &dependencies) {
            dependencies.keyringRetry = std::chrono::milliseconds(20);
        });
        viewModel->settings().setAppLanguage(AppLanguage::en);
        sidebar.attach(partsOf<SidebarState>(*viewModel));
        page.attach(partsOf<PlanDetailViewState>(*viewModel), plan.id);
        tray.attach(partsOf<MenuBarViewState>(*viewModel), [] {}, [] {});
    }

    void TearDown() override
    {
        reads.letGo();
        if (viewModel && viewModel->backups().isBackingUp()) {
            viewModel->backups().cancelActiveBackup();
            waitUntil([&] { return !viewModel->backups().isBackingUp(); });
        }
    }

    // The location's status text and dot in each place that shows it.
    struct Shown
    {
        QString sidebarText;
        QColor sidebarDot;
        QString cardPill;
        QColor cardPillColor;
        QString trayText;
        QColor trayDot;
        QString trayHeadline;
        QColor trayColor;
    };
    Shown shown()
    {
        Shown now;
        const QVariant row = sidebar.locationRows().value(0);
        now.sidebarText = entry(row, "subtitle");
        now.sidebarDot = row.toMap().value(QStringLiteral("dotColor")).value<QColor>();
        const QVariant card = page.flow()->cards().value(0);
        now.cardPill = entry(card, "pillText");
        now.cardPillColor = card.toMap().value(QStringLiteral("pillColor")).value<QColor>();
        const QVariant destination
            = tray.planRows().value(0).toMap().value(QStringLiteral("destinations")).toList().value(0);
        now.trayText = entry(destination, "statusText");
        now.trayDot = destination.toMap().value(QStringLiteral("dotColor")).value<QColor>();
        now.trayHeadline = tray.headline();
        now.trayColor = tray.statusColor();
        return now;
    }

    // Whether every place says `text` now (the tray's headline follows a moment later).
    bool saysEverywhere(const QString &text)
    {
        const Shown now = shown();
        return now.sidebarText == text && now.cardPill == text && now.trayText == text && now.trayHeadline == text;
    }

    // Every place says `text`, none in green.
    void expectEverywhere(const QString &text)
    {
        waitUntil([&] { return saysEverywhere(text); });
        const Shown now = shown();
        const QColor green = statusColor(StatusTint::green, Theme::shared()->palette());
        EXPECT_EQ(now.sidebarText, text);
        EXPECT_EQ(now.cardPill, text);
        EXPECT_EQ(now.trayText, text);
        EXPECT_EQ(now.trayHeadline, text);
        for (const QColor &color : {now.sidebarDot, now.cardPillColor, now.trayDot, now.trayColor})
            EXPECT_NE(color, green) << text.toStdString();
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
    RepositoryProfile drive;
    BackupPlan plan;
    CallHold reads;
    std::atomic<bool> keyringAnswers = false;
    SidebarState sidebar;
    PlanDetailViewState page;
    MenuBarViewState tray;
};

TEST_F(UnknownStatesTest, NothingIsGreenOrMissingUntilTheKeyringAnswers)
{
    // The first frame: the workspace is shown, its secrets are being read.
    reads.hold();
    viewModel->bootstrap().detach();
    ASSERT_TRUE(waitUntil([&] { return reads.waitForWaiting(1, std::chrono::milliseconds(0)); }));
    ASSERT_TRUE(waitUntil([&] { return !sidebar.locationRows().isEmpty() && !page.flow()->cards().isEmpty(); }));
    expectEverywhere(QStringLiteral("Checking…"));
    // restic's details depend on nothing else: they come while the keyring is still being read.
    EXPECT_TRUE(waitUntil([&] { return viewModel->systemStatus().binaryInfo().has_value(); }));

    // The keyring does not answer: not known yet, said alike everywhere; the due plan waits for it.
    reads.letGo();
    ASSERT_TRUE(waitUntil([&] { return shown().sidebarText == QStringLiteral("Keyring not answering"); }));
    expectEverywhere(QStringLiteral("Keyring not answering"));
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    ASSERT_TRUE(waitUntil([&] { return shown().sidebarText == QStringLiteral("密钥环无响应"); }));
    expectEverywhere(QStringLiteral("密钥环无响应"));
    viewModel->settings().setAppLanguage(AppLanguage::en);
    ASSERT_TRUE(waitUntil([&] { return shown().trayHeadline == QStringLiteral("Keyring not answering"); }));
    ASSERT_TRUE(waitUntil([&] { return page.banners()->deferralTitle() == QStringLiteral("Auto-Backup Waiting for the Keyring"); }));
    EXPECT_FALSE(coordinator->calls().contains(QStringLiteral("runBackup")));

    // Back Up Now says from its first moment that it waits for the keyring.
    ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
    EXPECT_EQ(page.progress()->title(), QStringLiteral("Waiting for the keyring to answer…"));
    EXPECT_EQ(page.progress()->fileCounterText(), QString());
    EXPECT_EQ(entry(page.progress()->rows().value(0), "label"), QStringLiteral("Waiting for Keyring"));
    viewModel->backups().cancelActiveBackup();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));

    // The keyring answers: a re-read by itself shows the location ready, and the plan that waited runs.
    keyringAnswers = true;
    ASSERT_TRUE(waitUntil([&] { return shown().sidebarText == QStringLiteral("Ready"); }));
    EXPECT_EQ(shown().cardPill, QStringLiteral("Ready"));
    EXPECT_TRUE(waitUntil([&] { return coordinator->calls().count(QStringLiteral("runBackup")) == 2; }));
}

} // namespace
} // namespace halvet::test
