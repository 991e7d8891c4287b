// A plan's own snapshots at a location, over the real view model, coordinator and restic: what its
// page's "Restore →" opens, what its card says after an upgrade, and that deleting a plan leaves
// every existing snapshot, as its confirmation and the retention tab say.
#include "App/WorkbenchScreenParts.h"
#include "Views/Plans/PlanEditorPolicyTabState.h"
#include "Views/Plans/PlanEditorSheetState.h"
#include "Views/Shell/ContentViewState.h"

#include "Support/ViewModelFixture.h"
#include "Support/Views/PartsOf.h"

#include "Support/CoordinatorHarness.h"
#include "Support/EngineTimeBound.h"
#include "Support/MissingTestTool.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/ResticTestRepository.h"
#include "Support/TestPaths.h"
#include "Support/Views/PartsOf.h"

#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

const QString kOwnSnapshotsKey = QStringLiteral("own snapshots end to end key");

class PlansOwnSnapshotsEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(TestPaths::resticExecutable()).isExecutable())
            HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
        ASSERT_TRUE(runtime.isValid());
        harness = std::make_unique<CoordinatorHarness>(std::make_shared<ResticEngine>(TestPaths::resticExecutable()),
                                                       CoordinatorHarness::Workspace::jsonFile);
        const std::shared_ptr<CoordinatorService> borrowed(std::shared_ptr<void>(), &harness->coordinator());
        viewModel = environment.makeViewModel(borrowed);
        viewModel->settings().setAppLanguage(AppLanguage::en);
        content = std::make_unique<ContentViewState>(WorkbenchScreenParts::of(*viewModel));
        EngineTimeBound bound(kResticLimit);
        repository = harness->makeFolder(QStringLiteral("shared")) + QStringLiteral("/repo");
        location = harness->coordinator().createStorageLocation(QStringLiteral("Shared"), RepositoryBackend::local(repository),
                                                                RepositorySecrets{kOwnSnapshotsKey, {}, {}, {}, {}},
                                                                bound.token());
        docs = harness->makeFolder(QStringLiteral("docs"));
        ResticTestRepository::writeFile(docs + QStringLiteral("/letter.txt"), "letter");
        cli = std::make_unique<ResticTestRepository>(repository, kOwnSnapshotsKey, harness->cacheDirectory());
    }

    void TearDown() override
    {
        content.reset();
        viewModel.reset();
    }

    BackupPlan storePlan(const QString &name, const QStringList &sources, RetentionPreset preset)
    {
        BackupPlan plan = harness->addPlan(name, {location.id}, sources);
        plan.retentionPreset = preset;
        harness->storePlan(plan);
        return plan;
    }

    void backUp(const BackupPlan &plan)
    {
        EngineTimeBound bound(kResticLimit);
        EventStream<BackupProgressEvent> run = harness->coordinator().runBackup(plan.id);
        while (run.next(bound.token())) {
        }
    }

    PlanDetailViewState &pageOf(const BackupPlan &plan)
    {
        viewModel->navigation().selectSidebar(SidebarSelection::plan(plan.id));
        EXPECT_TRUE(waitUntil([&] {
            return content->planPage() && content->planPage()->hasPlan() && content->planPage()->plan().id == plan.id;
        }));
        return *content->planPage();
    }

    // The card's footer of the location on the plan's page.
    QString footerOn(const BackupPlan &plan)
    {
        const QVariantList cards = pageOf(plan).flow()->cards();
        return cards.isEmpty() ? QString() : cards.first().toMap().value(QStringLiteral("footerText")).toString();
    }

    // "Restore →" on the plan's card: the snapshot the browser chose once it listed them.
    std::optional<QString> restoreFrom(const BackupPlan &plan)
    {
        pageOf(plan).flow()->restore(location.id.toString(QUuid::WithoutBraces));
        const SnapshotBrowserModel &browser = viewModel->browser();
        EXPECT_TRUE(waitUntil([&] { return !browser.isLoadingSnapshots() && !browser.snapshots().isEmpty() && !browser.isLoadingNodes(); },
                              kResticLimit));
        return browser.selectedSnapshotID();
    }

    // The snapshot restic lists of exactly these paths, made on that day, that no plan marked.
    QString unmarkedSnapshot(const QStringList &paths, int day) const
    {
        for (const ResticSnapshot &snapshot : cli->snapshots()) {
            if (!PlanSnapshotTag::marks(snapshot.tags) && snapshot.paths == paths
                && snapshot.time.toLocalTime().date().day() == day)
                return snapshot.id;
        }
        ADD_FAILURE() << "restic lists no such snapshot";
        return {};
    }

    PrivateRuntimeFolder runtime;
    ViewModelEnvironment environment;
    std::unique_ptr<CoordinatorHarness> harness;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
    std::unique_ptr<ContentViewState> content;
    QString repository;
    RepositoryProfile location;
    QString docs;
    std::unique_ptr<ResticTestRepository> cli;
};

// Older snapshots of "docs" (made before plans marked theirs), one of "docs" with "photos", and a
// newer marked one of the Photos plan. A plan that names "docs" through a link and marked nothing
// opens on the newest snapshot of exactly its folder; a plan with nothing here opens the list
// with nothing chosen; the Photos plan on its own. The workspace, as an earlier version left it,
// recorded no plan's newest snapshot: the first listing records them, and the Photos card shows
// its latest snapshot instead of "Ready".
TEST_F(PlansOwnSnapshotsEndToEndTest, RestoreOpensThePlansOwnNewestSnapshotAndTheFirstListingFillsTheCards)
{
    const QString photos = harness->makeFolder(QStringLiteral("photos"));
    ResticTestRepository::writeFile(photos + QStringLiteral("/beach.jpg"), "jpeg");
    const QString docsLink = harness->makeFolder(QStringLiteral("home")) + QStringLiteral("/Documents");
    ASSERT_TRUE(QFile::link(docs, docsLink));
    const QString host = QSysInfo::machineHostName();
    cli->backupWithHistory(docs, host, 3, {QStringLiteral("halvet")});
    cli->backup({docs, photos}, host, QDateTime(QDate(2026, 1, 4), QTime(12, 0)), {QStringLiteral("halvet")});
    const BackupPlan photosPlan = storePlan(QStringLiteral("Photos"), {photos}, RetentionPreset::keepAll);
    const BackupPlan docsPlan = storePlan(QStringLiteral("Docs"), {docsLink}, RetentionPreset::keepAll);
    const BackupPlan musicPlan = storePlan(QStringLiteral("Music"), {harness->makeFolder(QStringLiteral("music"))},
                                           RetentionPreset::keepAll);
    backUp(photosPlan);
    const std::optional<QString> photosSnapshot = harness->workspace().repositories.first().lastSnapshotID;
    ASSERT_TRUE(photosSnapshot);
    // The workspace of an earlier version: no plan's newest snapshot recorded.
    PersistedWorkspaceState upgraded = harness->workspace();
    upgraded.repositories.first().lastSnapshotIDByPlan.clear();
    harness->profileStore().save(upgraded);
    await(viewModel->workspace().reloadWorkspace());
    EXPECT_EQ(footerOn(photosPlan), QStringLiteral("Ready"));

    EXPECT_EQ(restoreFrom(docsPlan), unmarkedSnapshot({docs}, 3));
    EXPECT_EQ(restoreFrom(musicPlan), std::nullopt);
    EXPECT_EQ(viewModel->browser().snapshots().size(), 5);
    EXPECT_EQ(restoreFrom(photosPlan), photosSnapshot);

    EXPECT_EQ(harness->workspace().repositories.first().lastSnapshotIDByPlan,
              (QHash<QUuid, QString>{{photosPlan.id, *photosSnapshot}}));
    EXPECT_TRUE(waitUntil([&] { return footerOn(photosPlan) == QStringLiteral("Latest ") + photosSnapshot->left(8); }))
        << footerOn(photosPlan).toStdString();
}

// Ten older snapshots of "docs" that no plan marked. Keep-all "Everything" and thinning "Thin" back
// it up to the location. The delete confirmation says at once that existing snapshots remain
// untouched, and it is so: once Everything is gone, Thin's run leaves the ten as they are. The
// retention tab says that a plan thins only what it made and, once restic has listed them, how
// many others the location holds.
TEST_F(PlansOwnSnapshotsEndToEndTest, DeletingAPlanLeavesEveryExistingSnapshotAndTheRetentionTabCountsTheOthers)
{
    cli->backupWithHistory(docs, QSysInfo::machineHostName(), 10, {QStringLiteral("halvet")});
    const BackupPlan everything = storePlan(QStringLiteral("Everything"), {docs}, RetentionPreset::keepAll);
    const BackupPlan thin = storePlan(QStringLiteral("Thin"), {docs}, RetentionPreset::compact3d2w1m);
    await(viewModel->workspace().reloadWorkspace());
    PlanEditorSheetState editor;
    editor.attach(partsOf<PlanEditorSheetState>(*viewModel));
    const QString untouched = QStringLiteral("This deletes only the backup plan schedule and settings. Storage locations and "
                                             "existing snapshots remain untouched.");
    const auto confirmationOf = [&](const BackupPlan &plan) {
        editor.setConfirmingDeletePlan(false);
        editor.setDraft(PlanDraft(plan, location.id, plan.name));
        editor.setConfirmingDeletePlan(true);
        return editor.deleteAlertMessage();
    };
    EXPECT_EQ(confirmationOf(everything), untouched);
    EXPECT_EQ(confirmationOf(thin), untouched + QStringLiteral(" Its snapshots are no longer thinned by 'Keep 3d · 2w · 1m': "
                                                               "they stay until Prune Snapshots… on a location's page removes them."));

    PlanDraft policy(thin, location.id, thin.name);
    policy.activeTab = PlanEditorTab::policy;
    editor.setConfirmingDeletePlan(false);
    editor.setDraft(policy);
    const QString note = QStringLiteral("A plan thins only the snapshots it made. 'Shared' also holds 10 snapshots made outside "
                                        "any plan, which only Prune Snapshots… on its page reaches.");
    EXPECT_TRUE(waitUntil([&] { return editor.policy()->retentionNote() == note; }, kResticLimit))
        << editor.policy()->retentionNote().toStdString();
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(editor.policy()->retentionNote(),
              QStringLiteral("计划只轮转它自己生成的快照。「Shared」另有 10 份快照不属于任何计划，只有该位置页面的「手动清理快照…」会清理它们。"));
    viewModel->settings().setAppLanguage(AppLanguage::en);

    editor.setDraft(PlanDraft(everything, location.id, everything.name));
    editor.setConfirmingDeletePlan(true);
    editor.confirmDelete();
    ASSERT_TRUE(waitUntil([&] { return harness->workspace().plans.size() == 1; }, kResticLimit));
    backUp(thin);
    const QList<int> allTen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(cli->unmarkedDays(), allTen);
    // Thin's own: today's.
    const QList<ResticSnapshot> listed = cli->snapshots();
    EXPECT_EQ(std::count_if(listed.cbegin(), listed.cend(),
                            [&](const ResticSnapshot &snapshot) {
                                return snapshot.tags && snapshot.tags->contains(PlanSnapshotTag::of(thin.id));
                            }),
              1);
}

} // namespace
} // namespace halvet::test
