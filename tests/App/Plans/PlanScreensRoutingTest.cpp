// The main window routes the selected plan to its page and the plan editor sheet to the editor;
// the editor's trip to the add-location sheet and back keeps the draft.
#include "App/WorkbenchScreenParts.h"
#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngineError.h"
#include "Persistence/WorkspaceFileError.h"
#include "Support/ApplicationActivation.h"
#include "Support/Views/PartsOf.h"
#include "Support/ScriptedCoordinator.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "Support/ViewModelFixture.h"
#include "Views/Locations/AddRepositorySheetState.h"
#include "Views/Shell/ContentViewState.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <mutex>
#include <gtest/gtest.h>
#include <string_view>

namespace halvet::test {
namespace {

// Drives the plan page and the plan editor through navigation and checks what the router shows for
// it. The PlanScreensRoutingTest cases launch a shell with a main window and mostly act on items
// found by name, while the PlanEditorRoundTripTest fixture builds a ContentViewState over a view
// model and calls the sheet states directly. In both, a ScriptedCoordinator answers in place of
// the engine. Navigation changes first and the routed page or sheet follows later, so the tests
// poll for it. A replaced page or editor is destroyed, so its pointer must be a QPointer or be
// fetched again after navigating.
QString planIdText(const QUuid &id)
{
    // QUuid::toString() puts braces round the id by default; restore() is handed the bare form
    // here, and the same QUuid is expected back in restoreRepositoryID().
    return id.toString(QUuid::WithoutBraces);
}

TEST(PlanScreensRoutingTest, TheMainWindowShowsTheSelectedPlansPageAndTheEditorOverIt)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ContentViewState &content = shell.delegate().contentState();
    // A copy of the state at launch. The two plans below are references into it, so it has to
    // outlive them, and later changes in the view model do not reach them.
    const PersistedWorkspaceState workspace = shell.viewModel().workspace().workspaceState();
    const BackupPlan &documents = workspace.plans.at(0);
    const BackupPlan &projects = workspace.plans.at(1);

    // The selected plan's page, over the view model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return content.planPage() != nullptr; }, 2000));
    EXPECT_EQ(content.detailKind(), QStringLiteral("plan"));
    // A QPointer turns null when its object is deleted, which is how the test later sees that this
    // page was destroyed and not merely hidden.
    const QPointer<PlanDetailViewState> documentsPage = content.planPage();
    ASSERT_TRUE(documentsPage);
    EXPECT_EQ(documentsPage->header()->name(), QStringLiteral("Documents"));
    EXPECT_NE(ViewHarness::findItem(main, QStringLiteral("backUpNow")), nullptr);

    // "Edit Plan…" opens the editor on a draft of the stored plan, on the sources tab.
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("editPlan")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return content.planEditor() != nullptr; }, 2000));
    const QPointer<PlanEditorSheetState> editor = content.planEditor();
    EXPECT_EQ(content.sheetKind(), QStringLiteral("planEditor"));
    // The draft carries the id of the stored plan; this ties the editor to Documents and not to a
    // new plan.
    EXPECT_EQ(editor->draft().existingPlanID, documents.id);
    EXPECT_EQ(editor->draft().sources, documents.sourcePaths);
    EXPECT_EQ(editor->activeTabIndex(), 0);
    EXPECT_EQ(editor->title(), QStringLiteral("Edit Backup Plan"));
    EXPECT_NE(ViewHarness::findItem(main, QStringLiteral("savePlan")), nullptr);

    // "+ Add Location" replaces the editor; the draft it hands over comes back on its own tab.
    editor->setName(QStringLiteral("Documents and more"));
    // The add-location button sits on the destinations tab, index 1, so that tab has to be in view
    // before the button can be found. The same index must come back with the draft.
    editor->setActiveTabIndex(1);
    ASSERT_NE(ViewHarness::waitForItem(main, QStringLiteral("addLocation")), nullptr);
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("addLocation")));
    ASSERT_TRUE(shell.viewModel().navigation().activeSheet());
    ASSERT_EQ(shell.viewModel().navigation().activeSheet()->kind(), ActiveSheet::Kind::addLocation);
    // Copied out of the active sheet, because the draft is needed again after another sheet has
    // taken that one's place.
    const PlanDraft handedOver = *shell.viewModel().navigation().activeSheet()->draft();
    EXPECT_EQ(handedOver.name, QStringLiteral("Documents and more"));
    // Navigation holds the new sheet as soon as the click returns, but the content state reports
    // it later, so this check waits where the one on navigation does not.
    EXPECT_TRUE(QTest::qWaitFor([&] { return content.sheetKind() == QLatin1String("addLocation"); }, 5000))
        << content.sheetKind().toStdString();
    // The first editor is gone before the draft is shown again, so what the second one displays
    // can come from the handed-over draft alone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }, 2000));
    // Takes the part of the add-location sheet's way back: the test itself asks navigation for an
    // editor on the draft.
    shell.viewModel().navigation().showSheet(ActiveSheet::planEditor(handedOver));
    ASSERT_TRUE(QTest::qWaitFor([&] { return content.planEditor() != nullptr; }, 2000));
    // Compares the whole draft, the edited name included, with what was handed over.
    EXPECT_EQ(content.planEditor()->draft(), handedOver);
    EXPECT_EQ(content.planEditor()->activeTabIndex(), 1);
    EXPECT_NE(ViewHarness::findItem(main, QStringLiteral("destination0")), nullptr);
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_FALSE(shell.viewModel().navigation().activeSheet());
    // Cancelled: the stored plan is as it was.
    EXPECT_EQ(shell.viewModel().workspace().workspaceState().plans.at(0).name, QStringLiteral("Documents"));

    // Another plan gets a page of its own, with its activity log collapsed again.
    documentsPage->activityLog()->setExpanded(true);
    // The log was expanded on the old page just before this, so a collapsed log after the switch
    // shows that the new plan got a fresh page state.
    shell.viewModel().navigation().selectSidebar(SidebarSelection::plan(projects.id));
    // The name is part of the condition because planPage() is already non-null for the old plan;
    // waiting for a page alone could end at once on the wrong one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return content.planPage() && content.planPage()->header()->name() == projects.name; }, 2000));
    EXPECT_FALSE(content.planPage()->activityLog()->isExpanded());
    // Waited for separately, since the new page can be in place before the old one has been
    // deleted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return documentsPage.isNull(); }, 2000));

    // A location selected: the plan page goes once the pane has let go of it.
    const QPointer<PlanDetailViewState> projectsPage = content.planPage();
    shell.viewModel().navigation().selectSidebar(SidebarSelection::location(workspace.repositories.at(0).id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return content.detailKind() == QStringLiteral("location"); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return projectsPage.isNull(); }, 2000));
    EXPECT_EQ(ViewHarness::findItem(main, QStringLiteral("backUpNow")), nullptr);

    // Back on a plan, its destination card's "Restore →" opens the restore browser.
    shell.viewModel().navigation().selectSidebar(SidebarSelection::plan(documents.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return content.planPage() != nullptr; }, 2000));
    // Calls the card's action on the page state, without a click. The surface is checked right
    // after it with no wait, so restore() has to switch it before returning.
    content.planPage()->flow()->restore(planIdText(documents.destinationIDs.at(0)));
    EXPECT_EQ(shell.viewModel().navigation().surface(), WorkspaceSurface::restore);
    EXPECT_EQ(shell.viewModel().browser().restoreRepositoryID(), documents.destinationIDs.at(0));
}

// Clicks "Edit Plan…" on the selected plan's page in the launched shell's main window: the
// editor that opens, or null.
PlanEditorSheetState *editSelectedPlan(ShellHarness &shell)
{
    QQuickWindow *main = shell.delegate().mainWindow();
    ContentViewState &content = shell.delegate().contentState();
    // The chain stops at the first step that fails: the button is not clicked before the window is
    // exposed and the page exists, and a failed click does not wait for an editor. The caller gets
    // null in each of these cases and must check it.
    const bool opened = QTest::qWaitForWindowExposed(main)
        && QTest::qWaitFor([&] { return content.planPage() != nullptr; }, 2000)
        && ViewHarness::click(main, QStringLiteral("editPlan"))
        && QTest::qWaitFor([&] { return content.planEditor() != nullptr; }, 2000);
    return opened ? content.planEditor() : nullptr;
}

// A save or a delete that fails leaves the editor open: its message shows in the sheet, not
// behind it.
TEST(PlanScreensRoutingTest, AFailedSaveOrDeleteShowsItsErrorInTheEditor)
{
    // The path goes into the error, and the test later looks for it in the banner. That ties the
    // message shown to this failure without fixing its full wording.
    const QString workspaceFile = QStringLiteral("/home/ann/.config/halvet/profiles.json");
    const auto diskFull = [&] {
        throw WorkspaceFileError::fromErrno(WorkspaceFileError::Kind::write, workspaceFile, ENOSPC);
    };
    // The handlers set up here refer to diskFull and workspaceFile by reference. Both are declared
    // before the loop, so they outlive the shells that call them.
    const struct
    {
        const char *operation;
        std::function<void(ScriptedCoordinator &)> arrange;
        std::function<bool(QQuickWindow *)> click;
    } cases[] = {
        {"save",
         [&](ScriptedCoordinator &coordinator) {
             coordinator.onSaveBackupPlan = [&](const BackupPlan &) -> PersistedWorkspaceState {
                 diskFull();
                 // Not reached, as diskFull() throws; the lambda declares a return type and
                 // diskFull() is an ordinary void call to the compiler, so a value is still
                 // returned.
                 return {};
             };
         },
         [](QQuickWindow *main) { return ViewHarness::click(main, QStringLiteral("savePlan")); }},
        {"delete",
         [&](ScriptedCoordinator &coordinator) { coordinator.onDeleteBackupPlan = [&](const QUuid &) { diskFull(); }; },
         [](QQuickWindow *main) {
             // Deleting takes two clicks: the button raises a confirmation, and the confirm button
             // is tried until it can be clicked. The coordinator's handler is not reached by the
             // first click alone.
             return ViewHarness::click(main, QStringLiteral("deletePlan"))
                 && QTest::qWaitFor([&] { return ViewHarness::click(main, QStringLiteral("alertConfirm")); }, 2000);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        ViewHarness harness(AppLanguage::en, AppAppearance::light);
        // A new shell for each case, so the failed save leaves neither an open sheet nor an error
        // behind for the delete case.
        ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
        c.arrange(shell.coordinator());
        ASSERT_TRUE(shell.launch());
        QQuickWindow *main = shell.delegate().mainWindow();
        const QPointer<PlanEditorSheetState> editor = editSelectedPlan(shell);
        ASSERT_TRUE(editor);
        // No banner before the click, so the one found afterwards belongs to the failed operation.
        EXPECT_EQ(ViewHarness::findItem(main, QStringLiteral("sheetError")), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.click(main); }, 2000));

        QQuickItem *banner = nullptr;
        // The assignment inside the predicate is intended: it stores the item found, and the
        // pointer converts to the wait's result, so banner is set whenever the wait succeeds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (banner = ViewHarness::findItem(main, QStringLiteral("sheetError"))); }, 5000));
        const QString shown = banner->property("text").toString();
        EXPECT_TRUE(shown.contains(workspaceFile)) << shown.toStdString();
        // The same editor object is still routed, so the sheet was neither closed nor rebuilt and
        // what the user typed is still in it.
        EXPECT_EQ(editor.data(), shell.delegate().contentState().planEditor());
        // Both showcase plans remain: the failed delete did not drop the plan from the view model,
        // and the failed save did not add one.
        EXPECT_EQ(shell.viewModel().workspace().workspaceState().plans.size(), 2);
        // The message moved into the sheet: nothing waits behind it in the main window.
        EXPECT_FALSE(shell.viewModel().activity().activeErrorMessage());
    }
}

// The lock banner's button reads as the state words it, and unlocks the repository that is
// locked.
TEST(PlanScreensRoutingTest, TheLockBannerOffersUnlockAndRetryForTheLockedRepository)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    // The unlock handler appends to the list while the test polls it, so both sides take this
    // mutex.
    std::mutex unlockedMutex;
    QList<QUuid> unlocked;
    shell.coordinator().onUnlockRepository = [&](const QUuid &id, std::stop_token) {
        const std::lock_guard lock(unlockedMutex);
        unlocked.append(id);
    };
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ContentViewState &content = shell.delegate().contentState();
    ASSERT_TRUE(QTest::qWaitFor([&] { return content.planPage() != nullptr; }, 2000));
    const BackupPlan plan = shell.viewModel().workspace().workspaceState().plans.at(0);
    // A destination other than the plan's repositoryID(): were the two equal, code that unlocked
    // the plan's own repository instead of the locked one would pass unnoticed.
    const QUuid locked = plan.destinationIDs.constLast();
    ASSERT_NE(locked, plan.repositoryID());

    // The error is reported together with the id of the locked repository. The error's text names
    // a path, but the id is what the unlock is later compared with.
    BackupWorkbenchViewModel &viewModel = shell.viewModel();
    // A check of the location failed on restic's lock.
    viewModel.activity().reportError(std::make_exception_ptr(ResticEngineError::repositoryLocked(
                              QStringLiteral("/srv/backup"), QStringLiteral("repository is already locked by PID 4242 on laptop"))),
                          locked);
    QQuickItem *button = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (button = ViewHarness::findItem(main, QStringLiteral("recoverButton"))); }, 2000));
    EXPECT_EQ(drawnText(button), QStringLiteral("Unlock & Retry"));

    // Clicked once the banner is laid out and drawn where it shows.
    QSignalSpy drawn(main, &QQuickWindow::afterRendering);
    // Asks for a new frame. The spy is connected before this, so the frame's signal cannot arrive
    // unseen.
    main->update();
    ASSERT_TRUE(drawn.wait(5000));
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("recoverButton")));
    // The lock is released after each poll, which leaves the handler room to append between two of
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const std::lock_guard lock(unlockedMutex);
        return !unlocked.isEmpty();
    }, 5000));
    const std::lock_guard lock(unlockedMutex);
    // The whole list is compared, so an unlock of another repository, or a second one recorded by
    // now, fails the test.
    EXPECT_EQ(unlocked, QList<QUuid>{locked});
}

// Restore → on a plan's destination card opens the browser on that location with the plan's own
// newest snapshot there chosen, though another plan has backed up there since.
TEST(PlanScreensRoutingTest, RestoreOnAPlansCardOpensTheBrowserOnThePlansOwnSnapshot)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    // Read from the coordinator, as the shell has not been launched yet and the handlers below
    // need the plans before it is.
    const PersistedWorkspaceState workspace = shell.coordinator().workspace();
    const BackupPlan documents = workspace.plans.at(0);
    const BackupPlan projects = workspace.plans.at(1);
    const RepositoryProfile nas = workspace.repositories.at(0);
    // The stored record for this plan must name the same snapshot as the list scripted below;
    // otherwise the card's footer and the browser's choice would be checked against different
    // data.
    ASSERT_EQ(nas.lastSnapshotIDByPlan.value(documents.id), QStringLiteral("4f2a9c1e77d0aa31"));
    const auto snapshot = [](const char *id, const BackupPlan &plan) {
        ResticSnapshot made;
        made.id = QString::fromLatin1(id);
        // The first eight characters: 4f2a9c1e77d0aa31 becomes 4f2a9c1e, the form the card's
        // footer shows.
        made.shortID = made.id.left(8);
        // The plan's tag is what links a snapshot to its plan; without it the three snapshots
        // below could not be told apart by owner.
        made.tags = QStringList{QStringLiteral("halvet"), PlanSnapshotTag::of(plan.id)};
        return made;
    };
    // The other plan's snapshot stands first and two of this plan's follow. Taking the first entry
    // would choose 0c5e9a7b3d1f2e48 and the last 1d3b5f7a9c2e4a60; the expected 4f2a9c1e77d0aa31
    // is the first entry with this plan's tag.
    shell.coordinator().onListSnapshots = [&](const QUuid &, std::stop_token) {
        return QList<ResticSnapshot>{snapshot("0c5e9a7b3d1f2e48", projects), snapshot("4f2a9c1e77d0aa31", documents),
                                     snapshot("1d3b5f7a9c2e4a60", documents)};
    };
    shell.coordinator().onListSnapshotDirectory = [](const QUuid &, const QString &, const std::optional<QString> &,
                                                     bool, std::stop_token) { return QList<ResticNode>{}; };
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ContentViewState &content = shell.delegate().contentState();
    ASSERT_TRUE(QTest::qWaitFor([&] { return content.planPage() != nullptr; }, 2000));
    // Makes sure the card clicked below belongs to Documents; Projects has a different snapshot in
    // the same list.
    ASSERT_EQ(content.planPage()->plan().id, documents.id);
    EXPECT_EQ(content.planPage()->flow()->cards().at(0).toMap().value(QStringLiteral("footerText")).toString(),
              QStringLiteral("Latest 4f2a9c1e"));

    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("restore:") + nas.name));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shell.viewModel().browser().selectedSnapshotID() == QStringLiteral("4f2a9c1e77d0aa31"); }, 5000));
    EXPECT_EQ(shell.viewModel().browser().restoreRepositoryID(), nas.id);
    EXPECT_EQ(content.surface(), QStringLiteral("restore"));
}

// The exclusions tester claims no exclusion a Linux backup does not make: a cloud placeholder's
// name is backed up like any other, whichever value the (disabled) switch keeps.
TEST(PlanScreensRoutingTest, TheExclusionsTesterIncludesCloudPlaceholderNames)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    PlanEditorSheetState *editor = editSelectedPlan(shell);
    ASSERT_NE(editor, nullptr);
    // The path tester is on the exclusions tab, index 2, and is looked up after switching there.
    editor->setActiveTabIndex(2);

    QQuickItem *field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (field = ViewHarness::findItem(main, QStringLiteral("liveTestPath"))); }, 2000));
    // The sheet keeps focus out of its fields while it opens, so a click and keys sent earlier
    // would not reach the tester.
    ASSERT_TRUE(ViewHarness::waitForSheetsOpened(main));
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("liveTestPath")));
    // Selects the sample path already in the field, so that typing replaces it; the exact
    // comparison below fails if any of it is left.
    QTest::keyClick(main, Qt::Key_A, Qt::ControlModifier);
    // A path inside the plan's sources: one outside is left out as such.
    for (const char c : std::string_view("/home/ann/Documents/report.pdf.icloud"))
        QTest::keyClick(main, c);
    EXPECT_EQ(editor->exclusions()->liveTestPath(), QStringLiteral("/home/ann/Documents/report.pdf.icloud"));
    QQuickItem *verdict = ViewHarness::findItem(main, QStringLiteral("verdict"));
    ASSERT_NE(verdict, nullptr);
    QQuickItem *cloudFiles = ViewHarness::findItem(main, QStringLiteral("cloudFiles"));
    ASSERT_NE(cloudFiles, nullptr);
    // Both stored values are tried, so neither the switch's look nor the verdict can depend on the
    // one that happened to be stored.
    for (bool stored : {true, false}) {
        editor->exclusions()->setCloudFiles(stored);
        EXPECT_EQ(editor->exclusions()->cloudFiles(), stored);
        // The switch cannot act and is drawn off, whatever it keeps.
        EXPECT_FALSE(cloudFiles->property("checked").toBool());
        EXPECT_EQ(verdict->property("text").toString(), QStringLiteral("Included in backup"));
    }
}

// The editor over a view model whose coordinator the test scripts, routed by the main window's
// state without a window.
class PlanEditorRoundTripTest : public ::testing::Test
{
protected:
    // The order counts: the coordinator gets one location and no plans, the awaited reload brings
    // them into the view model, and the content state is built last over the loaded model. The
    // language is set because the tests compare English titles.
    void SetUp() override
    {
        coordinator = std::make_shared<ScriptedCoordinator>();
        coordinator->setWorkspace(workspaceOf({nas}, {}));
        viewModel = environment.makeViewModel(coordinator);
        viewModel->settings().setAppLanguage(AppLanguage::en);
        await(viewModel->workspace().reloadWorkspace());
        content = std::make_unique<ContentViewState>(WorkbenchScreenParts::of(*viewModel));
    }

    // The editor of the sheet in view, once the router has made it for the current sheet.
    PlanEditorSheetState *editorInView()
    {
        // An editor being there is not enough: after a change of sheet, planEditor() may still be
        // the previous sheet's. Matching the sheet's identity with navigation's current id rules
        // that out. On a timeout the result is null.
        const auto routed = [this] {
            return content->planEditor() && viewModel->navigation().activeSheet()
                && content->sheetIdentity() == viewModel->navigation().activeSheet()->id();
        };
        return waitUntil(routed) ? content->planEditor() : nullptr;
    }

    RepositoryProfile nas = localLocation(QStringLiteral("NAS"), QStringLiteral("/srv/nas"));
    // Members are destroyed in reverse order, so the content state goes before the view model
    // whose parts it was built from, and this environment goes after both. Keep that order when
    // adding members.
    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
    std::unique_ptr<ContentViewState> content;
};

TEST_F(PlanEditorRoundTripTest, EveryFieldSurvivesTheTripToTheAddLocationSheetAndIsSaved)
{
    viewModel->plans().openNewPlanEditor();
    PlanEditorSheetState *editor = editorInView();
    ASSERT_NE(editor, nullptr);
    // A new plan: untitled, enabled, on the first location, nothing to save yet.
    EXPECT_EQ(editor->title(), QStringLiteral("New Backup Plan"));
    EXPECT_FALSE(editor->isDeletePresent());
    EXPECT_EQ(editor->name(), QString());
    EXPECT_TRUE(editor->planEnabled());
    // With no choice made, the new plan already has the first location as its destination, which
    // is why its tab title counts one.
    EXPECT_EQ(editor->draft().destinationIDs, QList<QUuid>{nas.id});
    EXPECT_EQ(editor->tabTitles().mid(0, 2), (QStringList{QStringLiteral("Sources (0)"), QStringLiteral("Destinations (1)")}));
    EXPECT_FALSE(editor->canSave());

    // Every field away from its default.
    editor->setName(QStringLiteral("Laptop"));
    editor->setPlanEnabled(false);
    editor->sources()->addPaths({QStringLiteral("/home/ann/src")});
    // Adds three entries, ~/.ssh, ~/.kube and ~/.gitconfig, which the saved plan must list between
    // the added path and the typed one.
    editor->sources()->addDeveloperConfigs();
    editor->sources()->setManualPathInput(QStringLiteral("~/Notes"));
    editor->sources()->commitManualPath();
    // Typed but not committed, so it is no part of the draft: it must neither come back with the
    // editor nor turn up among the saved sources.
    editor->sources()->setManualPathInput(QStringLiteral("~/half typed"));
    editor->exclusions()->setDevCaches(false);
    editor->exclusions()->setCloudFiles(false);
    editor->exclusions()->setSizeLimitIndex(3);
    // The line break is a carriage return and a line feed; the saved plan must hold two patterns
    // with no carriage return left on the first.
    editor->exclusions()->setCustomGlobsText(QStringLiteral("*.iso\r\n**/Caches/**"));
    editor->exclusions()->setLiveTestPath(QStringLiteral("/tmp/x.iso"));
    editor->policy()->setScheduleIndex(3);
    editor->policy()->setRetentionIndex(2);
    // Rows 0 and 2 go off, rows 1 and 3 on, so the saved plan must show two guards off and two on;
    // one value applied to all four would be noticed.
    for (int row = 0; row < 4; ++row)
        editor->policy()->setGuard(row, row % 2 == 1);
    editor->setActiveTabIndex(1);
    const PlanDraft edited = editor->draft();

    // "+ Add Location" hands the draft, on the destinations tab, to the add-location sheet.
    editor->destinations()->addLocation();
    ASSERT_TRUE(viewModel->navigation().activeSheet());
    ASSERT_EQ(viewModel->navigation().activeSheet()->kind(), ActiveSheet::Kind::addLocation);
    ASSERT_TRUE(viewModel->navigation().activeSheet()->draft());
    // The expected draft is the edited one with its tab set to destinations; the comparison covers
    // the other fields too, so none may be lost or changed on the way.
    PlanDraft handedOver = edited;
    handedOver.activeTab = PlanEditorTab::destinations;
    EXPECT_EQ(*viewModel->navigation().activeSheet()->draft(), handedOver);

    // The new location is saved: the editor comes back with it appended, once.
    AddRepositorySheetState addSheet(
        test::partsOf<AddRepositorySheetState>(*viewModel), viewModel->navigation().activeSheet()->draft());
    addSheet.pickPreset(QStringLiteral("local"));
    addSheet.form()->setDisplayName(QStringLiteral("Drive"));
    addSheet.form()->setLocalPath(QStringLiteral("/srv/drive"));
    // Asserting submitEnabled() after this checks that the preset, name, path and confirmed key
    // together are enough to submit.
    addSheet.key()->setConfirmed(true);
    ASSERT_TRUE(addSheet.submitEnabled());
    addSheet.submit();
    ASSERT_TRUE(waitUntil([&] { return !addSheet.isSubmitting(); }));
    ASSERT_EQ(viewModel->workspace().workspaceState().repositories.size(), 2);
    // The fixture starts with one location at index 0, so the one just created is at index 1.
    const QUuid drive = viewModel->workspace().workspaceState().repositories.at(1).id;

    // Fetched again: the earlier pointer belonged to the sheet that the add-location sheet
    // replaced.
    editor = editorInView();
    ASSERT_NE(editor, nullptr);
    PlanDraft expected = handedOver;
    // Appended after the existing destination. The draft comparison is sensitive to order, so a
    // new location put first would fail.
    expected.destinationIDs.append(drive);
    EXPECT_EQ(editor->draft(), expected);
    EXPECT_EQ(editor->draft().destinationIDs.count(drive), 1);
    EXPECT_EQ(editor->activeTabIndex(), 1);
    EXPECT_EQ(editor->destinations()->selection(), (QVariantList{true, true}));
    // The sheet's own fields start afresh.
    EXPECT_EQ(editor->sources()->manualPathInput(), QString());
    // The tester's path is not part of the draft, so the new editor shows its own sample path and
    // not the /tmp/x.iso typed before.
    EXPECT_EQ(editor->exclusions()->liveTestPath(), QStringLiteral("~/Workspaces/halvet/node_modules/lodash/index.js"));

    // Saved, the plan holds every field as edited.
    ASSERT_TRUE(editor->canSave());
    editor->save();
    // The sheet closing is the sign of a finished save, as a save that fails leaves the editor
    // open.
    ASSERT_TRUE(waitUntil([&] { return !viewModel->navigation().activeSheet(); }));
    ASSERT_EQ(coordinator->workspace().plans.size(), 1);
    const BackupPlan saved = coordinator->workspace().plans.first();
    EXPECT_EQ(saved.name, QStringLiteral("Laptop"));
    EXPECT_FALSE(saved.isEnabled);
    // Sources keep the order in which they were added, and paths with a tilde are stored as typed,
    // not expanded to a home folder.
    EXPECT_EQ(saved.sourcePaths, (QStringList{QStringLiteral("/home/ann/src"), QStringLiteral("~/.ssh"), QStringLiteral("~/.kube"),
                                              QStringLiteral("~/.gitconfig"), QStringLiteral("~/Notes")}));
    EXPECT_EQ(saved.destinationIDs, (QList<QUuid>{nas.id, drive}));
    EXPECT_FALSE(saved.useDeveloperExcludes);
    EXPECT_FALSE(saved.excludeCloudFiles);
    // Index 3 of the size choices, as set in the editor, is stored as a limit of 10.
    EXPECT_EQ(saved.maxFileSizeGB, 10);
    EXPECT_EQ(saved.customExcludes, (QStringList{QStringLiteral("*.iso"), QStringLiteral("**/Caches/**")}));
    EXPECT_EQ(saved.schedule, PlanSchedule::hourly);
    EXPECT_EQ(saved.retentionPreset, RetentionPreset::deep14d8w12m3y);
    EXPECT_FALSE(saved.wakeCatchUp);
    EXPECT_TRUE(saved.guards.preventSleepDuringBackup);
    EXPECT_FALSE(saved.guards.pauseOnPersonalHotspot);
    EXPECT_TRUE(saved.guards.pauseOnLowBattery20);
    EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::plan(saved.id));
}

TEST_F(PlanEditorRoundTripTest, BackToThePlanReturnsTheDraftUnchanged)
{
    viewModel->plans().openNewPlanEditor();
    PlanEditorSheetState *editor = editorInView();
    ASSERT_NE(editor, nullptr);
    editor->setName(QStringLiteral("Laptop"));
    editor->sources()->addPaths({QStringLiteral("/home/ann/src")});
    editor->destinations()->addLocation();
    ASSERT_TRUE(viewModel->navigation().activeSheet() && viewModel->navigation().activeSheet()->draft());
    const PlanDraft handedOver = *viewModel->navigation().activeSheet()->draft();
    // Waits until the router has left the editor, so that the editor fetched after the return is a
    // new one.
    ASSERT_TRUE(waitUntil([&] { return content->sheetKind() == QStringLiteral("addLocation"); }));

    AddRepositorySheetState addSheet(test::partsOf<AddRepositorySheetState>(*viewModel), handedOver);
    addSheet.cancelAndReturn();
    editor = editorInView();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->draft(), handedOver);
    // The test never picks a tab; index 1 comes from the draft, which addLocation() hands over on
    // the destinations tab.
    EXPECT_EQ(editor->activeTabIndex(), 1);
    // Going back must not leave a location behind, so the coordinator was not asked to create one.
    EXPECT_EQ(coordinator->callCount(QStringLiteral("createStorageLocation")), 0);
}

TEST_F(PlanEditorRoundTripTest, DeleteWaitsWhileThePlansBackupRunsAndThenClosesTheSheet)
{
    BackupPlan plan = backupPlan(QStringLiteral("Work"), {nas.id});
    // Saved straight to the coordinator, so the view model does not know the plan until the reload
    // below; starting its backup has to wait for that.
    coordinator->saveBackupPlan(plan);
    await(viewModel->workspace().reloadWorkspace());
    ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
    // The scripted run stays in progress until finish() is called, which holds the plan in its
    // running state for the checks in between.
    const std::shared_ptr<ScriptedBackupRun> run = coordinator->waitForBackupRun(0);
    ASSERT_NE(run, nullptr);

    viewModel->plans().openEditPlanEditor(plan, PlanEditorTab::sources);
    PlanEditorSheetState *editor = editorInView();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isDeletePresent());
    EXPECT_FALSE(editor->canDelete());
    // An unsaved edit that serves as a marker: finding it after the run has ended shows that the
    // editor was not reset from the stored plan.
    editor->setName(QStringLiteral("Work, edited"));
    // While the backup runs the request is ignored: no confirmation appears, so there is nothing
    // to confirm later by accident.
    editor->requestDelete();
    EXPECT_FALSE(editor->isConfirmingDeletePlan());

    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
    ASSERT_TRUE(editor->canDelete());
    EXPECT_EQ(editor->name(), QStringLiteral("Work, edited"));
    // Asked for anew once the run is over; the refused request was not kept. Deletion itself
    // starts with confirmDelete().
    editor->requestDelete();
    editor->confirmDelete();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->navigation().activeSheet(); }));
    EXPECT_TRUE(coordinator->workspace().plans.isEmpty());
}

// A source folder moved away in another application and replaced by a link to where it went: back
// in Halvet, the plan's page says where the source now leads, without being left and opened again.
TEST(PlanScreensRoutingTest, ThePlanPageFollowsASourceThatBecameALinkWhileItShows)
{
    // Declared before the shell, so the folder is removed after the shell has been destroyed.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString source = scratch.filePath(QStringLiteral("Documents"));
    const QString moved = scratch.filePath(QStringLiteral("drive/Documents"));
    ASSERT_TRUE(QDir().mkpath(source));
    // Creates the parent alone. The rename needs it to exist, while the target inside it must not
    // exist yet.
    ASSERT_TRUE(QDir().mkpath(scratch.filePath(QStringLiteral("drive"))));
    PersistedWorkspaceState workspace = ShellHarness::showcaseWorkspace();
    workspace.plans[0].sourcePaths = {source};

    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(workspace, AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ContentViewState &content = shell.delegate().contentState();
    ASSERT_TRUE(QTest::qWaitFor([&] { return content.planPage() != nullptr; }, 5000));
    PlanDetailViewState *page = content.planPage();
    ASSERT_EQ(page->header()->name(), workspace.plans[0].name);
    const QString rowName = QStringLiteral("linkTarget:") + source;
    QQuickItem *linkTarget = ViewHarness::waitForItem(main, rowName, 5000);
    ASSERT_NE(linkTarget, nullptr);
    // The first lookup must be over before the text is checked; until then an empty text could
    // mean that the path has not been looked at yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->pathProbes().isLookingUp(); }, 5000));
    EXPECT_EQ(drawnText(linkTarget), QString());

    // The folder is changed while the application is away, and coming back is what makes the page
    // look again. The assertions inside leave the lambda and not the test, so a failed step still
    // runs on to the wait below.
    leaveAndComeBack([&] {
        // The rename comes first because the link takes over the name it frees. In QFile::link()
        // the first argument is the target and the second the new link's name.
        ASSERT_TRUE(QDir().rename(source, moved));
        ASSERT_TRUE(QFile::link(moved, source));
    });
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Looked up again at each poll, since the row may have been rebuilt after the new lookup
        // and the old pointer would then be stale.
        linkTarget = ViewHarness::findItem(main, rowName);
        return drawnText(linkTarget) == QStringLiteral("→ ") + moved;
    }, 5000)) << drawnText(linkTarget).toStdString();
    // The same page object as before, so the new text came from a refresh in place and not from a
    // page opened again.
    EXPECT_EQ(content.planPage(), page);
}

} // namespace
} // namespace halvet::test
