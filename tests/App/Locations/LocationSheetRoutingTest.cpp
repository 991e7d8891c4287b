// The main window's router shows the two location sheets over the real windows: a fresh state for
// every presentation, Escape as each sheet's Cancel, the round trip from and back to the plan
// editor, and an edit sheet that closes when its location goes.
#include "Support/EventLoopProbe.h"
#include "Support/RecoveryKitSample.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Shell/ContentViewState.h"

#include "Engine/ResticEngineError.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

class LocationSheetRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shell.launch());
        main = shell.delegate().mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    }

    ContentViewState &content() { return shell.delegate().contentState(); }
    BackupWorkbenchViewModel &viewModel() { return shell.viewModel(); }

    void show(const ActiveSheet &sheet)
    {
        viewModel().navigation().showSheet(sheet);
        // The window's states route the sheet when they hear of it, on the event loop's next pass.
        ASSERT_TRUE(drainPostedEvents());
    }

    ViewHarness harness{AppLanguage::en, AppAppearance::light};
    ShellHarness shell{ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light};
    QQuickWindow *main = nullptr;
};

TEST_F(LocationSheetRoutingTest, EveryPresentationStartsFresh)
{
    show(ActiveSheet::addLocation(std::nullopt));
    QPointer<AddRepositorySheetState> first = content().addLocationSheet();
    ASSERT_TRUE(first);
    EXPECT_EQ(content().sheetKind(), QStringLiteral("addLocation"));
    EXPECT_FALSE(first->returnsToPlan());
    ASSERT_NE(ViewHarness::findItem(main, QStringLiteral("submitButton")), nullptr);
    first->key()->setConfirmed(true);
    const QString firstKey = first->key()->masterKey();
    // "Copy Key" puts the key on the clipboard, marked for clipboard managers.
    first->key()->copyKey();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), firstKey);
    EXPECT_TRUE(copied->hasFormat(QStringLiteral("org.nspasteboard.ConcealedType")));

    // Escape is the sheet's Cancel.
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_FALSE(viewModel().navigation().activeSheet());
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 1000));

    show(ActiveSheet::addLocation(std::nullopt));
    AddRepositorySheetState *second = content().addLocationSheet();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->key()->confirmed());
    EXPECT_NE(second->key()->masterKey(), firstKey);

    const RepositoryProfile location = viewModel().workspace().workspaceState().repositories.constFirst();
    shell.keyring().saveSecrets(RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}}, location.credentialID, location.name);
    show(ActiveSheet::editLocation(location.id));
    EditLocationSheetState *edit = content().editLocationSheet();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->repository().id, location.id);
    EXPECT_EQ(edit->form()->draft().displayName, location.name);
    ASSERT_NE(ViewHarness::findItem(main, QStringLiteral("saveButton")), nullptr);
    // Closing clears the window's error, also through Escape.
    viewModel().activity().showError(QStringLiteral("old error"), QStringLiteral("old error"));
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_FALSE(viewModel().navigation().activeSheet());
    EXPECT_FALSE(viewModel().activity().activeErrorMessage());
}

TEST_F(LocationSheetRoutingTest, TheEditSheetReadsTheKeyringAndClosesWhenItsLocationGoes)
{
    // The showcase's cloud location has no secret key in the keyring: the hint shows.
    show(ActiveSheet::editLocation(ShellHarness::showcaseCloudID()));
    EditLocationSheetState *edit = content().editLocationSheet();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasReadStoredSecrets(); }, 2000));
    EXPECT_FALSE(edit->hasStoredS3Secret());
    QQuickItem *hint = ViewHarness::waitForItem(main, QStringLiteral("storedSecretHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());

    // The location is removed while its sheet shows.
    PersistedWorkspaceState workspace = shell.coordinator().workspace();
    workspace.repositories.removeIf([](const RepositoryProfile &l) { return l.id == ShellHarness::showcaseCloudID(); });
    shell.coordinator().setWorkspace(workspace);
    test::reloadWorkspace(viewModel());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewModel().navigation().activeSheet(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return content().sheetKind().isEmpty(); }, 5000)) << content().sheetKind().toStdString();
}

TEST_F(LocationSheetRoutingTest, TheAddSheetFromThePlanEditorReturnsTheDraftWithTheNewLocationOnce)
{
    const QUuid earlier = viewModel().workspace().workspaceState().repositories.constFirst().id;
    PlanDraft draft(std::nullopt, earlier, QStringLiteral("Laptop"));
    draft.sources = {QStringLiteral("/home/ann/src")};
    draft.activeTab = PlanEditorTab::sources;

    // Back to Plan (Escape) returns the draft as it was.
    show(ActiveSheet::addLocation(draft));
    ASSERT_TRUE(content().addLocationSheet());
    EXPECT_TRUE(content().addLocationSheet()->returnsToPlan());
    QTest::keyClick(main, Qt::Key_Escape);
    ASSERT_TRUE(viewModel().navigation().activeSheet());
    EXPECT_EQ(*viewModel().navigation().activeSheet(), ActiveSheet::planEditor(draft));

    // Saving returns it on its destinations tab with the new location after the earlier one.
    show(ActiveSheet::addLocation(draft));
    AddRepositorySheetState *sheet = content().addLocationSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->pickPreset(QStringLiteral("local"));
    sheet->form()->setLocalPath(QStringLiteral("/srv/new-drive"));
    sheet->key()->setConfirmed(true);
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("submitButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewModel().navigation().activeSheet()
                                              && viewModel().navigation().activeSheet()->kind() == ActiveSheet::Kind::planEditor; },
                                5000));
    EXPECT_EQ(shell.coordinator().callCount(QStringLiteral("createStorageLocation")), 1);
    QUuid created;
    for (const RepositoryProfile &location : viewModel().workspace().workspaceState().repositories) {
        if (location.backend == RepositoryBackend::local(QStringLiteral("/srv/new-drive")))
            created = location.id;
    }
    ASSERT_FALSE(created.isNull());
    PlanDraft expected = draft;
    expected.destinationIDs = {earlier, created};
    expected.activeTab = PlanEditorTab::destinations;
    EXPECT_EQ(*viewModel().navigation().activeSheet()->draft(), expected);
    // No recovery-kit panel when going back to the plan.
    EXPECT_TRUE(shell.environment().filePanels->saveRequests().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return content().sheetKind() == QLatin1String("planEditor"); }, 5000))
        << content().sheetKind().toStdString();
}

// In a window of a first start's size, the answer of the connection test shows beside its
// button (the sheet scrolls to show it; what does not fit its two lines is in its tip) and a
// failed save's above the sheet's buttons, whole, in both sheets.
TEST_F(LocationSheetRoutingTest, AnswersShowWholeWhereTheyWereAskedFor)
{
    main->resize(1120, 700);
    const QString probeError = QStringLiteral(
        "Fatal: unable to open config file: stat /srv/backups/config: the storage location did not answer; check that the "
        "drive is connected, that the folder exists and that this user may read it, then test the connection again");
    const QString saveError = QStringLiteral("Fatal: create repository at /srv/backups failed: the folder is read-only");
    shell.coordinator().onProbeConnection = [&](const RepositoryBackend &, const RepositorySecrets &,
                                                std::stop_token) -> ConnectionProbeResult {
        throw ResticEngineError::commandFailed(1, probeError);
    };
    shell.coordinator().onCreateStorageLocation = [&](const QString &, const RepositoryBackend &, const RepositorySecrets &) {
        throw ResticEngineError::commandFailed(1, saveError);
    };
    shell.coordinator().onUpdateRepository = [&](const QUuid &, const QString &, const RepositoryBackend &,
                                                 const std::optional<RepositorySecrets> &, bool, bool) -> PersistedWorkspaceState {
        throw ResticEngineError::commandFailed(1, saveError);
    };

    // Scrolls the sheet as far as a user does to reach the test button: its top in the middle.
    const auto scrollToTestButton = [&] {
        QQuickItem *scroll = ViewHarness::findItem(main, QStringLiteral("sheetScroll"));
        QQuickItem *button = ViewHarness::findItem(main, QStringLiteral("testButton"));
        ASSERT_TRUE(scroll && button);
        auto *flickable = scroll->property("contentItem").value<QQuickItem *>();
        ASSERT_NE(flickable, nullptr);
        auto *content = flickable->property("contentItem").value<QQuickItem *>();
        const qreal top = button->mapToItem(content, QPointF(0, 0)).y();
        flickable->setProperty("contentY", std::max<qreal>(0, top - flickable->height() / 2));
    };
    const auto checkAnswers = [&](const char *saveButton) {
        QQuickItem *scroll = ViewHarness::findItem(main, QStringLiteral("sheetScroll"));
        scrollToTestButton();
        ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("testButton")));
        QQuickItem *verdict = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            verdict = ViewHarness::findItem(main, QStringLiteral("testVerdict"));
            return verdict && verdict->property("text").toString().contains(probeError);
        }, 5000));
        // Beside the button, in sight, once laid out and scrolled.
        QQuickItem *button = ViewHarness::findItem(main, QStringLiteral("testButton"));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return showsWithin(verdict, scroll)
                && std::abs(verdict->mapToScene(QPointF(0, 0)).y() - button->mapToScene(QPointF(0, 0)).y())
                       < button->height() * 2;
        }, 5000));
        // Longer than the two lines the card keeps for it: the rest is in the tip, whole.
        QObject *tip = verdict->findChild<QObject *>(QStringLiteral("testVerdictTip"));
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(tip->property("text").toString().contains(probeError));

        ASSERT_TRUE(ViewHarness::click(main, QString::fromUtf8(saveButton)));
        QQuickItem *banner = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            banner = ViewHarness::findItem(main, QStringLiteral("sheetError"));
            return banner && banner->property("text").toString().contains(saveError);
        }, 5000));
        // Between the form and the buttons, whatever the form's scrolling, once laid out.
        QQuickItem *save = ViewHarness::findItem(main, QString::fromUtf8(saveButton));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return showsWithin(banner, main->contentItem())
                && banner->mapToScene(QPointF(0, 0)).y() >= scroll->mapToScene(QPointF(0, scroll->height())).y()
                && banner->mapToScene(QPointF(0, banner->height())).y() <= save->mapToScene(QPointF(0, 0)).y();
        }, 5000));
        EXPECT_FALSE(banner->property("truncated").toBool());
    };

    show(ActiveSheet::addLocation(std::nullopt));
    AddRepositorySheetState *add = content().addLocationSheet();
    ASSERT_NE(add, nullptr);
    add->pickPreset(QStringLiteral("local"));
    add->form()->setLocalPath(QStringLiteral("/srv/backups"));
    add->key()->setConfirmed(true);
    QTest::qWait(30);
    {
        SCOPED_TRACE("add");
        checkAnswers("submitButton");
    }
    QTest::keyClick(main, Qt::Key_Escape);

    const RepositoryProfile location = viewModel().workspace().workspaceState().repositories.constFirst();
    shell.keyring().saveSecrets(RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}}, location.credentialID, location.name);
    show(ActiveSheet::editLocation(location.id));
    EditLocationSheetState *edit = content().editLocationSheet();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasReadStoredSecrets() && edit->saveEnabled(); }, 5000));
    {
        SCOPED_TRACE("edit");
        checkAnswers("saveButton");
    }
}

// The recovery kit's note under the edit sheet's key field comes without moving anything: the kit,
// read from the PDF the application writes, fills the key, and every control stays where it was
// (the sheet keeps its height and so its place in the window).
TEST_F(LocationSheetRoutingTest, TheEditSheetStaysWhereItIsWhenTheRecoveryKitsNoteComes)
{
    const PersistedWorkspaceState workspace = viewModel().workspace().workspaceState();
    const auto cloud = std::find_if(workspace.repositories.cbegin(), workspace.repositories.cend(),
                                    [](const RepositoryProfile &l) { return l.id == ShellHarness::showcaseCloudID(); });
    ASSERT_NE(cloud, workspace.repositories.cend());
    show(ActiveSheet::editLocation(cloud->id));
    EditLocationSheetState *edit = content().editLocationSheet();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasReadStoredSecrets(); }, 2000));
    // The keyring lacks the master key: the sheet asks for it.
    ASSERT_TRUE(edit->entersMasterKey());
    ASSERT_NE(ViewHarness::waitForItem(main, QStringLiteral("masterKeyField")), nullptr);
    // Scrolled as far as a user does to reach "Autofill from Recovery Kit PDF…".
    QQuickItem *scroll = ViewHarness::findItem(main, QStringLiteral("sheetScroll"));
    ASSERT_NE(scroll, nullptr);
    auto *flickable = scroll->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(flickable, nullptr);
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(main));
    flickable->setProperty("contentY", std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height()));
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(main));
    const QStringList controls{QStringLiteral("sheetCloseButton"), QStringLiteral("testButton"),
                               QStringLiteral("masterKeyField"),   QStringLiteral("autofillButton"),
                               QStringLiteral("cancelButton"),     QStringLiteral("saveButton")};
    QList<QPointF> before;
    for (const QString &name : controls) {
        QQuickItem *control = ViewHarness::findItem(main, name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        before.append(control->mapToScene(QPointF(0, 0)));
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString kitPath = folder.filePath(QStringLiteral("Recovery Kit.pdf"));
    const QString key = QStringLiteral("HALV-ROOM-TEST-KEY");
    QFile kit(kitPath);
    ASSERT_TRUE(kit.open(QIODevice::WriteOnly));
    kit.write(recoveryKitPDF(cloud->name, cloud->backend, key));
    kit.close();
    // Until the kit is read, the note's room says where the key is.
    QQuickItem *note = ViewHarness::findItem(main, QStringLiteral("recoveryKitNotice"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(drawnText(note), QStringLiteral("If you exported a recovery kit for this location, the master key is in its PDF"));
    edit->autofillFromRecoveryKitPDF(QUrl::fromLocalFile(kitPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawnText(note).startsWith(QStringLiteral("✓ Autofilled")); }, 5000))
        << drawnText(note).toStdString();
    EXPECT_EQ(edit->key()->importPassphrase(), key);
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(main));
    for (qsizetype index = 0; index < controls.size(); ++index)
        EXPECT_EQ(ViewHarness::findItem(main, controls.at(index))->mapToScene(QPointF(0, 0)), before.at(index))
            << controls.at(index).toStdString();
    // In sight under the key field, in the room the sheet kept for it.
    EXPECT_TRUE(showsWithin(note, scroll));
}

} // namespace
} // namespace halvet::test
