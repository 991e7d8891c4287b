#include "Views/Components/KeyDraft.h"

#include "Support/AwaitTask.h"
#include "Support/HeldPipe.h"
#include "Support/RecoveryKitSample.h"

#include "Security/MasterKeyGenerator.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::waitUntil;

// A draft in English that counts how often the screen's own rule ran.
class KeyDraftTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        key.setLanguage(AppLanguage::en);
        key.setOnKeyChange([this] { ++ruleRuns; });
    }

    KeyDraft key;
    int ruleRuns = 0;
};

TEST_F(KeyDraftTest, AFreshDraftHoldsAGeneratedKeyNotYetConfirmed)
{
    EXPECT_FALSE(key.importing());
    EXPECT_TRUE(key.useRandomKey());
    EXPECT_TRUE(key.masterKey().startsWith(QStringLiteral("HALV-")));
    EXPECT_EQ(key.masterKey().split(QLatin1Char('-')).size(), 14);
    EXPECT_EQ(key.activeKey(), key.masterKey());
    EXPECT_TRUE(key.strengthIsHigh());
    EXPECT_FALSE(key.confirmed());
    EXPECT_FALSE(key.isComplete());
    EXPECT_NE(KeyDraft().masterKey(), key.masterKey());
}

// Any other key in effect takes the confirmation away and runs the screen's rule: a repository
// must never be made with a key the user did not keep.
TEST_F(KeyDraftTest, TheConfirmationHoldsOnlyForTheKeyItWasGivenFor)
{
    const struct
    {
        const char *name;
        std::function<void(KeyDraft &)> change;
    } changes[] = {
        {"regenerate", [](KeyDraft &k) { k.regenerate(); }},
        {"to custom", [](KeyDraft &k) { k.setUseRandomKey(false); }},
        {"typing", [](KeyDraft &k) { k.setMasterKey(k.masterKey() + QStringLiteral("x")); }},
        {"back to random", [](KeyDraft &k) { k.setUseRandomKey(true); }},
        {"mode", [](KeyDraft &k) { k.setImporting(true); }},
        {"typing the passphrase", [](KeyDraft &k) { k.setImportPassphrase(k.importPassphrase() + QStringLiteral("x")); }},
        {"mode back", [](KeyDraft &k) { k.setImporting(false); }},
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.name);
        if (key.activeKey().isEmpty())
            key.importing() ? key.setImportPassphrase(QStringLiteral("existing")) : key.setMasterKey(QStringLiteral("typed key"));
        key.setConfirmed(true);
        ASSERT_TRUE(key.isComplete());
        const int runs = ruleRuns;
        change.change(key);
        EXPECT_FALSE(key.confirmed());
        EXPECT_FALSE(key.isComplete());
        EXPECT_EQ(ruleRuns, runs + 1);
    }

    // Setting what is already there is no change.
    key.setConfirmed(true);
    const int runs = ruleRuns;
    key.setMasterKey(key.masterKey());
    key.setImportPassphrase(key.importPassphrase());
    key.setUseRandomKey(key.useRandomKey());
    key.setImporting(key.importing());
    EXPECT_TRUE(key.confirmed());
    EXPECT_EQ(ruleRuns, runs);
}

TEST_F(KeyDraftTest, GeneratedTypedAndImportedKeys)
{
    const QString generated = key.masterKey();

    // A passphrase of the user's own starts empty, and reads weak.
    key.setUseRandomKey(false);
    EXPECT_EQ(key.masterKey(), QString());
    EXPECT_EQ(key.strengthText(), QStringLiteral("Strength: Weak (~0 bits)"));
    EXPECT_FALSE(key.strengthIsHigh());
    key.setMasterKey(QStringLiteral("correct horse battery staple jumps over"));
    EXPECT_TRUE(key.strengthText().startsWith(QStringLiteral("Strength: ")));
    key.setLanguage(AppLanguage::zhHans);
    EXPECT_TRUE(key.strengthText().startsWith(QStringLiteral("强度评估：")));
    key.setLanguage(AppLanguage::en);

    // A key of blanks never counts, whatever its estimate.
    key.setMasterKey(QStringLiteral("                      "));
    key.setConfirmed(true);
    EXPECT_FALSE(key.isComplete());

    // Random again: a new key.
    key.setUseRandomKey(true);
    EXPECT_NE(key.masterKey(), generated);
    EXPECT_TRUE(key.masterKey().startsWith(QStringLiteral("HALV-")));

    // Importing and back keeps the key shown; the passphrase is a field of its own, held exactly
    // as typed.
    const QString shown = key.masterKey();
    key.setImporting(true);
    EXPECT_EQ(key.activeKey(), QString());
    key.setImportPassphrase(QStringLiteral("  "));
    key.setConfirmed(true);
    EXPECT_FALSE(key.isComplete());
    key.setImportPassphrase(QStringLiteral(" key "));
    key.setConfirmed(true);
    EXPECT_TRUE(key.isComplete());
    EXPECT_EQ(key.activeKey(), QStringLiteral(" key "));
    key.setImporting(false);
    EXPECT_EQ(key.masterKey(), shown);
    EXPECT_EQ(key.activeKey(), shown);

    // "Copy Key" hands the master key to the clipboard; with none given it does nothing.
    key.copyKey();
    QString copied;
    key.setCopyToClipboard([&](const QString &text) { copied = text; });
    key.copyKey();
    EXPECT_EQ(copied, shown);
}

TEST_F(KeyDraftTest, ARecoveryKitFillsThePassphraseAsAKeptKey)
{
    key.setImporting(true);
    ParsedRecoveryKit kit;
    kit.repositoryName = QStringLiteral("Archive");
    kit.masterKey = QStringLiteral("HALV-KEY");
    kit.backend = RepositoryBackend::local(QStringLiteral("/srv/archive"));
    const int runs = ruleRuns;
    key.applyRecoveryKit(kit, StorageProviderPreset::local);
    EXPECT_EQ(key.importPassphrase(), QStringLiteral("HALV-KEY"));
    EXPECT_TRUE(key.confirmed());
    EXPECT_TRUE(key.isComplete());
    EXPECT_EQ(ruleRuns, runs + 1);
    EXPECT_EQ(key.recoveryKitNotice(), QStringLiteral("✓ Autofilled repository config and Master Key from Recovery Kit PDF."));
    key.applyRecoveryKit(kit, StorageProviderPreset::awsS3);
    EXPECT_EQ(key.recoveryKitNotice(),
              QStringLiteral("✓ Autofilled repository config and Master Key from Recovery Kit PDF; enter your Secret Access Key above."));
    key.clearRecoveryKitNotice();
    EXPECT_FALSE(key.recoveryKitNotice());

    // A file that is no kit: the reason comes back, and the key stays.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile notAKit(folder.filePath(QStringLiteral("kit.pdf")));
    ASSERT_TRUE(notAKit.open(QIODevice::WriteOnly));
    notAKit.write("not a pdf");
    notAKit.close();
    int answers = 0;
    QString failure;
    const auto done = [&](const std::optional<ParsedRecoveryKit> &read, const QString &reason) {
        ++answers;
        EXPECT_FALSE(read);
        failure = reason;
    };
    key.readRecoveryKit(QUrl(QStringLiteral("https://example.invalid/kit.pdf")), done);
    EXPECT_FALSE(key.isReadingRecoveryKit());
    key.readRecoveryKit(QUrl::fromLocalFile(notAKit.fileName()), done);
    EXPECT_TRUE(key.isReadingRecoveryKit());
    ASSERT_TRUE(waitUntil([&] { return !key.isReadingRecoveryKit(); }));
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Failed to parse Recovery Kit PDF: "))) << failure.toStdString();
    EXPECT_EQ(key.importPassphrase(), QStringLiteral("HALV-KEY"));
}

// A second request while a read still waits (on a drive that does not answer) is not lost: the
// newest request wins, and the answer of the read it overtook is dropped, also when it comes last.
TEST_F(KeyDraftTest, TheNewestReadOfAKitWins)
{
    key.setImporting(true);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString newestKey = MasterKeyGenerator::generateRecoveryKey(13);
    QFile newest(folder.filePath(QStringLiteral("newest.pdf")));
    ASSERT_TRUE(newest.open(QIODevice::WriteOnly));
    newest.write(test::recoveryKitPDF(QStringLiteral("Newest"), RepositoryBackend::local(QStringLiteral("/srv/newest")), newestKey));
    newest.close();
    test::HeldPipe slow(folder.filePath(QStringLiteral("slow.pdf")));
    ASSERT_TRUE(slow.isMade());

    QStringList answered;
    const auto done = [&](const std::optional<ParsedRecoveryKit> &kit, const QString &failure) {
        answered.append(kit ? kit->masterKey : failure);
    };
    key.readRecoveryKit(QUrl::fromLocalFile(folder.filePath(QStringLiteral("slow.pdf"))), done);
    key.readRecoveryKit(QUrl::fromLocalFile(newest.fileName()), done);
    ASSERT_TRUE(waitUntil([&] { return !answered.isEmpty(); }));
    EXPECT_EQ(answered, QStringList{newestKey});
    EXPECT_TRUE(key.isReadingRecoveryKit());

    slow.release(test::recoveryKitPDF(QStringLiteral("Slow"), RepositoryBackend::local(QStringLiteral("/srv/slow")),
                                      MasterKeyGenerator::generateRecoveryKey(13)));
    ASSERT_TRUE(waitUntil([&] { return !key.isReadingRecoveryKit(); }));
    EXPECT_EQ(answered, QStringList{newestKey});
}

} // namespace
} // namespace halvet
