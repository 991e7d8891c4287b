// The first-run wizard's rules over a view model whose coordinator the test scripts.
#include "Views/Onboarding/OnboardingWizardState.h"
#include "Views/Components/SourcePathPicker.h"

#include "ViewModels/ViewModelFixture.h"

#include "Support/FileDialogDriver.h"
#include "Support/ScopedEnvironment.h"
#include "Support/ScriptedCoordinator.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "Security/RecoveryKitPDFParser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using P = StorageProviderPreset;
using test::waitUntil;

QString text(const OnboardingWizardState &state, const char *key)
{
    return state.texts().value(QString::fromUtf8(key)).toString();
}

// What the coordinator's plan save does, for a handler that replaces it.
PersistedWorkspaceState storePlan(test::ScriptedCoordinator &coordinator, const BackupPlan &plan)
{
    PersistedWorkspaceState workspace = coordinator.workspace();
    workspace.plans.removeIf([&](const BackupPlan &stored) { return stored.id == plan.id; });
    workspace.plans.append(plan);
    coordinator.setWorkspace(workspace);
    return workspace;
}

QList<bool> reachablePills(const OnboardingWizardState &state)
{
    QList<bool> reachable;
    for (const QVariant &pill : state.pills())
        reachable.append(pill.toMap().value(QStringLiteral("reachable")).toBool());
    return reachable;
}

class OnboardingWizardStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        coordinator = std::make_shared<test::ScriptedCoordinator>();
        viewModel = environment.makeViewModel(coordinator);
        viewModel->setAppLanguage(AppLanguage::en);
        viewModel->setSurface(WorkspaceSurface::onboarding);
    }

    std::unique_ptr<OnboardingWizardState> open() { return std::make_unique<OnboardingWizardState>(viewModel.get()); }

    // Steps 2 and 3 complete for a local folder.
    static void completeLocationAndKey(OnboardingWizardState &wizard, const QString &path = QStringLiteral("/srv/backup"))
    {
        wizard.pickPreset(QStringLiteral("local"));
        wizard.form()->setDisplayName(QStringLiteral("Drive"));
        wizard.form()->setLocalPath(path);
        wizard.key()->setConfirmed(true);
    }

    void runTest(OnboardingWizardState &wizard)
    {
        wizard.startConnectionTest();
        ASSERT_TRUE(waitUntil([&] { return !wizard.isTesting(); }));
    }

    void finish(OnboardingWizardState &wizard)
    {
        ASSERT_TRUE(wizard.finishEnabled());
        wizard.finish();
        ASSERT_TRUE(waitUntil([&] { return !wizard.isFinishing(); }));
    }

    QTemporaryDir home;
    test::ScopedEnvironment homeVariable{"HOME", home.path()};
    test::ViewModelEnvironment environment;
    std::shared_ptr<test::ScriptedCoordinator> coordinator;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
};

TEST_F(OnboardingWizardStateTest, AFreshWizardStartsAtDiskAccessWithAGeneratedKey)
{
    const auto wizard = open();
    EXPECT_EQ(wizard->step(), 1);
    EXPECT_FALSE(wizard->modeIsImport());
    EXPECT_EQ(wizard->form()->draft().preset, P::cloudflareR2);
    EXPECT_TRUE(wizard->key()->useRandomKey());
    EXPECT_TRUE(wizard->key()->masterKey().startsWith(QStringLiteral("HALV-")));
    EXPECT_EQ(wizard->key()->masterKey().split(QLatin1Char('-')).size(), 14);
    EXPECT_FALSE(wizard->key()->confirmed());
    EXPECT_EQ(wizard->schedule(), PlanSchedule::daily22);
    EXPECT_TRUE(wizard->devExcludes());
    EXPECT_TRUE(wizard->cloudExcludes());
    EXPECT_FALSE(wizard->showsBackToMain());
    EXPECT_EQ(wizard->focusToken(), QStringLiteral("1-false-cloudflare_r2-ssh_key"));
    EXPECT_EQ(text(*wizard, "title"), QStringLiteral("Welcome to Halvet — Setup"));
    EXPECT_NE(open()->key()->masterKey(), wizard->key()->masterKey());

    // Both buttons of step 1 lead on, whatever the file access.
    wizard->continueFromDiskAccess();
    EXPECT_EQ(wizard->step(), 2);
    EXPECT_EQ(wizard->focusToken(), QStringLiteral("2-false-cloudflare_r2-ssh_key"));

    viewModel->setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(text(*wizard, "finish"), QStringLiteral("完成配置并开始首次备份 →"));
    EXPECT_TRUE(waitUntil([&] { return wizard->form()->language() == AppLanguage::zhHans; }));
}

TEST_F(OnboardingWizardStateTest, PillsReachAsFarAsTheFormAndTheKeyAllow)
{
    const auto wizard = open();
    EXPECT_EQ(reachablePills(*wizard), (QList<bool>{true, true, false, false}));
    wizard->pickPreset(QStringLiteral("local"));
    wizard->form()->setLocalPath(QStringLiteral("/srv/backup"));
    EXPECT_EQ(reachablePills(*wizard), (QList<bool>{true, true, true, false}));
    wizard->key()->setConfirmed(true);
    EXPECT_EQ(reachablePills(*wizard), (QList<bool>{true, true, true, true}));

    // An unreachable pill changes nothing, not even the banner; a reachable one clears it.
    wizard->selectPill(4);
    EXPECT_EQ(wizard->step(), 4);
    wizard->form()->setLocalPath(QStringLiteral("relative/path"));
    EXPECT_EQ(reachablePills(*wizard), (QList<bool>{true, true, false, false}));
    viewModel->setActiveErrorMessage(QStringLiteral("boom"));
    wizard->selectPill(3);
    EXPECT_EQ(wizard->step(), 4);
    EXPECT_TRUE(wizard->hasError());
    wizard->selectPill(2);
    EXPECT_EQ(wizard->step(), 2);
    EXPECT_FALSE(wizard->hasError());

    // The step-3 pill names the mode.
    EXPECT_EQ(wizard->pills().at(2).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("3. Encryption Key"));
    wizard->setModeIsImport(true);
    EXPECT_EQ(wizard->pills().at(2).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("3. Unlock Key"));
}

TEST_F(OnboardingWizardStateTest, BackToMainOnlyWithALocation)
{
    const auto wizard = open();
    EXPECT_FALSE(wizard->showsBackToMain());
    viewModel->setWorkspaceState(test::workspaceOf({test::localLocation(QStringLiteral("NAS"))}, {}, false));
    EXPECT_TRUE(wizard->showsBackToMain());
    wizard->backToMain();
    EXPECT_EQ(viewModel->surface(), WorkspaceSurface::main);
    EXPECT_TRUE(coordinator->calls().isEmpty() || !coordinator->calls().contains(QStringLiteral("saveBackupPlan")));
}

TEST_F(OnboardingWizardStateTest, TheSixOutcomesOfTheConnectionTest)
{
    using K = ConnectionProbeResult::Kind;
    const struct
    {
        bool importing;
        K kind;
        bool verified;
        const char *line;
    } cases[] = {
        {true, K::existingRepositoryUnlocked, true, "✓ Verified (3 snapshots)"},
        {false, K::existingRepositoryUnlocked, false, "Repo exists (3 snapshots); import or change prefix"},
        {true, K::emptyLocationReadyToInitialize, false, "Reachable, but no existing repo at path"},
        {false, K::emptyLocationReadyToInitialize, true, "✓ Reachable & ready to initialize"},
        {true, K::existingRepositoryRequiresKey, true, "✓ Encrypted repo detected (enter key next)"},
        {false, K::existingRepositoryRequiresKey, false, "Existing encrypted repo at path; change prefix"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.line);
        coordinator->onProbeConnection = [&](const RepositoryBackend &, const RepositorySecrets &secrets, std::stop_token) {
            // No key typed yet: the placeholder password.
            EXPECT_EQ(secrets.repositoryPassword, entry.importing ? OnboardingWizardState::placeholderTestPassword() : secrets.repositoryPassword);
            ConnectionProbeResult result;
            result.kind = entry.kind;
            result.snapshotCount = 3;
            return result;
        };
        const auto wizard = open();
        wizard->setModeIsImport(entry.importing);
        wizard->pickPreset(QStringLiteral("local"));
        EXPECT_FALSE(wizard->testEnabled());
        wizard->form()->setLocalPath(QStringLiteral("/srv/backup"));
        runTest(*wizard);
        EXPECT_EQ(wizard->testVerified(), entry.verified);
        EXPECT_EQ(wizard->verificationText(), QString::fromUtf8(entry.line));
        // Next does not wait for a good outcome.
        wizard->continueFromLocation();
        EXPECT_EQ(wizard->step(), 3);
    }
}

TEST_F(OnboardingWizardStateTest, FailedCancelledAndClearedTests)
{
    const auto wizard = open();
    wizard->pickPreset(QStringLiteral("local"));
    wizard->form()->setLocalPath(QStringLiteral("/srv/backup"));
    coordinator->onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) -> ConnectionProbeResult {
        throw ResticEngineError::timedOut(30);
    };
    runTest(*wizard);
    EXPECT_FALSE(wizard->testVerified());
    EXPECT_EQ(wizard->testError(), ResticEngineError::timedOut(30).description());

    std::atomic<bool> stopped = false;
    coordinator->onProbeConnection = test::ScriptedCoordinator::probeUntilStopped(stopped);
    wizard->startConnectionTest();
    EXPECT_TRUE(wizard->isTesting());
    EXPECT_FALSE(wizard->testEnabled());
    wizard->cancelConnectionTest();
    EXPECT_FALSE(wizard->isTesting());
    EXPECT_EQ(wizard->testError(), QStringLiteral("Connection test cancelled"));
    ASSERT_TRUE(waitUntil([&] { return stopped.load(); }));

    // A form edit clears the outcome; a mode switch stops a running test and clears it too.
    wizard->form()->setDisplayName(QStringLiteral("x"));
    EXPECT_EQ(wizard->verificationText(), QString());
    stopped = false;
    wizard->startConnectionTest();
    wizard->form()->setDisplayName(QStringLiteral("y"));
    EXPECT_TRUE(wizard->isTesting());
    wizard->setModeIsImport(true);
    EXPECT_FALSE(wizard->isTesting());
    ASSERT_TRUE(waitUntil([&] { return stopped.load(); }));
    QTest::qWait(20);
    EXPECT_EQ(wizard->verificationText(), QString());
}

TEST_F(OnboardingWizardStateTest, TheRecoveryKitAutofillFillsTheFormAndConfirmsTheKey)
{
    const auto wizard = open();
    wizard->setModeIsImport(true);
    ParsedRecoveryKit kit;
    kit.repositoryName = QStringLiteral("Archive");
    kit.masterKey = QStringLiteral("HALV-KEY");
    kit.backend = RepositoryBackend::local(QStringLiteral("/srv/archive"));
    wizard->applyRecoveryKit(kit);
    EXPECT_EQ(wizard->form()->draft().preset, P::local);
    EXPECT_EQ(wizard->form()->draft().localPath, QStringLiteral("/srv/archive"));
    EXPECT_EQ(wizard->key()->importPassphrase(), QStringLiteral("HALV-KEY"));
    EXPECT_TRUE(wizard->key()->confirmed());
    EXPECT_TRUE(wizard->isStep3Valid());
    EXPECT_EQ(wizard->key()->recoveryKitNotice(), QStringLiteral("✓ Autofilled repository config and Master Key from Recovery Kit PDF."));

    kit.backend = RepositoryBackend::s3(S3BackendConfig::awsS3(QStringLiteral("eu-west-1"), QStringLiteral("bucket")));
    wizard->applyRecoveryKit(kit);
    EXPECT_EQ(wizard->form()->draft().preset, P::awsS3);
    EXPECT_EQ(wizard->key()->recoveryKitNotice(),
              QStringLiteral("✓ Autofilled repository config and Master Key from Recovery Kit PDF; enter your Secret Access Key above."));

    // A mode switch clears the notice; a file that is no kit shows its error on the line.
    wizard->setModeIsImport(false);
    EXPECT_FALSE(wizard->key()->recoveryKitNotice());
    QFile notAKit(home.filePath(QStringLiteral("kit.pdf")));
    ASSERT_TRUE(notAKit.open(QIODevice::WriteOnly));
    notAKit.write("not a pdf");
    notAKit.close();
    wizard->setModeIsImport(true);
    wizard->beginRecoveryKitAutofill();
    wizard->autofillFromRecoveryKitPDF(QUrl::fromLocalFile(notAKit.fileName()));
    ASSERT_TRUE(waitUntil([&] { return !wizard->key()->isReadingRecoveryKit(); }));
    EXPECT_TRUE(wizard->testError().has_value());
    EXPECT_FALSE(wizard->testError()->isEmpty());
    EXPECT_EQ(wizard->key()->importPassphrase(), QStringLiteral("HALV-KEY"));
}

// The wizard's own rule over the key's: any new key takes the export notice away with the
// confirmation, since the kit written names the old key.
TEST_F(OnboardingWizardStateTest, EveryKeyChangeClearsTheExportNotice)
{
    const struct
    {
        const char *name;
        std::function<void(OnboardingWizardState &)> change;
    } cases[] = {
        {"regenerate", [](OnboardingWizardState &w) { w.key()->regenerate(); }},
        {"to custom", [](OnboardingWizardState &w) { w.key()->setUseRandomKey(false); }},
        {"back to random", [](OnboardingWizardState &w) {
             w.key()->setUseRandomKey(false);
             w.key()->setMasterKey(QStringLiteral("typed passphrase"));
             w.key()->setConfirmed(true);
             w.key()->setUseRandomKey(true);
         }},
        {"typing", [](OnboardingWizardState &w) { w.key()->setMasterKey(w.key()->masterKey() + QStringLiteral("x")); }},
        {"typing the passphrase", [](OnboardingWizardState &w) {
             w.setModeIsImport(true);
             w.key()->setConfirmed(true);
             w.key()->setImportPassphrase(QStringLiteral("secret"));
         }},
        {"mode switch", [](OnboardingWizardState &w) { w.setModeIsImport(true); }},
    };
    const QString kit = home.filePath(QStringLiteral("kit.pdf"));
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto wizard = open();
        wizard->pickPreset(QStringLiteral("local"));
        wizard->form()->setLocalPath(QStringLiteral("/srv/backup"));
        environment.filePanels->answerNext(kit);
        test::await(wizard->runDraftRecoveryKitExport());
        ASSERT_TRUE(wizard->key()->confirmed());
        ASSERT_TRUE(wizard->step3ExportNotice());
        entry.change(*wizard);
        EXPECT_FALSE(wizard->key()->confirmed());
        EXPECT_FALSE(wizard->step3ExportNotice());
        EXPECT_FALSE(wizard->isStep3Valid());
    }
}

// The key's own rules are KeyDraft's; the step's are the title, the export and Next.
TEST_F(OnboardingWizardStateTest, TheKeyStepRules)
{
    const auto wizard = open();
    KeyDraft &key = *wizard->key();
    EXPECT_EQ(text(*wizard, "step3Title"), QStringLiteral("Save Encryption Key & Recovery Kit"));
    key.setConfirmed(true);
    EXPECT_TRUE(wizard->isStep3Valid());

    // A passphrase of the user's own starts empty and cannot be exported, nor one of blanks.
    key.setUseRandomKey(false);
    EXPECT_FALSE(wizard->customExportEnabled());
    key.setMasterKey(QStringLiteral("   "));
    key.setConfirmed(true);
    EXPECT_FALSE(wizard->isStep3Valid());
    EXPECT_FALSE(wizard->customExportEnabled());
    key.setMasterKey(QStringLiteral("correct horse battery staple jumps over"));
    EXPECT_TRUE(wizard->customExportEnabled());

    // Import mode: a passphrase of spaces does not count.
    wizard->setModeIsImport(true);
    EXPECT_TRUE(key.importing());
    EXPECT_EQ(text(*wizard, "step3Title"), QStringLiteral("Enter Repository Passphrase"));
    key.setImportPassphrase(QStringLiteral("  "));
    key.setConfirmed(true);
    EXPECT_FALSE(wizard->isStep3Valid());
    wizard->continueFromKey();
    EXPECT_NE(wizard->step(), 4);
    key.setImportPassphrase(QStringLiteral(" key "));
    key.setConfirmed(true);
    EXPECT_TRUE(wizard->isStep3Valid());
    wizard->continueFromKey();
    EXPECT_EQ(wizard->step(), 4);
}

TEST_F(OnboardingWizardStateTest, TheDraftKitNamesWhatIsKnownAndGetsASafeFileName)
{
    const auto wizard = open();
    wizard->pickPreset(QStringLiteral("local"));
    wizard->form()->setDisplayName(QStringLiteral("Disk 2/Offsite: A"));
    wizard->form()->setLocalPath(home.filePath(QStringLiteral("repo")));

    RecoveryKitPayload payload = wizard->draftRecoveryKitPayload();
    EXPECT_EQ(payload.resticVersion, QStringLiteral("unknown"));
    EXPECT_EQ(payload.providerName, QStringLiteral("External Drive / Local Folder"));
    EXPECT_EQ(payload.masterKey, wizard->key()->masterKey());
    EXPECT_FALSE(payload.repositoryID);
    EXPECT_FALSE(payload.s3Region);
    EXPECT_FALSE(payload.s3BucketLookup);
    EXPECT_FALSE(payload.s3AccessKeyIDHint);
    EngineBinaryInfo info;
    info.version = QStringLiteral("0.16.4");
    viewModel->setBinaryInfo(info);
    EXPECT_EQ(wizard->draftRecoveryKitPayload().resticVersion, QStringLiteral("0.16.4"));

    // A cancelled panel changes nothing.
    test::await(wizard->runDraftRecoveryKitExport());
    ASSERT_EQ(environment.filePanels->saveRequests().size(), 1);
    EXPECT_EQ(environment.filePanels->saveRequests().first().proposedFileName,
              QStringLiteral("Halvet-Recovery-Kit-Disk-2-Offsite-A.pdf"));
    EXPECT_FALSE(wizard->key()->confirmed());
    EXPECT_FALSE(wizard->step3ExportNotice());

    const QString destination = home.filePath(QStringLiteral("kits/draft.pdf"));
    environment.filePanels->answerNext(destination);
    test::await(wizard->runDraftRecoveryKitExport());
    EXPECT_TRUE(wizard->key()->confirmed());
    EXPECT_EQ(wizard->step3ExportNotice(), QStringLiteral("✓ Exported Recovery Kit PDF to draft.pdf"));
    const ParsedRecoveryKit read = RecoveryKitPDFParser::parse(destination);
    EXPECT_EQ(read.masterKey, wizard->key()->masterKey());
    EXPECT_EQ(read.repositoryName, QStringLiteral("Disk 2/Offsite: A"));
    EXPECT_TRUE(coordinator->calls().filter(QStringLiteral("exportRecoveryKitPDF")).isEmpty());

    // A kit that cannot be written goes to the banner; the key stays unconfirmed.
    wizard->key()->regenerate();
    QFile blocker(home.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    environment.filePanels->answerNext(home.filePath(QStringLiteral("file/kit.pdf")));
    test::await(wizard->runDraftRecoveryKitExport());
    EXPECT_FALSE(wizard->key()->confirmed());
    EXPECT_TRUE(viewModel->activeErrorMessage().has_value());
}

TEST_F(OnboardingWizardStateTest, DefaultSourcesInAnEmptyHome)
{
    EXPECT_EQ(OnboardingWizardState::initialExistingDefaultPaths(),
              (QStringList{QStringLiteral("~/Documents"), QStringLiteral("~/Desktop")}));
    const auto wizard = open();
    EXPECT_EQ(wizard->sourceList(), (QStringList{QStringLiteral("~/Desktop"), QStringLiteral("~/Documents")}));
    wizard->setSourceChecked(QStringLiteral("~/Desktop"), false);
    EXPECT_EQ(wizard->sourceList(), QStringList{QStringLiteral("~/Documents")});
    wizard->setSourceChecked(QStringLiteral("~/Documents"), false);
    EXPECT_TRUE(wizard->sourceList().isEmpty());
    completeLocationAndKey(*wizard);
    EXPECT_FALSE(wizard->finishEnabled());
}

TEST_F(OnboardingWizardStateTest, DefaultSourcesThatExistAndPickedPaths)
{
    QDir(home.path()).mkpath(QStringLiteral(".ssh"));
    QDir(home.path()).mkpath(QStringLiteral("Workspaces"));
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QFile gitconfig(home.filePath(QStringLiteral(".gitconfig")));
    ASSERT_TRUE(gitconfig.open(QIODevice::WriteOnly));
    gitconfig.close();

    EXPECT_EQ(OnboardingWizardState::initialExistingDefaultPaths(),
              (QStringList{QStringLiteral("~/Documents"), QStringLiteral("~/.ssh"), QStringLiteral("~/.gitconfig")}));
    const auto wizard = open();
    const QString documents = home.filePath(QStringLiteral("Documents"));
    wizard->addPickedPaths({documents});
    wizard->setSourceChecked(documents, false);
    wizard->addPickedPaths({documents, home.filePath(QStringLiteral("Workspaces"))});
    EXPECT_EQ(wizard->customFolders(), (QStringList{documents, home.filePath(QStringLiteral("Workspaces"))}));

    QStringList paths;
    QStringList checked;
    QStringList files;
    for (const QVariant &row : wizard->sourceRows()) {
        const QVariantMap entry = row.toMap();
        paths.append(entry.value(QStringLiteral("path")).toString());
        if (entry.value(QStringLiteral("checked")).toBool())
            checked.append(paths.last());
        if (entry.value(QStringLiteral("isFile")).toBool())
            files.append(paths.last());
    }
    EXPECT_EQ(paths, (QStringList{documents, home.filePath(QStringLiteral("Workspaces")), QStringLiteral("~/.gitconfig"),
                                  QStringLiteral("~/.ssh"), QStringLiteral("~/Documents"), QStringLiteral("~/Workspaces")}));
    EXPECT_EQ(checked, (QStringList{documents, home.filePath(QStringLiteral("Workspaces")), QStringLiteral("~/.gitconfig"),
                                    QStringLiteral("~/.ssh"), QStringLiteral("~/Documents")}));
    EXPECT_EQ(files, QStringList{QStringLiteral("~/.gitconfig")});
}

TEST_F(OnboardingWizardStateTest, TheSourceDialogTakesFoldersAndFilesTogetherAndTicksThem)
{
    QDir(home.path()).mkpath(QStringLiteral("Projects"));
    QFile notes(home.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    const QString projects = home.filePath(QStringLiteral("Projects"));
    const auto wizard = open();
    // Listed already but unticked: it stays one entry and becomes ticked.
    wizard->addPickedPaths({projects});
    wizard->setSourceChecked(projects, false);

    wizard->chooseSources();
    auto *picker = wizard->findChild<SourcePathPicker *>();
    ASSERT_NE(picker, nullptr);
    QSignalSpy picked(picker, &SourcePathPicker::picked);
    ASSERT_NE(picker->dialog(), nullptr);
    QFileDialog &dialog = *picker->dialog();
    EXPECT_FALSE(dialog.testOption(QFileDialog::ShowDirsOnly));
    test::FileDialogDriver driver(dialog);
    ASSERT_TRUE(driver.showFolder(home.path(), {QStringLiteral("Projects"), QStringLiteral("notes.txt")}));
    ASSERT_TRUE(driver.select({QStringLiteral("notes.txt"), QStringLiteral("Projects")}));
    static_cast<QDialog &>(dialog).accept();
    ASSERT_EQ(picked.size(), 1);
    const QStringList paths = picked[0][0].toStringList();
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()), (QSet<QString>{projects, home.filePath(QStringLiteral("notes.txt"))}));
    QStringList expected{projects};
    expected.append(home.filePath(QStringLiteral("notes.txt")));
    EXPECT_EQ(wizard->customFolders(), expected);
    for (const QString &path : paths)
        EXPECT_TRUE(wizard->selectedSources().contains(path)) << path.toStdString();

    // A cancelled dialog changes nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->dialog() == nullptr; }, 5000));
    const QSet<QString> ticked = wizard->selectedSources();
    wizard->chooseSources();
    ASSERT_NE(picker->dialog(), nullptr);
    picker->dialog()->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->dialog() == nullptr; }, 5000));
    EXPECT_EQ(picked.size(), 1);
    EXPECT_EQ(wizard->customFolders(), expected);
    EXPECT_EQ(wizard->selectedSources(), ticked);
}

class OnboardingFinishTest : public OnboardingWizardStateTest
{
protected:
    std::unique_ptr<OnboardingWizardState> readyWizard()
    {
        auto wizard = open();
        completeLocationAndKey(*wizard);
        wizard->selectPill(4);
        return wizard;
    }

    QStringList finishCalls() const
    {
        static const QStringList relevant{
            QStringLiteral("createStorageLocation"), QStringLiteral("importStorageLocation"),
            QStringLiteral("updateRepository"),      QStringLiteral("loadWorkspaceState"),
            QStringLiteral("saveBackupPlan"),        QStringLiteral("setOnboardingCompleted"),
            QStringLiteral("runBackup"),
        };
        QStringList calls;
        for (const QString &call : coordinator->calls()) {
            if (relevant.contains(call))
                calls.append(call);
        }
        return calls;
    }
};

TEST_F(OnboardingFinishTest, ANewRepositoryCallsInOrderAndStartsTheFirstBackup)
{
    for (const bool autoBackupOnMount : {false, true}) {
        SCOPED_TRACE(autoBackupOnMount);
        coordinator->setWorkspace({});
        const qsizetype before = coordinator->calls().size();
        const auto wizard = readyWizard();
        wizard->form()->setAutoBackupOnMount(autoBackupOnMount);
        wizard->setPlanName(QStringLiteral("   "));
        wizard->setScheduleIndex(3);
        wizard->setDevExcludes(false);
        wizard->setSourceChecked(QStringLiteral("/b"), true);
        wizard->setSourceChecked(QStringLiteral("/a"), true);
        finish(*wizard);
        const auto run = coordinator->waitForBackupRun(autoBackupOnMount ? 1 : 0);
        ASSERT_TRUE(run);

        QStringList expected{QStringLiteral("createStorageLocation")};
        if (autoBackupOnMount)
            expected.append(QStringLiteral("updateRepository"));
        expected += {QStringLiteral("loadWorkspaceState"), QStringLiteral("saveBackupPlan"),
                     QStringLiteral("setOnboardingCompleted"), QStringLiteral("runBackup")};
        EXPECT_EQ(finishCalls().mid(finishCalls().size() - expected.size()), expected);
        EXPECT_GT(coordinator->calls().size(), before);

        const PersistedWorkspaceState stored = coordinator->workspace();
        ASSERT_EQ(stored.repositories.size(), 1);
        ASSERT_EQ(stored.plans.size(), 1);
        EXPECT_TRUE(stored.onboardingCompleted);
        EXPECT_EQ(stored.repositories.first().autoBackupOnMount, autoBackupOnMount);
        const BackupPlan &plan = stored.plans.first();
        EXPECT_EQ(plan.name, QStringLiteral("Primary Mac Backup"));
        EXPECT_EQ(plan.destinationIDs, QList<QUuid>{stored.repositories.first().id});
        EXPECT_EQ(plan.sourcePaths, (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("~/Desktop"),
                                                 QStringLiteral("~/Documents")}));
        EXPECT_EQ(plan.schedule, PlanSchedule::hourly);
        EXPECT_FALSE(plan.useDeveloperExcludes);
        EXPECT_TRUE(plan.excludeCloudFiles);
        EXPECT_EQ(plan.maxFileSizeGB, 5);
        EXPECT_EQ(plan.tags, QStringList{QStringLiteral("halvet")});
        EXPECT_EQ(plan.retentionPreset, RetentionPreset::keepAll);
        EXPECT_TRUE(plan.guards.preventSleepDuringBackup && plan.guards.pauseOnPersonalHotspot && plan.guards.pauseOnLowBattery20);

        EXPECT_EQ(viewModel->workspaceState(), stored);
        EXPECT_EQ(viewModel->sidebarSelection(), SidebarSelection::plan(plan.id));
        EXPECT_EQ(viewModel->surface(), WorkspaceSurface::main);
        EXPECT_TRUE(std::any_of(viewModel->activityLog().begin(), viewModel->activityLog().end(), [](const ActivityLogEntry &entry) {
            return entry.message() == QStringLiteral("Initialized storage location 'Drive'.");
        }));
        EXPECT_EQ(run->planID(), plan.id);
        run->finish();
        ASSERT_TRUE(waitUntil([&] { return !viewModel->hasActiveBackupTask(); }));
        viewModel->setSurface(WorkspaceSurface::onboarding);
    }
}

TEST_F(OnboardingFinishTest, AnImportUsesTheImportOperationAndThePassphraseAsTyped)
{
    const auto wizard = readyWizard();
    wizard->setModeIsImport(true);
    wizard->key()->setImportPassphrase(QStringLiteral(" spaced key "));
    wizard->key()->setConfirmed(true);
    wizard->setPlanName(QStringLiteral(" Mine "));
    finish(*wizard);
    ASSERT_TRUE(coordinator->waitForBackupRun(0));
    EXPECT_EQ(finishCalls(), (QStringList{QStringLiteral("importStorageLocation"), QStringLiteral("loadWorkspaceState"),
                                          QStringLiteral("saveBackupPlan"), QStringLiteral("setOnboardingCompleted"),
                                          QStringLiteral("runBackup")}));
    EXPECT_EQ(wizard->finishInputs().secrets.repositoryPassword, QStringLiteral(" spaced key "));
    EXPECT_EQ(coordinator->workspace().plans.first().name, QStringLiteral(" Mine "));
    EXPECT_EQ(viewModel->surface(), WorkspaceSurface::main);
}

// A double press starts one run: the flag is up before the first press returns.
TEST_F(OnboardingFinishTest, ADoublePressStartsOneRun)
{
    test::Gate creation;
    coordinator->onCreateStorageLocation = [&](const QString &, const RepositoryBackend &, const RepositorySecrets &) {
        creation.wait({});
    };
    const auto wizard = readyWizard();
    wizard->finish();
    EXPECT_TRUE(wizard->isFinishing());
    EXPECT_FALSE(wizard->finishEnabled());
    wizard->finish();
    creation.open();
    ASSERT_TRUE(waitUntil([&] { return !wizard->isFinishing(); }));
    EXPECT_EQ(coordinator->callCount(QStringLiteral("createStorageLocation")), 1);
    EXPECT_EQ(coordinator->workspace().plans.size(), 1);
}

// A retry after a failure resumes after the location already made, and replaces the plan
// already saved instead of adding another.
TEST_F(OnboardingFinishTest, ARetryAfterAFailureResumesWithoutMakingTheLocationAgain)
{
    const struct
    {
        const char *name;
        std::function<void(test::ScriptedCoordinator &, bool &fail)> arrange;
        int creations;
    } cases[] = {
        {"creation", [](test::ScriptedCoordinator &c, bool &fail) {
             c.onCreateStorageLocation = [&fail](const QString &, const RepositoryBackend &, const RepositorySecrets &) {
                 if (std::exchange(fail, false))
                     throw ResticEngineError::timedOut(30);
             };
         }, 2},
        {"reload", [](test::ScriptedCoordinator &c, bool &fail) {
             c.onLoadWorkspaceState = [&c, &fail] {
                 if (std::exchange(fail, false))
                     throw ResticEngineError::timedOut(30);
                 return c.workspace();
             };
         }, 1},
        {"plan save", [](test::ScriptedCoordinator &c, bool &fail) {
             c.onSaveBackupPlan = [&c, &fail](const BackupPlan &plan) {
                 if (std::exchange(fail, false))
                     throw ResticEngineError::timedOut(30);
                 return storePlan(c, plan);
             };
         }, 1},
        {"onboarding flag", [](test::ScriptedCoordinator &c, bool &fail) {
             c.onSetOnboardingCompleted = [&fail](bool) {
                 if (std::exchange(fail, false))
                     throw ResticEngineError::timedOut(30);
             };
         }, 1},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        coordinator = std::make_shared<test::ScriptedCoordinator>();
        viewModel = environment.makeViewModel(coordinator);
        viewModel->setAppLanguage(AppLanguage::en);
        viewModel->setSurface(WorkspaceSurface::onboarding);
        bool fail = true;
        entry.arrange(*coordinator, fail);
        const auto wizard = readyWizard();
        finish(*wizard);
        EXPECT_EQ(viewModel->activeErrorMessage(), ResticEngineError::timedOut(30).description());
        EXPECT_TRUE(wizard->hasError());
        EXPECT_EQ(wizard->step(), 4);
        EXPECT_TRUE(wizard->finishEnabled());
        EXPECT_EQ(viewModel->surface(), WorkspaceSurface::onboarding);

        finish(*wizard);
        EXPECT_FALSE(viewModel->activeErrorMessage());
        EXPECT_EQ(coordinator->callCount(QStringLiteral("createStorageLocation")), entry.creations);
        const PersistedWorkspaceState stored = coordinator->workspace();
        EXPECT_EQ(stored.repositories.size(), 1);
        EXPECT_EQ(stored.plans.size(), 1);
        EXPECT_TRUE(stored.onboardingCompleted);
        EXPECT_EQ(viewModel->surface(), WorkspaceSurface::main);
        const auto run = coordinator->waitForBackupRun(0);
        ASSERT_TRUE(run);
        run->finish();
        ASSERT_TRUE(waitUntil([&] { return !viewModel->hasActiveBackupTask(); }));
    }
}

// A location changed after a failed run is another location: it is made anew.
TEST_F(OnboardingFinishTest, AChangedLocationAfterAFailureIsMadeAnew)
{
    bool fail = true;
    coordinator->onSaveBackupPlan = [&](const BackupPlan &plan) {
        if (std::exchange(fail, false))
            throw ResticEngineError::timedOut(30);
        return storePlan(*coordinator, plan);
    };
    const auto wizard = readyWizard();
    finish(*wizard);
    wizard->form()->setLocalPath(QStringLiteral("/srv/other"));
    finish(*wizard);
    EXPECT_EQ(coordinator->callCount(QStringLiteral("createStorageLocation")), 2);
    const PersistedWorkspaceState stored = coordinator->workspace();
    ASSERT_EQ(stored.plans.size(), 1);
    EXPECT_EQ(stored.plans.first().destinationIDs, QList<QUuid>{stored.repositories.last().id});
    const auto run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->hasActiveBackupTask(); }));
}

} // namespace
} // namespace halvet
