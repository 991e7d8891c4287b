#include "Security/CredentialStoreError.h"
#include "Security/SecretServiceCredentialStore.h"
#include "Support/SecretServiceTestSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace halvet {
namespace {

using test::SecretServiceTestSession;

const QString kService = QStringLiteral("app.halvet.Test.keyring.credentials");

class SecretServiceCredentialStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session().isRunning()) << session().errorString().toStdString();
    }

    static SecretServiceTestSession &session() { return SecretServiceTestSession::shared(); }

    // The items secret-tool finds for the store's attributes: one block per item.
    static QStringList itemsFor(const QString &service, const QUuid &id)
    {
        const auto output = session().secretTool({QStringLiteral("search"), QStringLiteral("--all"),
                                                  QStringLiteral("service"), service, QStringLiteral("account"),
                                                  CredentialStoreError::canonicalText(id)});
        if (!output)
            return {};
        QStringList blocks = QString::fromUtf8(*output).split(QRegularExpression(QStringLiteral("^\\[/"),
                                                                                  QRegularExpression::MultilineOption));
        blocks.removeFirst();
        return blocks;
    }

    // Plants an item in the store's own schema with any secret, as a damaged or foreign item.
    static bool plantItem(const QUuid &id, const QByteArray &secret)
    {
        return session()
            .secretTool({QStringLiteral("store"), QStringLiteral("--label=planted"), QStringLiteral("xdg:schema"),
                         QStringLiteral("app.halvet.Halvet.Credentials"), QStringLiteral("service"), kService,
                         QStringLiteral("account"), CredentialStoreError::canonicalText(id)},
                        secret)
            .has_value();
    }
};

const RepositorySecrets kSecrets{QStringLiteral("HALV-TEST-KEY0-0000"), std::nullopt, std::nullopt, std::nullopt,
                                 QStringLiteral("ssh-password")};

TEST_F(SecretServiceCredentialStoreTest, OneItemWithServiceAccountLabelAndJSONIsReplacedNotDuplicated)
{
    SecretServiceCredentialStore store(kService);
    const QUuid id = QUuid::createUuid();
    store.saveSecrets(kSecrets, id, QStringLiteral("NAS at home"));

    QStringList items = itemsFor(kService, id);
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0].contains(QStringLiteral("label = Halvet — NAS at home\n"))) << items[0].toStdString();
    EXPECT_TRUE(items[0].contains(QStringLiteral("secret = ") + QString::fromUtf8(kSecrets.toJson()) + "\n"));
    EXPECT_TRUE(items[0].contains(QStringLiteral("attribute.account = ") + id.toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_TRUE(items[0].contains(QStringLiteral("attribute.service = ") + kService));

    RepositorySecrets changed = kSecrets;
    changed.sftpPassword = QStringLiteral("new-password");
    store.saveSecrets(changed, id, QStringLiteral("NAS upstairs"));
    items = itemsFor(kService, id);
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0].contains(QStringLiteral("label = Halvet — NAS upstairs\n")));
    EXPECT_EQ(store.loadSecrets(id), changed);
    store.deleteSecrets(id);
    EXPECT_TRUE(itemsFor(kService, id).isEmpty());
}

TEST_F(SecretServiceCredentialStoreTest, UnreadableItemsFailToDecodeButStillCount)
{
    SecretServiceCredentialStore store(kService);
    for (const QByteArray &secret : {QByteArray("not json"), QByteArray(R"({"sftpPassword":"x"})"),
                                     QByteArray(R"({"repositoryPassword":42})")}) {
        SCOPED_TRACE(secret.toStdString());
        const QUuid id = QUuid::createUuid();
        ASSERT_TRUE(plantItem(id, secret));
        EXPECT_TRUE(store.hasSecrets(id));
        try {
            store.loadSecrets(id);
            ADD_FAILURE() << "decoded an unreadable item";
        } catch (const CredentialStoreError &error) {
            EXPECT_EQ(error, CredentialStoreError::decodingFailed());
            EXPECT_EQ(error.description(), QStringLiteral("Failed to decode credentials stored in keyring."));
        }
        store.deleteSecrets(id);
    }
}

TEST_F(SecretServiceCredentialStoreTest, AnotherServiceNameSeesNoneOfTheItems)
{
    SecretServiceCredentialStore store(kService);
    SecretServiceCredentialStore other(QStringLiteral("app.halvet.Other.credentials"));
    const QUuid id = QUuid::createUuid();
    store.saveSecrets(kSecrets, id, QStringLiteral("Mine"));
    EXPECT_FALSE(other.hasSecrets(id));
    EXPECT_THROW(other.loadSecrets(id), CredentialStoreError);
    other.deleteSecrets(id);
    EXPECT_EQ(store.loadSecrets(id), kSecrets);
    store.deleteSecrets(id);
}

TEST(SecretServiceCredentialStoreNames, ServiceNameIsTheBundleIdentifierWithCredentials)
{
    EXPECT_EQ(SecretServiceCredentialStore::defaultServiceName(), QStringLiteral("app.halvet.Halvet.credentials"));
    EXPECT_EQ(SecretServiceCredentialStore().serviceName(), QStringLiteral("app.halvet.Halvet.credentials"));
}

// ---- Keyrings that cannot serve: each case runs in a child process with its own session bus
// (a process keeps the first session bus it connects to).

const char *const kProbeOperation = "HALVET_KEYRING_PROBE";
const char *const kProbeIdentifier = "HALVET_KEYRING_PROBE_ID";
const char *const kProbeTimeout = "HALVET_KEYRING_PROBE_TIMEOUT_MS";

const RepositorySecrets kOtherSecrets{QStringLiteral("HALV-TEST-KEY1-1111"), std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt};

// The child's side: store operations (separated by ",") on one store, each with a 1.5 s bound
// (or the one given); prints what each did, separated by ";".
TEST(SecretServiceProbe, DISABLED_Run)
{
    const QString operations = qEnvironmentVariable(kProbeOperation);
    if (operations.isEmpty())
        GTEST_SKIP() << "run by SecretServiceUnavailableTest only";
    const int timeoutMs = qEnvironmentVariableIntValue(kProbeTimeout);
    SecretServiceCredentialStore store(kService, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 1500));
    const QUuid id = QUuid::fromString(qEnvironmentVariable(kProbeIdentifier));
    QStringList results;
    for (const QString &operation : operations.split(QLatin1Char(','))) {
        QString result;
        try {
            if (operation == QLatin1String("save")) {
                store.saveSecrets(kSecrets, id, QStringLiteral("probe"));
                result = QStringLiteral("ok");
            } else if (operation == QLatin1String("save-other")) {
                store.saveSecrets(kOtherSecrets, id, QStringLiteral("probe"));
                result = QStringLiteral("ok");
            } else if (operation == QLatin1String("load")) {
                result = store.loadSecrets(id) == kSecrets ? QStringLiteral("ok") : QStringLiteral("other secrets");
            } else if (operation == QLatin1String("delete")) {
                store.deleteSecrets(id);
                result = QStringLiteral("ok");
            } else if (operation == QLatin1String("has")) {
                result = store.hasSecrets(id) ? QStringLiteral("true") : QStringLiteral("false");
            }
        } catch (const CredentialStoreError &error) {
            result = QStringLiteral("error %1: %2").arg(int(error.kind())).arg(error.description());
        }
        results << result;
    }
    std::printf("PROBE-RESULT %s\n", results.join(QLatin1Char(';')).toUtf8().constData());
    std::fflush(stdout);
}

struct ProbeOutcome
{
    QString result;
    qint64 elapsedMs = 0;
};

ProbeOutcome runProbe(const QProcessEnvironment &environment, const QString &operation, const QUuid &id)
{
    QProcessEnvironment childEnvironment = environment;
    childEnvironment.insert(QString::fromLatin1(kProbeOperation), operation);
    childEnvironment.insert(QString::fromLatin1(kProbeIdentifier), id.toString());
    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SecretServiceProbe.DISABLED_Run"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(5000);
        return {QStringLiteral("probe hung"), timer.elapsed()};
    }
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const auto match = QRegularExpression(QStringLiteral("^PROBE-RESULT (.*)$"), QRegularExpression::MultilineOption)
                           .match(output);
    return {match.hasMatch() ? match.captured(1) : QStringLiteral("no result: ") + output, timer.elapsed()};
}

const QString kKeychainFailure = QStringLiteral("error %1: Linux keyring error (").arg(int(CredentialStoreError::Kind::keychainFailure));

TEST(SecretServiceUnavailableTest, ALockedKeyringRefusesClearlyAndAtOnce)
{
    SecretServiceTestSession session(SecretServiceTestSession::Keyring::unlocked);
    ASSERT_TRUE(session.isRunning()) << session.errorString().toStdString();
    const QUuid id = QUuid::createUuid();
    ASSERT_EQ(runProbe(session.environment(), QStringLiteral("save"), id).result, QStringLiteral("ok"));
    ASSERT_TRUE(session.lockKeyring());

    const ProbeOutcome save = runProbe(session.environment(), QStringLiteral("save"), id);
    EXPECT_EQ(save.result, kKeychainFailure + QStringLiteral("2): Cannot create an item in a locked collection"));
    const ProbeOutcome load = runProbe(session.environment(), QStringLiteral("load"), id);
    EXPECT_EQ(load.result, kKeychainFailure + QStringLiteral("2): Cannot get secret of a locked object"));
    EXPECT_EQ(runProbe(session.environment(), QStringLiteral("has"), id).result, QStringLiteral("true"));
    // The probe itself allows 1.5 s per call; a locked keyring must not even take that.
    EXPECT_LT(load.elapsedMs, 10000);
}

TEST(SecretServiceUnavailableTest, AKeyringStartedWithoutItsPasswordIsLocked)
{
    SecretServiceTestSession session(SecretServiceTestSession::Keyring::locked);
    ASSERT_TRUE(session.isRunning()) << session.errorString().toStdString();
    const ProbeOutcome save = runProbe(session.environment(), QStringLiteral("save"), QUuid::createUuid());
    EXPECT_EQ(save.result, kKeychainFailure + QStringLiteral("2): Cannot create an item in a locked collection"));
}

TEST(SecretServiceUnavailableTest, WithoutAKeyringEveryCallFailsWithinSeconds)
{
    struct Case
    {
        const char *name;
        SecretServiceTestSession::Keyring keyring;
        QString busAddress; // replaces the session's bus address when set
        QString expected;   // start of the save's result
    };
    const Case cases[] = {
        {"no Secret Service on the bus", SecretServiceTestSession::Keyring::absent, {}, kKeychainFailure},
        {"no session bus", SecretServiceTestSession::Keyring::absent, QStringLiteral("unix:path=/nonexistent/bus"),
         kKeychainFailure},
        {"a keyring that never answers", SecretServiceTestSession::Keyring::unresponsive, {},
         kKeychainFailure + QStringLiteral("-1): The keyring did not answer within 1.5 seconds.")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SecretServiceTestSession session(testCase.keyring);
        ASSERT_TRUE(session.isRunning()) << session.errorString().toStdString();
        QProcessEnvironment environment = session.environment();
        if (!testCase.busAddress.isEmpty())
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), testCase.busAddress);

        for (const QString &operation : {QStringLiteral("save"), QStringLiteral("load"), QStringLiteral("delete")}) {
            const ProbeOutcome outcome = runProbe(environment, operation, QUuid::createUuid());
            EXPECT_TRUE(outcome.result.startsWith(testCase.expected)) << operation.toStdString() << ": "
                                                                      << outcome.result.toStdString();
            EXPECT_LT(outcome.elapsedMs, 10000) << operation.toStdString();
        }
        EXPECT_EQ(runProbe(environment, QStringLiteral("has"), QUuid::createUuid()).result, QStringLiteral("false"));
    }
}

// ---- A keyring that answers a store late: libsecret cannot take back a request that it has
// sent, so the item may appear after the caller was told that the store failed and has
// cleaned up or saved again.

TEST(SecretServiceLateAnswerTest, AStoreThatTimedOutLeavesNoItemBehindLaterCalls)
{
    struct Case
    {
        const char *name;
        QString operations;
        QStringList items; // what the keyring holds in the end
    };
    const QUuid id = QUuid::createUuid();
    const QString account = CredentialStoreError::canonicalText(id);
    const Case cases[] = {
        {"the caller deletes after the failed store", QStringLiteral("save,delete"), {}},
        {"the caller saves other secrets after the failed store", QStringLiteral("save,save-other"),
         {account + QLatin1Char('=') + QString::fromUtf8(kOtherSecrets.toJson())}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SecretServiceTestSession session(SecretServiceTestSession::Keyring::lateFirstStore);
        ASSERT_TRUE(session.isRunning()) << session.errorString().toStdString();
        QProcessEnvironment environment = session.environment();
        // The store gives up well before the late answer, the next call waits well past it.
        environment.insert(QString::fromLatin1(kProbeTimeout),
                           QString::number(SecretServiceTestSession::lateStoreDelayMs() * 2 / 3));

        const ProbeOutcome outcome = runProbe(environment, testCase.operations, id);
        const QStringList results = outcome.result.split(QLatin1Char(';'));
        ASSERT_EQ(results.size(), 2) << outcome.result.toStdString();
        EXPECT_TRUE(results[0].startsWith(kKeychainFailure + QStringLiteral("-1): The keyring did not answer")))
            << results[0].toStdString();
        EXPECT_EQ(results[1], QStringLiteral("ok"));

        const QDeadlineTimer deadline(10000);
        while (session.stubHasPendingStores() && !deadline.hasExpired())
            QThread::msleep(50);
        const std::optional<QStringList> items = session.stubItems();
        ASSERT_TRUE(items.has_value());
        EXPECT_EQ(items->join(QLatin1Char('\n')).toStdString(), testCase.items.join(QLatin1Char('\n')).toStdString());
    }
}

// The real keyring answering late: its daemon holds back every answer until the save has given
// up, then carries out the whole request; the store must leave the item as the caller was told.
TEST_F(SecretServiceCredentialStoreTest, ASaveThatSucceedsAfterItsTimeOutLeavesTheItemAsItWas)
{
    SecretServiceCredentialStore store(kService);
    SecretServiceCredentialStore impatient(kService, std::chrono::milliseconds(1000));
    RepositorySecrets edited = kSecrets;
    edited.repositoryPassword = QStringLiteral("HALV-EDIT-KEY0-0000");
    edited.sftpPassword = QStringLiteral("edited-password");

    struct Case
    {
        const char *name;
        bool stored; // whether the item exists before the late save
    };
    for (const Case &c : {Case{"a replacing save gets the previous item back", true},
                          Case{"a first save leaves no item", false}}) {
        SCOPED_TRACE(c.name);
        const QUuid id = QUuid::createUuid();
        if (c.stored)
            store.saveSecrets(kSecrets, id, QStringLiteral("NAS at home"));
        {
            const SecretServiceTestSession::HeldAnswers held(session());
            ASSERT_TRUE(held.isHolding());
            try {
                impatient.saveSecrets(edited, id, QStringLiteral("NAS upstairs"));
                ADD_FAILURE() << "saved while the keyring answered nothing";
            } catch (const CredentialStoreError &error) {
                EXPECT_EQ(error.kind(), CredentialStoreError::Kind::keychainFailure);
                EXPECT_TRUE(error.description().contains(QStringLiteral("did not answer"))) << error.description().toStdString();
            }
        }
        // A later call on the item waits until the late save and its undoing are done.
        if (c.stored) {
            EXPECT_EQ(store.loadSecrets(id), kSecrets);
            const QStringList items = itemsFor(kService, id);
            ASSERT_EQ(items.size(), 1);
            EXPECT_TRUE(items[0].contains(QStringLiteral("label = Halvet — NAS at home\n"))) << items[0].toStdString();
            EXPECT_TRUE(items[0].contains(QStringLiteral("secret = ") + QString::fromUtf8(kSecrets.toJson()) + "\n"));
        } else {
            EXPECT_FALSE(store.hasSecrets(id));
            EXPECT_TRUE(itemsFor(kService, id).isEmpty());
        }
        // The item is the store's again.
        store.saveSecrets(edited, id, QStringLiteral("NAS upstairs"));
        EXPECT_EQ(store.loadSecrets(id), edited);
        store.deleteSecrets(id);
    }
}

// Abandoning the reads (the application quits) ends a read that waits for a silent keyring at
// once, and fails every later read at once, with their own status; the items stay as they were.
TEST_F(SecretServiceCredentialStoreTest, AbandonedReadsEndAtOnceWhileTheKeyringIsSilent)
{
    const QUuid id = QUuid::createUuid();
    SecretServiceCredentialStore(kService).saveSecrets(kSecrets, id, QStringLiteral("NAS at home"));
    SecretServiceCredentialStore patient(kService, std::chrono::hours(1));
    const auto statusOf = [&](const std::function<void()> &call) -> std::optional<qint32> {
        try {
            call();
        } catch (const CredentialStoreError &error) {
            return error.kind() == CredentialStoreError::Kind::keychainFailure ? std::optional<qint32>(error.status())
                                                                                : std::nullopt;
        }
        return std::nullopt;
    };
    {
        const SecretServiceTestSession::HeldAnswers held(session());
        ASSERT_TRUE(held.isHolding());
        std::optional<qint32> waited;
        QThread *reader = QThread::create([&] { waited = statusOf([&] { patient.loadSecrets(id); }); });
        reader->start();
        // The read waits (for an hour, as far as the store goes) or is about to; the store
        // abandons it either way.
        patient.abandonPendingReads();
        ASSERT_TRUE(reader->wait(QDeadlineTimer(20000)));
        delete reader;
        EXPECT_EQ(waited, SecretServiceCredentialStore::kStatusAbandoned);
        EXPECT_EQ(statusOf([&] { patient.loadSecrets(id); }), SecretServiceCredentialStore::kStatusAbandoned);
        EXPECT_FALSE(patient.hasSecrets(id));
    }
    EXPECT_EQ(SecretServiceCredentialStore(kService).loadSecrets(id), kSecrets);
    SecretServiceCredentialStore(kService).deleteSecrets(id);
}

} // namespace
} // namespace halvet
