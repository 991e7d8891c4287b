// The wizard's key step: its rules over the key and the draft recovery kit.
#include "Support/Views/OnboardingWizardFixture.h"

#include "Security/RecoveryKitPDFParser.h"

#include <QFile>
#include <functional>

namespace halvet {
namespace {

using P = StorageProviderPreset;
using test::waitUntil;

// Adds nothing to the fixture but a suite name of its own; open(), home, environment, coordinator
// and viewModel come from the base.
class OnboardingKeyStepStateTest : public test::OnboardingWizardFixture
{
};

// The wizard's own rule over the key's: any new key takes the export notice away with the
// confirmation, since the kit written names the old key.
TEST_F(OnboardingKeyStepStateTest, EveryKeyChangeClearsTheExportNotice)
{
    const struct
    {
        const char *name;
        std::function<void(OnboardingWizardState &)> change;
    } cases[] = {
        {"regenerate", [](OnboardingWizardState &w) { w.key()->regenerate(); }},
        {"to custom", [](OnboardingWizardState &w) { w.key()->setUseRandomKey(false); }},
        {"back to random", [](OnboardingWizardState &w) {
             // Leaving random mode already takes the confirmation away, and so does typing, so it
             // is set again last. Otherwise the check on confirmed() would pass even if switching
             // back to random did nothing.
             w.key()->setUseRandomKey(false);
             w.key()->setMasterKey(QStringLiteral("typed passphrase"));
             w.key()->setConfirmed(true);
             w.key()->setUseRandomKey(true);
         }},
        {"typing", [](OnboardingWizardState &w) { w.key()->setMasterKey(w.key()->masterKey() + QStringLiteral("x")); }},
        {"typing the passphrase", [](OnboardingWizardState &w) {
             // The mode switch clears the confirmation by itself, as the last case shows;
             // confirming again leaves the typed passphrase something to clear.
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
        wizard->location()->pickPreset(QStringLiteral("local"));
        wizard->location()->form()->setLocalPath(QStringLiteral("/srv/backup"));
        // The answer has to be queued before the export asks for a file; with none queued the
        // panel counts as cancelled.
        environment.filePanels->answerNext(kit);
        test::await(wizard->keyStep()->runDraftRecoveryKitExport());
        // Nothing here calls setConfirmed(), so the export itself confirmed the key. Both asserts
        // fix the starting state: without them the checks after the change could pass on a wizard
        // that never had a notice.
        ASSERT_TRUE(wizard->key()->confirmed());
        ASSERT_TRUE(wizard->keyStep()->exportNotice());
        entry.change(*wizard);
        EXPECT_FALSE(wizard->key()->confirmed());
        EXPECT_FALSE(wizard->keyStep()->exportNotice());
        EXPECT_FALSE(wizard->keyStep()->isValid());
    }
}

// The key's own rules are KeyDraft's; the step's are the title, the export and Next.
TEST_F(OnboardingKeyStepStateTest, TheKeyStepRules)
{
    const auto wizard = open();
    KeyDraft &key = *wizard->key();
    EXPECT_EQ(text(*wizard, "step3Title"), QStringLiteral("Save Encryption Key & Recovery Kit"));
    key.setConfirmed(true);
    EXPECT_TRUE(wizard->keyStep()->isValid());

    // A passphrase of the user's own starts empty and cannot be exported, nor one of blanks.
    key.setUseRandomKey(false);
    EXPECT_FALSE(wizard->keyStep()->customExportEnabled());
    // The key is set before the confirmation because a key change withdraws it. In the other order
    // isValid() would be false for want of a confirmation, and the blanks would go untested.
    key.setMasterKey(QStringLiteral("   "));
    key.setConfirmed(true);
    EXPECT_FALSE(wizard->keyStep()->isValid());
    EXPECT_FALSE(wizard->keyStep()->customExportEnabled());
    // Typing has just withdrawn the confirmation, yet export is enabled: it depends on the key's
    // text alone, as it must when exporting is one way to confirm.
    key.setMasterKey(QStringLiteral("correct horse battery staple jumps over"));
    EXPECT_TRUE(wizard->keyStep()->customExportEnabled());

    // Import mode: a passphrase of spaces does not count.
    wizard->setModeIsImport(true);
    EXPECT_TRUE(key.importing());
    EXPECT_EQ(text(*wizard, "step3Title"), QStringLiteral("Enter Repository Passphrase"));
    key.setImportPassphrase(QStringLiteral("  "));
    key.setConfirmed(true);
    EXPECT_FALSE(wizard->keyStep()->isValid());
    // Called directly, without the button, so the method has to refuse an invalid key itself. The
    // test never walked the wizard to step 3, so it checks only that step 4 is not reached.
    wizard->continueFromKey();
    EXPECT_NE(wizard->step(), 4);
    // Spaces around a passphrase do not invalidate it; only one made up wholly of blanks is
    // refused.
    key.setImportPassphrase(QStringLiteral(" key "));
    key.setConfirmed(true);
    EXPECT_TRUE(wizard->keyStep()->isValid());
    wizard->continueFromKey();
    EXPECT_EQ(wizard->step(), 4);
}

TEST_F(OnboardingKeyStepStateTest, TheDraftKitNamesWhatIsKnownAndGetsASafeFileName)
{
    const auto wizard = open();
    wizard->location()->pickPreset(QStringLiteral("local"));
    wizard->location()->form()->setDisplayName(QStringLiteral("Disk 2/Offsite: A"));
    wizard->location()->form()->setLocalPath(home.filePath(QStringLiteral("repo")));

    // The engine info is not loaded yet, so the version reads "unknown"; a draft has no repository
    // ID, and a local folder leaves the S3 fields empty.
    RecoveryKitPayload payload = wizard->keyStep()->draftRecoveryKitPayload();
    EXPECT_EQ(payload.resticVersion, QStringLiteral("unknown"));
    EXPECT_EQ(payload.providerName, QStringLiteral("External Drive / Local Folder"));
    EXPECT_EQ(payload.masterKey, wizard->key()->masterKey());
    EXPECT_FALSE(payload.repositoryID);
    EXPECT_FALSE(payload.s3Region);
    EXPECT_FALSE(payload.s3BucketLookup);
    EXPECT_FALSE(payload.s3AccessKeyIDHint);
    coordinator->onLoadEngineInfo = [](std::stop_token) {
        EngineBinaryInfo info;
        info.version = QStringLiteral("0.16.4");
        return info;
    };
    test::await(viewModel->systemStatus().loadEngineInfo());
    // The payload is built afresh on each call, so it picks up the version loaded since the first
    // one.
    EXPECT_EQ(wizard->keyStep()->draftRecoveryKitPayload().resticVersion, QStringLiteral("0.16.4"));

    // A cancelled panel changes nothing.
    test::await(wizard->keyStep()->runDraftRecoveryKitExport());
    ASSERT_EQ(environment.filePanels->saveRequests().size(), 1);
    // Spaces and the slash become hyphens, and the colon with the space after it leaves just one:
    // "Disk 2/Offsite: A" gives Disk-2-Offsite-A.
    EXPECT_EQ(environment.filePanels->saveRequests().first().proposedFileName,
              QStringLiteral("Halvet-Recovery-Kit-Disk-2-Offsite-A.pdf"));
    EXPECT_FALSE(wizard->key()->confirmed());
    EXPECT_FALSE(wizard->keyStep()->exportNotice());

    const QString destination = home.filePath(QStringLiteral("kits/draft.pdf"));
    environment.filePanels->answerNext(destination);
    test::await(wizard->keyStep()->runDraftRecoveryKitExport());
    EXPECT_TRUE(wizard->key()->confirmed());
    EXPECT_EQ(wizard->keyStep()->exportNotice(), QStringLiteral("✓ Exported Recovery Kit PDF to draft.pdf"));
    // Reading the PDF back shows that the name inside keeps its slash and colon; only the proposed
    // file name is altered.
    const ParsedRecoveryKit read = RecoveryKitPDFParser::parse(destination);
    EXPECT_EQ(read.masterKey, wizard->key()->masterKey());
    EXPECT_EQ(read.repositoryName, QStringLiteral("Disk 2/Offsite: A"));
    EXPECT_TRUE(coordinator->calls().filter(QStringLiteral("exportRecoveryKitPDF")).isEmpty());

    // A kit that cannot be written goes to the banner; the key stays unconfirmed.
    wizard->key()->regenerate();
    // A plain file stands where the destination needs a folder, so file/kit.pdf cannot be created
    // whatever the user's permissions.
    QFile blocker(home.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    environment.filePanels->answerNext(home.filePath(QStringLiteral("file/kit.pdf")));
    test::await(wizard->keyStep()->runDraftRecoveryKitExport());
    EXPECT_FALSE(wizard->key()->confirmed());
    EXPECT_TRUE(viewModel->activity().activeErrorMessage().has_value());
}

} // namespace
} // namespace halvet
