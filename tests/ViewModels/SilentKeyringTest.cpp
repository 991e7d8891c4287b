// The view model over the real coordinator, the real restic and the desktop keyring (gnome-keyring
// on a private session bus) while the keyring stays silent, as it does while its unlock prompt is
// open or its daemon is slow to start at login, and once it answers.
#include "Support/ViewModels/ResticWorkbenchTest.h"

#include "Support/LogCapture.h"
#include "Support/MissingTestTool.h"
#include "Support/ResticTestRepository.h"
#include "Support/SecretServiceTestSession.h"

#include "Support/FakeCacheGovernor.h"
#include "Support/TestPaths.h"

#include "Engine/ResticEngine.h"
#include "Security/SecretServiceCredentialStore.h"

#include <QDBusConnection>

namespace halvet {
namespace {

using namespace test;

constexpr auto kKeyringPassword = "silent-keyring-password";

class SilentKeyringTest : public ResticWorkbenchTest
{
protected:
    void SetUp() override
    {
        if (!keyring().isRunning())
            HALVET_SKIP_WITHOUT_TOOL(keyring().errorString().toStdString());
        // A read gives up soon, so that the silence shows while the test waits; the secrets the
        // keyring did not answer for are read again soon after.
        store = std::make_shared<SecretServiceCredentialStore>(
            QStringLiteral("app.halvet.Test.SilentKeyring.%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)),
            std::chrono::milliseconds(500));
        const QDBusConnection bus = QDBusConnection::connectToBus(keyring().busAddress(), QStringLiteral("halvet-silent-keyring"));
        start({.keyring = store, .adjustViewModel = [bus](BackupWorkbenchViewModel::Dependencies &dependencies) {
                   dependencies.sessionBus = bus;
                   dependencies.keyringRetry = std::chrono::milliseconds(100);
               }});
        if (stopped())
            return;
        source = harness->makeFolder(QStringLiteral("source"));
        ResticTestRepository::writeFile(source + QStringLiteral("/notes.txt"), "notes\n");
        // A location whose secrets the keyring holds, made while it answered, and an hourly plan
        // that never ran: due at once.
        repository = harness->makeFolder(QStringLiteral("repository"));
        const auto [location, plan] = harness->coordinator().createAndInitializeRepository(
            QStringLiteral("Drive"), RepositoryBackend::local(repository),
            RepositorySecrets{QString::fromLatin1(kKeyringPassword), {}, {}, {}, {}}, {source});
        drive = location;
        BackupPlan hourly = plan;
        hourly.schedule = PlanSchedule::hourly;
        hourly.guards.preventSleepDuringBackup = false;
        harness->storePlan(hourly);
        planID = hourly.id;
    }

    static SecretServiceTestSession &keyring() { return SecretServiceTestSession::shared(); }

    LocationConnectionStatus status() const { return viewModel->workspace().connectionStatus(drive); }

    // Every status the location showed, from the first on, as the screens would read it.
    void recordStatuses()
    {
        const auto record = [this] {
            const LocationConnectionStatus shown = status();
            if (seen.isEmpty() || seen.last() != shown)
                seen.append(shown);
        };
        QObject::connect(&viewModel->workspace(), &WorkspaceModel::changed, viewModel.get(), record);
        QObject::connect(&viewModel->workspace(), &WorkspaceModel::workspaceStateChanged, viewModel.get(), record);
    }

    std::shared_ptr<SecretServiceCredentialStore> store;
    QString source;
    QString repository;
    RepositoryProfile drive;
    QUuid planID;
    QList<LocationConnectionStatus> seen;
};

// While the keyring is silent the location is neither ready nor missing its secrets, and the due
// plan waits for the keyring, saying so; once the keyring answers, the secrets are read again by
// themselves and the plan backs up.
TEST_F(SilentKeyringTest, ADuePlanWaitsForTheKeyringAndRunsOnceItAnswers)
{
    LogCapture log(QStringLiteral("halvet.scheduler"), QStringLiteral("halvet.scheduler.debug=true"));
    recordStatuses();
    {
        const SecretServiceTestSession::HeldAnswers prompt(keyring());
        ASSERT_TRUE(prompt.isHolding());
        await(viewModel->bootstrap(), std::chrono::seconds(120));
        EXPECT_EQ(status(), LocationConnectionStatus::keyringNotAnswering());
        ASSERT_TRUE(waitUntil([&] {
            return viewModel->scheduler().runtimeDeferralByPlanID().value(planID) == GuardDecision::deferKeyring();
        }));
        EXPECT_FALSE(viewModel->backups().isBackingUp());
        EXPECT_FALSE(log.lines().filter(QStringLiteral("waits: the keyring has not answered")).isEmpty())
            << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(viewModel->workspace().keyringUnansweredRepoIDs().contains(drive.id));
        EXPECT_FALSE(viewModel->workspace().areSecretsKnown(drive.id));
    }

    // The keyring answers: a re-read finds the secrets, and the plan runs with the real restic.
    ASSERT_TRUE(waitUntil([&] { return viewModel->workspace().areSecretsKnown(drive.id); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&] { return harness->workspace().plans.first().lastRunAt.has_value() && !viewModel->backups().isBackingUp(); },
                          std::chrono::seconds(120)))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ResticTestRepository(repository, QString::fromLatin1(kKeyringPassword), harness->cacheDirectory()).snapshots().size(), 1);
    EXPECT_EQ(status(), LocationConnectionStatus::connected());
    EXPECT_FALSE(viewModel->scheduler().runtimeDeferralByPlanID().contains(planID));

    // From the first showing on: nothing said the location was ready or missing its secrets
    // before the keyring had answered.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), LocationConnectionStatus::notReadYet());
    const qsizetype firstConnected = seen.indexOf(LocationConnectionStatus::connected());
    ASSERT_GT(firstConnected, 0);
    for (qsizetype index = 0; index < firstConnected; ++index) {
        EXPECT_TRUE(seen.at(index).isUnknown()) << seen.at(index).name().toStdString();
    }
    EXPECT_FALSE(seen.contains(LocationConnectionStatus::credentialsIncomplete()));
}

// Back Up Now while the keyring is silent says from the start that it waits for the keyring, not
// that it encrypts.
TEST_F(SilentKeyringTest, BackUpNowTellsItWaitsForTheKeyring)
{
    const SecretServiceTestSession::HeldAnswers prompt(keyring());
    ASSERT_TRUE(prompt.isHolding());
    await(viewModel->bootstrap(), std::chrono::seconds(120));
    viewModel->scheduler().stop();
    ASSERT_EQ(status(), LocationConnectionStatus::keyringNotAnswering());

    ASSERT_TRUE(viewModel->backups().startBackup(planID, true));
    ASSERT_EQ(viewModel->backups().destinationStatuses().size(), 1);
    EXPECT_EQ(viewModel->backups().destinationStatuses().first().state, DestinationProgressStatus::State::waitingForKeyring());
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, std::chrono::seconds(60)));
}

// Quitting while reads wait for the silent keyring abandons them: the work ends at once, not when
// each read gives up.
TEST_F(SilentKeyringTest, QuittingAbandonsTheReadsThatWaitForTheKeyring)
{
    store = std::make_shared<SecretServiceCredentialStore>(store->serviceName(), std::chrono::hours(1));
    auto coordinator = std::make_shared<InProcessCoordinatorService>(
        std::make_shared<ResticEngine>(TestPaths::resticExecutable()), store,
        std::shared_ptr<ProfileStoring>(std::shared_ptr<void>(), &harness->profileStore()),
        std::make_shared<FakeCacheGovernor>(harness->cacheDirectory()), environment.systemGuard,
        harness->knownHostsFolder());
    auto waiting = environment.makeViewModel(coordinator);
    const SecretServiceTestSession::HeldAnswers prompt(keyring());
    ASSERT_TRUE(prompt.isHolding());
    waiting->bootstrap().detach();
    // The reading of secrets waits for the keyring (for an hour, as far as the store goes).
    ASSERT_TRUE(waitUntil([&] { return waiting->workspace().haveVolumesBeenRead() && waiting->hasUnfinishedWork(); }));
    waiting->beginTermination();
    EXPECT_TRUE(waitUntil([&] { return !waiting->hasUnfinishedWork(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(waiting->workspace().areSecretsKnown(drive.id));
    waiting->finishTermination();
    waiting.reset();
}

} // namespace
} // namespace halvet
