// The credential store contract, run against the in-memory store and against the keyring store
// on a real gnome-keyring (private session).
#include "Security/CredentialStoreError.h"
#include "Security/InMemoryCredentialStore.h"
#include "Security/SecretServiceCredentialStore.h"
#include "Support/SecretServiceTestSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace halvet {
namespace {

// One store to run the contract against. The name becomes the test's suffix, so it must be unique
// and made of letters, digits or underscores.
struct StoreFactory
{
    const char *name;
    // Returns null when the store is not available, which SetUp() turns into a failure.
    std::function<std::unique_ptr<CredentialStoring>()> make;
};

std::unique_ptr<CredentialStoring> makeKeyringStore()
{
    auto &session = test::SecretServiceTestSession::shared();
    if (!session.isRunning())
        return nullptr;
    return std::make_unique<SecretServiceCredentialStore>(QStringLiteral("app.halvet.Test.contract.credentials"));
}

// Each test gets a new store object, but keyring items can outlive it. The tests therefore use
// random identifiers and delete what they save.
class CredentialStoringTest : public ::testing::TestWithParam<StoreFactory>
{
protected:
    void SetUp() override
    {
        store = GetParam().make();
        // A fatal failure in SetUp() keeps the test body from running, so the tests can use
        // `store` without a null check.
        if (!store)
            FAIL() << "no keyring: " << test::SecretServiceTestSession::shared().errorString().toStdString();
    }

    std::unique_ptr<CredentialStoring> store;
};

// Sets the second and third fields, which kUnicodeSecrets leaves unset. Saving one over the other
// thus shows whether old values linger.
const RepositorySecrets kS3Secrets{QStringLiteral("HALV-ABCD-EFGH"), QStringLiteral("AKIAEXAMPLE"),
                                   QStringLiteral("secret/with+chars"), std::nullopt, std::nullopt};
// Non-ASCII text and quotation marks show whether a store keeps text intact.
const RepositorySecrets kUnicodeSecrets{QStringLiteral("口令 ✓ \"quoted\""), std::nullopt, std::nullopt,
                                        QStringLiteral(""), QStringLiteral("sftp-pw")};

TEST_P(CredentialStoringTest, SavedSecretsReadBackAndASecondSaveReplacesThem)
{
    const QUuid id = QUuid::createUuid();
    EXPECT_FALSE(store->hasSecrets(id));

    store->saveSecrets(kS3Secrets, id, QStringLiteral("Offsite"));
    EXPECT_TRUE(store->hasSecrets(id));
    EXPECT_EQ(store->loadSecrets(id), kS3Secrets);

    // Same identifier but a new label: the item must be replaced, not joined by a second one.
    store->saveSecrets(kUnicodeSecrets, id, QStringLiteral("Renamed"));
    EXPECT_EQ(store->loadSecrets(id), kUnicodeSecrets);
    store->deleteSecrets(id);
}

TEST_P(CredentialStoringTest, ItemsOfDifferentIdentifiersAreIndependent)
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    store->saveSecrets(kS3Secrets, first, QStringLiteral("A"));
    store->saveSecrets(kUnicodeSecrets, second, QStringLiteral("B"));
    // Deletes one of two items and then checks both, so a delete that reaches too far is noticed.
    store->deleteSecrets(first);
    EXPECT_FALSE(store->hasSecrets(first));
    EXPECT_EQ(store->loadSecrets(second), kUnicodeSecrets);
    store->deleteSecrets(second);
}

TEST_P(CredentialStoringTest, ReadingAMissingItemFailsWithItsIdentifier)
{
    const QUuid id = QUuid::createUuid();
    // Catches the error by hand instead of using EXPECT_THROW, because its identifier and text are
    // compared as well.
    try {
        store->loadSecrets(id);
        FAIL() << "loaded secrets that were never saved";
    } catch (const CredentialStoreError &error) {
        EXPECT_EQ(error, CredentialStoreError::itemNotFound(id));
        // QUuid gives lower-case digits, while the message is expected to hold them in upper case
        // and without braces.
        const QString upper = id.toString(QUuid::WithoutBraces).toUpper();
        EXPECT_EQ(error.description(), QStringLiteral("Credentials not found in keyring for ID ") + upper + ".");
    }
}

TEST_P(CredentialStoringTest, DeletingTwiceSucceedsBothTimes)
{
    const QUuid id = QUuid::createUuid();
    store->saveSecrets(kS3Secrets, id, QStringLiteral("Gone"));
    EXPECT_NO_THROW(store->deleteSecrets(id));
    // The item is already gone here, and deleting it must still not throw, unlike loading it
    // below.
    EXPECT_NO_THROW(store->deleteSecrets(id));
    EXPECT_FALSE(store->hasSecrets(id));
    EXPECT_THROW(store->loadSecrets(id), CredentialStoreError);
}

// Runs the four contract tests once per store, eight in all, with names ending in /InMemory or
// /Keyring.
INSTANTIATE_TEST_SUITE_P(Stores, CredentialStoringTest,
                         ::testing::Values(StoreFactory{"InMemory", [] { return std::unique_ptr<CredentialStoring>(
                                                                              std::make_unique<InMemoryCredentialStore>()); }},
                                           StoreFactory{"Keyring", makeKeyringStore}),
                         [](const ::testing::TestParamInfo<StoreFactory> &info) { return std::string(info.param.name); });

// Covers the constructor that takes initial items, which the shared contract does not reach. The
// last check makes sure that an unknown identifier is not reported as present.
TEST(InMemoryCredentialStoreTest, StartsWithItsInitialItems)
{
    const QUuid id = QUuid::createUuid();
    InMemoryCredentialStore store({{id, kS3Secrets}});
    EXPECT_TRUE(store.hasSecrets(id));
    EXPECT_EQ(store.loadSecrets(id), kS3Secrets);
    EXPECT_FALSE(store.hasSecrets(QUuid::createUuid()));
}

} // namespace
} // namespace halvet
