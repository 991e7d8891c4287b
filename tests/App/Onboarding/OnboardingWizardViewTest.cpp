// The first-run wizard in the real main window, over a scripted coordinator.
#include "Support/ApplicationActivation.h"
#include "Support/ScopedEnvironment.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "Engine/ResticEngineError.h"
#include "Views/Shell/ContentViewState.h"
#include "ViewModels/BackupRunsModel.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace halvet::test {
namespace {

class OnboardingWizardViewTest : public ::testing::Test
{
protected:
    // Starts the application on the wizard, in a window tall enough for every step, with a
    // complete local-folder form.
    static void launchWithLocalFolder(ShellHarness &shell, QQuickWindow *&main, OnboardingWizardState *&wizard)
    {
        ASSERT_TRUE(shell.launch());
        main = shell.delegate().mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.viewModel().navigation().surface() == WorkspaceSurface::onboarding; }, 10000));
        main->resize(1100, 1200);
        wizard = shell.delegate().contentState().onboarding();
        ASSERT_NE(wizard, nullptr);
        wizard->location()->pickPreset(QStringLiteral("local"));
        wizard->location()->form()->setLocalPath(QStringLiteral("/srv/backup"));
    }

    // The same, then on to the plan step with the key confirmed.
    static void launchOnPlanStep(ShellHarness &shell, QQuickWindow *&main, OnboardingWizardState *&wizard)
    {
        launchWithLocalFolder(shell, main, wizard);
        ASSERT_NE(wizard, nullptr);
        wizard->key()->setConfirmed(true);
        wizard->selectPill(4);
    }

    // The application in English and light, on the plan step: the window and the wizard below.
    void launchEnglishOnPlanStep()
    {
        harness = std::make_unique<ViewHarness>(AppLanguage::en, AppAppearance::light);
        shell = std::make_unique<ShellHarness>(PersistedWorkspaceState{}, AppLanguage::en, AppAppearance::light);
        launchOnPlanStep(*shell, main, wizard);
    }

    QTemporaryDir home;
    ScopedEnvironment homeVariable{"HOME", home.path()};
    std::unique_ptr<ViewHarness> harness;
    std::unique_ptr<ShellHarness> shell;
    QQuickWindow *main = nullptr;
    OnboardingWizardState *wizard = nullptr;
};

TEST_F(OnboardingWizardViewTest, EveryStepLoadsInEveryLanguageAndAppearanceWithoutWarnings)
{
    for (const auto &variant : ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        ShellHarness shell(PersistedWorkspaceState{}, variant.language, variant.appearance);
        ASSERT_TRUE(shell.launch());
        QQuickWindow *main = shell.delegate().mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.viewModel().navigation().surface() == WorkspaceSurface::onboarding; }, 10000));
        OnboardingWizardState *wizard = shell.delegate().contentState().onboarding();
        ASSERT_NE(wizard, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("nextToLocationButton")); }, 5000));

        // Each step is drawn (a frame) before the next.
        wizard->continueFromDiskAccess();
        ASSERT_FALSE(main->grabWindow().isNull());
        wizard->location()->pickPreset(QStringLiteral("sftp"));
        wizard->setModeIsImport(true);
        ASSERT_FALSE(main->grabWindow().isNull());
        wizard->location()->pickPreset(QStringLiteral("local"));
        wizard->location()->form()->setLocalPath(QStringLiteral("/srv/backup"));
        wizard->selectPill(3);
        ASSERT_FALSE(main->grabWindow().isNull());
        wizard->setModeIsImport(false);
        wizard->key()->setUseRandomKey(false);
        ASSERT_FALSE(main->grabWindow().isNull());
        wizard->key()->setConfirmed(true);
        wizard->key()->setMasterKey(QStringLiteral("a passphrase"));
        wizard->key()->setConfirmed(true);
        wizard->selectPill(4);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("finishButton")) != nullptr; }, 5000));
        ASSERT_FALSE(main->grabWindow().isNull());

        // Leaving and coming back shows a fresh wizard.
        const OnboardingWizardState *left = wizard;
        shell.viewModel().navigation().showSurface(WorkspaceSurface::main);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("finishButton")) == nullptr; }, 5000));
        shell.viewModel().navigation().showSurface(WorkspaceSurface::onboarding);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.delegate().contentState().onboarding() != left
                                                 && ViewHarness::findItem(main, QStringLiteral("nextToLocationButton")); }, 5000));
        ASSERT_NE(shell.delegate().contentState().onboarding(), nullptr);
        EXPECT_EQ(shell.delegate().contentState().onboarding()->step(), 1);
    }
}

// At the window's smallest size, the way on of every step, whatever its form's length, lies inside
// the window: the window's edge cuts no button.
TEST_F(OnboardingWizardViewTest, EveryStepsWayOnStaysInsideTheSmallestWindow)
{
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        ShellHarness shell(PersistedWorkspaceState{}, language, AppAppearance::light);
        ASSERT_TRUE(shell.launch());
        QQuickWindow *main = shell.delegate().mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.viewModel().navigation().surface() == WorkspaceSurface::onboarding; }, 10000));
        main->resize(main->minimumSize());
        OnboardingWizardState *wizard = shell.delegate().contentState().onboarding();
        ASSERT_NE(wizard, nullptr);

        // Laid out once the window has drawn the step: waits until the buttons are inside.
        const auto buttonsInside = [&](const QStringList &names) {
            const auto outside = [&] {
                for (const QString &name : names) {
                    QQuickItem *button = ViewHarness::findItem(main, name);
                    if (!button || !button->isVisible())
                        return name + QStringLiteral(" is not shown");
                    const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
                    if (box.top() < 0 || box.bottom() > main->height() || box.right() > main->width())
                        return name + QStringLiteral(" lies at %1–%2 in a window %3 high")
                                          .arg(box.top()).arg(box.bottom()).arg(main->height());
                }
                return QString();
            };
            if (QTest::qWaitFor([&] { return outside().isEmpty(); }, 5000))
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << outside().toStdString();
        };
        EXPECT_TRUE(buttonsInside({QStringLiteral("setUpLaterButton"), QStringLiteral("nextToLocationButton")}));
        wizard->continueFromDiskAccess();
        wizard->location()->pickPreset(QStringLiteral("sftp"));
        wizard->setModeIsImport(true);
        EXPECT_TRUE(buttonsInside({QStringLiteral("locationBackButton"), QStringLiteral("nextToKeyButton")}));
        wizard->location()->pickPreset(QStringLiteral("local"));
        wizard->location()->form()->setLocalPath(QStringLiteral("/srv/backup"));
        wizard->selectPill(3);
        EXPECT_TRUE(buttonsInside({QStringLiteral("keyBackButton"), QStringLiteral("nextToPlanButton")}));
        wizard->setModeIsImport(false);
        wizard->key()->setConfirmed(true);
        wizard->selectPill(4);
        EXPECT_TRUE(buttonsInside({QStringLiteral("planBackButton"), QStringLiteral("finishButton")}));
    }
}

// The passphrase of the user's own shows as typed, as in the add-location sheet: the user must
// record it.
TEST_F(OnboardingWizardViewTest, TheCustomPassphraseShowsAsTyped)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(PersistedWorkspaceState{}, AppLanguage::en, AppAppearance::light);
    QQuickWindow *main = nullptr;
    OnboardingWizardState *wizard = nullptr;
    launchWithLocalFolder(shell, main, wizard);
    ASSERT_NE(wizard, nullptr);
    wizard->selectPill(3);
    wizard->key()->setUseRandomKey(false);

    QQuickItem *field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (field = ViewHarness::findItem(main, QStringLiteral("customKeyField"))); }, 5000));
    ASSERT_TRUE(field->isVisible());
    // Clicked where a drawn frame shows it.
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(main));
    QTest::mouseClick(main, Qt::LeftButton, {}, field->mapToScene({20, field->height() / 2}).toPoint());
    for (char c : {'k', 'e', 'y'})
        QTest::keyClick(main, c);
    EXPECT_EQ(wizard->key()->masterKey(), QStringLiteral("key"));
    EXPECT_EQ(field->property("echoMode").toInt(), 0); // TextInput.Normal
    EXPECT_EQ(field->property("displayText").toString(), QStringLiteral("key"));
}

// Linux has no cloud placeholder files: the plan step's switch keeps its value, on, is disabled,
// and its caption says why, in both languages.
TEST_F(OnboardingWizardViewTest, TheCloudPlaceholderSwitchIsDisabledAndSaysWhy)
{
    launchEnglishOnPlanStep();
    ASSERT_NE(wizard, nullptr);
    QQuickItem *cloudSwitch = ViewHarness::waitForItem(main, QStringLiteral("cloudExcludesSwitch"), 5000);
    ASSERT_NE(cloudSwitch, nullptr);
    // Drawn off, as it cannot act; the chosen value stays.
    EXPECT_FALSE(cloudSwitch->isEnabled());
    EXPECT_FALSE(cloudSwitch->property("checked").toBool());
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("cloudExcludesSwitch")));
    EXPECT_FALSE(cloudSwitch->property("checked").toBool());
    EXPECT_TRUE(wizard->plan()->cloudExcludes());

    QQuickItem *caption = ViewHarness::findItem(main, QStringLiteral("cloudExcludesCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(drawnText(caption), QStringLiteral("Unavailable on Linux: there are no cloud placeholders to skip"));
    shell->viewModel().settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return drawnText(caption) == QStringLiteral("Linux 上不可用：没有需要跳过的云盘占位文件"); }, 2000))
        << drawnText(caption).toStdString();
}

// Each step's way on says beside it why it is off. Typed key by key into a removable drive's
// folder, the path brings the drive's row, and a failed test its error, without moving the test
// button or the fields.
TEST_F(OnboardingWizardViewTest, NextSaysWhyItIsOffAndNothingMovesUnderThePointer)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(PersistedWorkspaceState{}, AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.viewModel().navigation().surface() == WorkspaceSurface::onboarding; }, 10000));
    main->resize(1100, 1200);
    OnboardingWizardState *wizard = shell.delegate().contentState().onboarding();
    ASSERT_NE(wizard, nullptr);
    wizard->continueFromDiskAccess();
    wizard->location()->pickPreset(QStringLiteral("local"));

    QQuickItem *reason = ViewHarness::waitForItem(main, QStringLiteral("nextBlockedReason"), 5000);
    ASSERT_NE(reason, nullptr);
    QQuickItem *next = ViewHarness::findItem(main, QStringLiteral("nextToKeyButton"));
    QQuickItem *test = ViewHarness::findItem(main, QStringLiteral("testButton"));
    QQuickItem *path = ViewHarness::findItem(main, QStringLiteral("localPathField"));
    QQuickItem *driveRow = ViewHarness::findItem(main, QStringLiteral("autoBackupRow"));
    ASSERT_TRUE(next && test && path && driveRow);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(drawnText(reason), QStringLiteral("Fill in the connection first"));
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(main));
    const qreal testTop = sceneTop(test), pathTop = sceneTop(path);
    // Off a drive the row shows switched off and disabled, saying where it is offered.
    QQuickItem *driveSwitch = ViewHarness::findItem(main, QStringLiteral("autoBackupSwitch"));
    ASSERT_NE(driveSwitch, nullptr);
    EXPECT_TRUE(driveRow->isVisible());
    EXPECT_FALSE(driveRow->isEnabled());
    EXPECT_FALSE(driveSwitch->property("checked").toBool());
    EXPECT_EQ(drawnText(ViewHarness::findItem(main, QStringLiteral("autoBackupSubtitle"))),
              QStringLiteral("Offered for a folder on an external drive"));

    QTest::mouseClick(main, Qt::LeftButton, {}, path->mapToScene({20, path->height() / 2}).toPoint());
    for (const QChar c : QStringLiteral("/media/usb/r")) {
        QTest::keyClick(main, c.toLatin1());
        ASSERT_TRUE(ViewHarness::waitForLayoutSettled(main));
        EXPECT_EQ(sceneTop(test), testTop) << qPrintable(wizard->location()->form()->localPath());
    }
    EXPECT_EQ(wizard->location()->form()->localPath(), QStringLiteral("/media/usb/r"));
    EXPECT_TRUE(driveRow->isEnabled());
    EXPECT_EQ(drawnText(ViewHarness::findItem(main, QStringLiteral("autoBackupSubtitle"))),
              QStringLiteral("Automatically runs incremental backup whenever this drive mounts"));
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(drawnText(reason).isEmpty());

    // A failed test: its error comes and goes at the next key, in a room of its own.
    const QString error = QStringLiteral("Fatal: unable to open config file: Stat: stat /media/usb/r/config: permission "
                                         "denied. Is there a repository at the following location? /media/usb/r");
    shell.coordinator().onProbeConnection = [error](const RepositoryBackend &, const RepositorySecrets &, std::stop_token)
        -> ConnectionProbeResult { throw ResticEngineError::commandFailed(1, error); };
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("testButton")));
    QQuickItem *verdict = ViewHarness::findItem(main, QStringLiteral("verificationLine"));
    ASSERT_NE(verdict, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard->location()->isTesting() && !drawnText(verdict).isEmpty(); }, 5000));
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(main));
    EXPECT_EQ(sceneTop(path), pathTop);
    EXPECT_EQ(sceneTop(test), testTop);
    QTest::mouseClick(main, Qt::LeftButton, {}, path->mapToScene({20, path->height() / 2}).toPoint());
    QTest::keyClick(main, Qt::Key_End);
    QTest::keyClick(main, 'e');
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(main));
    EXPECT_TRUE(drawnText(verdict).isEmpty());
    EXPECT_EQ(sceneTop(path), pathTop);
    EXPECT_EQ(sceneTop(test), testTop);

    // The key step waits for the confirmation, in the wizard's language.
    wizard->continueFromLocation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->step() == 3; }, 5000));
    reason = ViewHarness::waitForItem(main, QStringLiteral("nextBlockedReason"), 5000);
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(drawnText(reason), QStringLiteral("Confirm that the key is stored safely first"));
    EXPECT_FALSE(ViewHarness::findItem(main, QStringLiteral("nextToPlanButton"))->isEnabled());
    shell.viewModel().settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawnText(reason) == QStringLiteral("请先勾选已妥善保存密钥"); }, 2000))
        << drawnText(reason).toStdString();
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(main));
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("keyConfirmedBox")));
    EXPECT_TRUE(ViewHarness::findItem(main, QStringLiteral("nextToPlanButton"))->isEnabled());
    EXPECT_TRUE(drawnText(reason).isEmpty());
}

// Two quick clicks on Finish make one location and one plan.
TEST_F(OnboardingWizardViewTest, ADoubleClickOnFinishStartsOneRun)
{
    launchEnglishOnPlanStep();
    ASSERT_NE(wizard, nullptr);
    QQuickItem *finish = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        finish = ViewHarness::findItem(main, QStringLiteral("finishButton"));
        return finish && finish->isVisible() && finish->isEnabled();
    }, 5000));
    // On a busy machine the resized window can still be laying out: click once the button stays put.
    QPoint centre;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QPoint now = finish->mapToScene({finish->width() / 2, finish->height() / 2}).toPoint();
        const bool settled = now == centre;
        centre = now;
        QTest::qWait(30);
        return settled;
    }, 5000));
    QTest::mouseClick(main, Qt::LeftButton, {}, centre);
    QTest::mouseClick(main, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->viewModel().navigation().surface() == WorkspaceSurface::main; }, 10000));
    EXPECT_EQ(shell->coordinator().callCount(QStringLiteral("createStorageLocation")), 1);
    EXPECT_EQ(shell->coordinator().workspace().plans.size(), 1);
    // The first backup starts after the wizard has gone: one run, ended here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->coordinator().backupRuns().isEmpty(); }, 5000));
    EXPECT_EQ(shell->coordinator().backupRuns().size(), 1);
    for (const auto &run : shell->coordinator().backupRuns())
        run->finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->viewModel().backups().isBackingUp(); }, 5000));
}

// A suggested folder made while the wizard is open shows among the folders to back up: one made
// before the folders step shows again (the step asks the disk when it shows), and one made in
// another application while it shows (it asks again when Halvet is active again).
TEST_F(OnboardingWizardViewTest, TheFoldersStepSeesSuggestedFoldersMadeWhileTheWizardIsOpen)
{
    launchEnglishOnPlanStep();
    ASSERT_NE(wizard, nullptr);
    ASSERT_EQ(wizard->step(), 4);
    const auto listed = [&](const char *path) {
        return ViewHarness::findItem(main, QStringLiteral("source:") + QString::fromUtf8(path)) != nullptr;
    };
    // An empty home: the two folders suggested whatever the disk holds, and nothing else.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("~/Documents") && !wizard->plan()->pathProbes().isLookingUp(); }, 5000));
    EXPECT_FALSE(listed("~/.ssh"));
    EXPECT_FALSE(listed("~/.kube"));

    // Back to the key step; ~/.ssh is made; the folders step again.
    wizard->selectPill(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->step() == 3; }, 5000));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".ssh")));
    wizard->selectPill(4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed("~/.ssh"); }, 5000));

    // While the step shows, ~/.kube is made in another application.
    leaveAndComeBack([&] { ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".kube"))); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed("~/.kube"); }, 5000));
    EXPECT_TRUE(listed("~/.ssh"));
}

} // namespace
} // namespace halvet::test
