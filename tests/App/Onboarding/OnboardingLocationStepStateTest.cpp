// The wizard's location step: the connection test by mode and the recovery-kit autofill.
#include "Support/Views/OnboardingWizardFixture.h"

#include "Support/CoordinatorHarness.h"
#include "Support/EngineTimeBound.h"
#include "Support/EventLoopProbe.h"
#include "Support/HeldPipe.h"
#include "Support/RecoveryKitSample.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include "Engine/ResticEngine.h"
#include "Engine/ResticEngineError.h"
#include "Security/MasterKeyGenerator.h"
#include "Views/Components/PathProbeCache.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace halvet {
namespace {

using P = StorageProviderPreset;
using test::drainWorkers;
using test::waitUntil;

// Adds nothing to the shared fixture; it only gives these tests a suite of their own. They script
// the probe's answer through the coordinator's onProbeConnection handler and read what the step
// shows. The end-to-end test at the end is a plain TEST because it builds its own coordinator over
// a real engine.
class OnboardingLocationStepStateTest : public test::OnboardingWizardFixture
{
};

// Each row pairs a mode and a probe answer with the verdict and the text the step must show. The
// same answer means opposite things in the two modes: an unlocked repository is what an import
// looks for, but for a new repository it means the path is already taken.
TEST_F(OnboardingLocationStepStateTest, TheSixOutcomesOfTheConnectionTest)
{
    using K = ConnectionProbeResult::Kind;
    const struct
    {
        bool importing;
        K kind;
        bool verified;
        const char *line;
        // Rows that leave this out report three snapshots; the rows that give 1 check that the
        // text turns to the singular.
        int snapshots = 3;
    } cases[] = {
        {true, K::existingRepositoryUnlocked, true, "✓ Verified (3 snapshots)"},
        {true, K::existingRepositoryUnlocked, true, "✓ Verified (1 snapshot)", 1},
        {false, K::existingRepositoryUnlocked, false, "Repo exists (3 snapshots); import or change prefix"},
        {false, K::existingRepositoryUnlocked, false, "Repo exists (1 snapshot); import or change prefix", 1},
        {true, K::emptyLocationReadyToInitialize, false, "Reachable, but no existing repo at path"},
        {false, K::emptyLocationReadyToInitialize, true, "✓ Reachable & ready to initialize"},
        {true, K::existingRepositoryRequiresKey, true, "✓ Encrypted repo detected (enter key next)"},
        {false, K::existingRepositoryRequiresKey, false, "Existing encrypted repo at path; change prefix"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.line);
        // Set before the wizard opens and replaced in the next round, so the captured entry is the
        // row under test.
        coordinator->onProbeConnection = [&](const RepositoryBackend &, const RepositorySecrets &secrets, std::stop_token) {
            // No key typed yet: the placeholder password.
            EXPECT_EQ(secrets.repositoryPassword, entry.importing ? LocationConnectionTest::placeholderPassword() : secrets.repositoryPassword);
            ConnectionProbeResult result;
            result.kind = entry.kind;
            result.snapshotCount = entry.snapshots;
            return result;
        };
        // A new wizard for each row, so that no outcome, mode or path from the row before can make
        // this one pass.
        const auto wizard = open();
        wizard->setModeIsImport(entry.importing);
        wizard->location()->pickPreset(QStringLiteral("local"));
        // Choosing the preset is not enough to test: the local path is still empty here, and the
        // next line fills it in.
        EXPECT_FALSE(wizard->location()->testEnabled());
        wizard->location()->form()->setLocalPath(QStringLiteral("/srv/backup"));
        runTest(*wizard);
        EXPECT_EQ(wizard->location()->testVerified(), entry.verified);
        // The expected lines hold characters outside ASCII, such as the check mark, so they have
        // to be decoded as UTF-8.
        EXPECT_EQ(wizard->location()->verificationText(), QString::fromUtf8(entry.line));
        // Next does not wait for a good outcome.
        wizard->continueFromLocation();
        // Step 3 is the key step. Rows whose test was not verified reach it too.
        EXPECT_EQ(wizard->step(), 3);
    }
}

// One wizard goes through a failing probe, a cancelled one and two ways of clearing, so each part
// starts from the state the last one left.
TEST_F(OnboardingLocationStepStateTest, FailedCancelledAndClearedTests)
{
    const auto wizard = open();
    wizard->location()->pickPreset(QStringLiteral("local"));
    wizard->location()->form()->setLocalPath(QStringLiteral("/srv/backup"));
    // The return type is spelled out because the body only throws: deduced, it would be void, and
    // the lambda could not stand in for a handler that returns a result.
    coordinator->onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) -> ConnectionProbeResult {
        throw ResticEngineError::timedOut(30);
    };
    runTest(*wizard);
    EXPECT_FALSE(wizard->location()->testVerified());
    // Compared with the description of an equal error, so the test does not depend on the engine's
    // wording.
    EXPECT_EQ(wizard->location()->testError(), ResticEngineError::timedOut(30).description());

    // The probe reports through this flag that it was stopped, while the test polls it; hence the
    // atomic. The probe holds a reference to it, so the test waits for the flag after each stop.
    std::atomic<bool> stopped = false;
    coordinator->onProbeConnection = test::ScriptedCoordinator::probeUntilStopped(stopped);
    wizard->location()->startConnectionTest();
    // The step counts as testing as soon as the start call returns, and its button is off while it
    // does.
    EXPECT_TRUE(wizard->location()->isTesting());
    EXPECT_FALSE(wizard->location()->testEnabled());
    wizard->location()->cancelConnectionTest();
    // Cancelling takes effect on the step at once, without waiting for the probe; the wait below
    // then checks that the stop request really reached the probe.
    EXPECT_FALSE(wizard->location()->isTesting());
    EXPECT_EQ(wizard->location()->testError(), QStringLiteral("Connection test cancelled"));
    ASSERT_TRUE(waitUntil([&] { return stopped.load(); }));

    // A form edit clears the outcome; a mode switch stops a running test and clears it too.
    wizard->location()->form()->setDisplayName(QStringLiteral("x"));
    EXPECT_EQ(wizard->location()->verificationText(), QString());
    // Left at true from the cancelled test, the flag would let the next wait pass without a second
    // stop.
    stopped = false;
    wizard->location()->startConnectionTest();
    // The display name is not one of the tested values: editing it wipes a finished outcome, as
    // above, but leaves a running test alone.
    wizard->location()->form()->setDisplayName(QStringLiteral("y"));
    EXPECT_TRUE(wizard->location()->isTesting());
    wizard->setModeIsImport(true);
    EXPECT_FALSE(wizard->location()->isTesting());
    ASSERT_TRUE(waitUntil([&] { return stopped.load(); }));
    // The stopped probe's answer has come back and was dropped.
    ASSERT_TRUE(drainWorkers(*viewModel));
    // Checked after the workers have drained; sooner, an empty text might only mean that the late
    // answer had not arrived yet.
    EXPECT_EQ(wizard->location()->verificationText(), QString());
}

// Applies a kit that is already parsed, so filling the form and the key is tested apart from
// reading a PDF; the last part then goes through a file.
TEST_F(OnboardingLocationStepStateTest, TheRecoveryKitAutofillFillsTheFormAndConfirmsTheKey)
{
    const auto wizard = open();
    wizard->setModeIsImport(true);
    ParsedRecoveryKit kit;
    kit.repositoryName = QStringLiteral("Archive");
    kit.masterKey = QStringLiteral("HALV-KEY");
    kit.backend = RepositoryBackend::local(QStringLiteral("/srv/archive"));
    wizard->location()->applyRecoveryKit(kit);
    EXPECT_EQ(wizard->location()->form()->draft().preset, P::local);
    EXPECT_EQ(wizard->location()->form()->draft().localPath, QStringLiteral("/srv/archive"));
    EXPECT_EQ(wizard->key()->importPassphrase(), QStringLiteral("HALV-KEY"));
    // The kit's key counts as confirmed without a separate confirmation, which is why the key step
    // is valid straight away.
    EXPECT_TRUE(wizard->key()->confirmed());
    EXPECT_TRUE(wizard->keyStep()->isValid());
    EXPECT_EQ(wizard->key()->recoveryKitNotice(), QStringLiteral("✓ Autofilled repository config and Master Key from Recovery Kit PDF."));

    // The same kit with another backend, applied over the first: the preset must change from local
    // to S3. This configuration carries a region and a bucket but no secret key, so the notice has
    // to ask for it.
    kit.backend = RepositoryBackend::s3(S3BackendConfig::awsS3(QStringLiteral("eu-west-1"), QStringLiteral("bucket")));
    wizard->location()->applyRecoveryKit(kit);
    EXPECT_EQ(wizard->location()->form()->draft().preset, P::awsS3);
    // The wizard shows the notice above the form: the secret key's field is below it.
    EXPECT_EQ(wizard->key()->recoveryKitNotice(),
              QStringLiteral("✓ Autofilled repository config and Master Key from Recovery Kit PDF; enter your Secret Access Key below."));

    // A mode switch clears the notice; a file that is no kit shows its error on the line.
    wizard->setModeIsImport(false);
    // The notice is an optional, so this checks that there is none, not that its text is empty.
    EXPECT_FALSE(wizard->key()->recoveryKitNotice());
    QFile notAKit(home.filePath(QStringLiteral("kit.pdf")));
    ASSERT_TRUE(notAKit.open(QIODevice::WriteOnly));
    notAKit.write("not a pdf");
    notAKit.close();
    wizard->setModeIsImport(true);
    wizard->location()->beginRecoveryKitAutofill();
    wizard->location()->autofillFromRecoveryKitPDF(QUrl::fromLocalFile(notAKit.fileName()));
    // The file is read in the background; the error can be relied on once the reading flag has
    // dropped.
    ASSERT_TRUE(waitUntil([&] { return !wizard->key()->isReadingRecoveryKit(); }));
    EXPECT_TRUE(wizard->location()->testError().has_value());
    EXPECT_FALSE(wizard->location()->testError()->isEmpty());
    // The key comes from the kits applied earlier: neither the mode switches nor the failed
    // reading may erase it.
    EXPECT_EQ(wizard->key()->importPassphrase(), QStringLiteral("HALV-KEY"));
}

// A kit whose reading ends after the switch to a new repository fills nothing and confirms no
// key; read again in the mode it is for, it fills the step.
TEST_F(OnboardingLocationStepStateTest, AKitReadEndingInTheOtherModeIsDropped)
{
    // Kept in a variable because the second reading, at the end, must bring back exactly this key.
    const QString key = MasterKeyGenerator::generateRecoveryKey(13);
    const QByteArray kit = test::recoveryKitPDF(QStringLiteral("Kit Drive"),
                                                RepositoryBackend::local(QStringLiteral("/srv/kit-drive")), key);
    // A pipe under the kit's file name: the reader gets no content until the test releases it, so
    // the mode switch is sure to fall within the reading.
    test::HeldPipe slowKit(home.filePath(QStringLiteral("slow.pdf")));
    ASSERT_TRUE(slowKit.isMade());

    const auto wizard = open();
    wizard->setModeIsImport(true);
    wizard->location()->beginRecoveryKitAutofill();
    wizard->location()->autofillFromRecoveryKitPDF(QUrl::fromLocalFile(home.filePath(QStringLiteral("slow.pdf"))));
    // Without a reading in flight at this point, the switch below would have nothing to drop and
    // the test would prove nothing.
    ASSERT_TRUE(wizard->key()->isReadingRecoveryKit());
    wizard->setModeIsImport(false);
    // The bytes are those of a complete kit, so the mode switch is what keeps it from being
    // applied, not its content.
    slowKit.release(kit);
    ASSERT_TRUE(waitUntil([&] { return !wizard->key()->isReadingRecoveryKit(); }));
    // Cloudflare R2 is the preset a fresh wizard starts with, so the form has not been touched.
    EXPECT_EQ(wizard->location()->form()->draft().preset, P::cloudflareR2);
    EXPECT_EQ(wizard->location()->form()->draft().displayName, QString());
    EXPECT_EQ(wizard->key()->importPassphrase(), QString());
    EXPECT_FALSE(wizard->key()->confirmed());
    EXPECT_FALSE(wizard->keyStep()->isValid());
    EXPECT_FALSE(wizard->key()->recoveryKitNotice());
    // A dropped kit is not a failed one: no error is shown for it.
    EXPECT_FALSE(wizard->location()->testError());

    QFile file(home.filePath(QStringLiteral("kit.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The same bytes as before, now in an ordinary file and read in import mode to the end.
    file.write(kit);
    file.close();
    wizard->setModeIsImport(true);
    wizard->location()->autofillFromRecoveryKitPDF(QUrl::fromLocalFile(file.fileName()));
    ASSERT_TRUE(waitUntil([&] { return !wizard->key()->isReadingRecoveryKit(); }));
    EXPECT_EQ(wizard->location()->form()->draft().localPath, QStringLiteral("/srv/kit-drive"));
    EXPECT_EQ(wizard->key()->importPassphrase(), key);
    EXPECT_TRUE(wizard->key()->confirmed());
}

// Over the real coordinator and restic: a test in flight belongs to the values it was started
// with. An edit of them stops it; an edit of anything else lets it end.
TEST(OnboardingLocationStepEndToEndTest, AnEditOfTheTestedValuesStopsTheTest)
{
    if (!QFileInfo(test::TestPaths::resticExecutable()).isExecutable())
        HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
    // Shared by the setup and the last wait, since real restic runs can need far longer than a
    // scripted answer.
    constexpr std::chrono::seconds kResticLimit(120);
    test::PrivateRuntimeFolder runtime;
    test::CoordinatorHarness harness(std::make_shared<ResticEngine>(test::TestPaths::resticExecutable()),
                                     test::CoordinatorHarness::Workspace::jsonFile);
    test::ViewModelEnvironment environment;
    // The view model shares the harness's coordinator, which outlives it.
    const auto viewModel = environment.makeViewModel(
        std::shared_ptr<CoordinatorService>(&harness.coordinator(), [](CoordinatorService *) {}));
    // The expected texts below are English, so the language must not depend on the machine.
    viewModel->settings().setAppLanguage(AppLanguage::en);

    const QString passphrase = QStringLiteral("wizard step key 1");
    const QString existing = harness.makeFolder(QStringLiteral("existing"));
    {
        // Lives only for this block, so the limit covers the setup and not the connection tests
        // that follow.
        test::EngineTimeBound bound(kResticLimit);
        const RepositoryProfile made = harness.coordinator().createStorageLocation(
            QStringLiteral("Elsewhere"), RepositoryBackend::local(existing), RepositorySecrets{passphrase, {}, {}, {}, {}},
            bound.token());
        // Drops the location from the workspace while the repository stays in its folder, as the
        // last test shows by opening it. The step thus meets a repository that the application
        // does not list.
        harness.coordinator().deleteRepository(made.id);
    }

    // No wizard here: the draft stands in for its key step, and setImporting for its mode switch.
    // The draft and the path cache are declared before the step they are passed to, so they
    // outlive it.
    KeyDraft key;
    key.setImporting(true);
    key.setImportPassphrase(passphrase);
    PathProbeCache pathProbes;
    OnboardingLocationStepState step(viewModel->settings(), viewModel->locations(), &key, pathProbes);
    step.pickPreset(QStringLiteral("local"));
    step.form()->setLocalPath(existing);
    step.startConnectionTest();
    ASSERT_TRUE(step.isTesting());
    // The path is a tested value: changing it ends the test at once and leaves the line empty.
    step.form()->setLocalPath(harness.makeFolder(QStringLiteral("empty")));
    EXPECT_FALSE(step.isTesting());
    EXPECT_EQ(step.verificationText(), QString());

    step.form()->setLocalPath(existing);
    step.startConnectionTest();
    // When importing, the passphrase is a tested value too; one more character is enough to stop
    // the test.
    key.setImportPassphrase(passphrase + QStringLiteral("x"));
    EXPECT_FALSE(step.isTesting());

    // Back to the right passphrase, so the third test can succeed if it is left to run.
    key.setImportPassphrase(passphrase);
    step.startConnectionTest();
    step.form()->setDisplayName(QStringLiteral("Archive"));
    EXPECT_TRUE(step.isTesting());
    ASSERT_TRUE(waitUntil([&] { return !step.isTesting(); }, kResticLimit));
    EXPECT_TRUE(step.testVerified());
    // The repository was created without a backup, so the count is zero, and zero takes the
    // plural.
    EXPECT_EQ(step.verificationText(), QStringLiteral("✓ Verified (0 snapshots)"));
}

} // namespace
} // namespace halvet
