// An SFTP location from before host keys were pinned, over the real view model, coordinator,
// restic and sshd: its backup fails because nothing vouches for the server's key (the check stays
// strict whatever the user's ssh configuration says), and the failed cards offer the probe that
// repairs it.
#include "Views/Locations/EditLocationSheetState.h"
#include "Views/Locations/LocationDetailViewState.h"
#include "Views/Plans/PlanDetailFlowState.h"
#include "Views/Plans/PlanDetailViewState.h"

#include "Support/Views/PartsOf.h"
#include "Support/Views/ResticScreensTest.h"

#include "Support/EngineTimeBound.h"
#include "Support/MissingTestTool.h"
#include "Support/ResticTestRepository.h"
#include "Support/ScopedEnvironment.h"
#include "Support/SftpTestServer.h"

#include "Storage/SSHKnownHostsFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

// Takes one SFTP location from a failed backup to a working one, against a real server. A
// repository is first created through a pinned location, which is then deleted, and a second
// location without a pinned key is laid over the same path. Its backup fails, the plan and
// location pages offer the probe, the edit sheet saves the probed key, and the same plan is backed
// up again. The steps build on each other, so their order matters. The server is shared and not
// owned by the fixture, and without it the test is skipped before the base class sets anything up.
class UnknownHostKeyEndToEndTest : public ResticScreensTest
{
protected:
    void SetUp() override
    {
        server = SftpTestServer::shared();
        if (!server)
            HALVET_SKIP_WITHOUT_TOOL(SftpTestServer::unavailableReason().toStdString());
        ResticScreensTest::SetUp();
    }

    SftpTestServer *server = nullptr;
};

TEST_F(UnknownHostKeyEndToEndTest, AFailedCardOffersTheProbeThatRepairsALocationFromBeforePinning)
{
    QTemporaryDir emptyHome;
    // Declared after the folder, so the variable is restored before the folder is removed.
    const ScopedEnvironment home("HOME", emptyHome.path());
    // Twelve hex digits of a fresh UUID keep this repository apart from others on the shared
    // server.
    const QString path = server->repositoriesFolder() + QStringLiteral("/prepinning-")
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // Used for both locations: the second one has to open the repository that the first one
    // created.
    const RepositorySecrets secrets{QStringLiteral("prepinning key"), {}, {}, {}, {}};
    {
        // The repository, made through a location that pinned the key and is gone again.
        SFTPBackendConfig pinned(server->host(), server->port(), server->user(), path, SFTPAuthMethod::sshKey,
                                 server->clientKeyPath());
        // Without this key the host check would refuse the server, and the repository could not be
        // created.
        pinned.pinnedHostKeys = {server->hostPublicKeyLine()};
        EngineTimeBound bound(kResticLimit);
        const RepositoryProfile made = harness->coordinator().createStorageLocation(
            QStringLiteral("Made"), RepositoryBackend::sftp(pinned), secrets, bound.token());
        // Removes the location but has to leave the repository's files on the server, because the
        // next location uses the same path.
        harness->coordinator().deleteRepository(made.id);
    }
    // A key-login location from before pinning: no known-hosts file of its own.
    const RepositoryProfile nas = harness->addLocation(
        QStringLiteral("Old NAS"),
        RepositoryBackend::sftp(SFTPBackendConfig(server->host(), server->port(), server->user(), path,
                                                  SFTPAuthMethod::sshKey, server->clientKeyPath())),
        secrets);
    const QString source = harness->makeFolder(QStringLiteral("source"));
    ResticTestRepository::writeFile(source + QStringLiteral("/notes.txt"), "notes\n");
    const BackupPlan plan = harness->addPlan(QStringLiteral("Docs"), {nas.id}, {source});
    reloadWorkspace(*viewModel);

    ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
    const LocationConnectionStatus failed = viewModel->workspace().connectionStatus(nas);
    // Asserted before the message is read, since the message is what explains a connection error.
    ASSERT_EQ(failed.kind(), LocationConnectionStatus::Kind::connectionError);
    EXPECT_TRUE(failed.message().contains(QStringLiteral("the server's host key is not known: probe it first. ")))
        << failed.message().toStdString();

    // The plan's card and the location's banner offer the probe, in both languages.
    PlanDetailViewState planPage;
    planPage.attach(partsOf<PlanDetailViewState>(*viewModel), plan.id);
    // Reads the cards anew on each call, because their texts change with the language. If no card
    // matches, the empty map gives an empty action text and the comparison fails.
    const auto cardOf = [&] {
        for (const QVariant &card : planPage.flow()->cards()) {
            if (card.toMap().value(QStringLiteral("id")) == nas.id.toString(QUuid::WithoutBraces))
                return card.toMap();
        }
        return QVariantMap();
    };
    EXPECT_EQ(cardOf().value(QStringLiteral("actionText")).toString(), QStringLiteral("Probe Host Key…"));
    LocationDetailViewState locationPage;
    locationPage.attach(partsOf<LocationDetailViewState>(*viewModel), nas.id);
    EXPECT_EQ(locationPage.bannerButtonText(), QStringLiteral("Probe Host Key…"));
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    // The pages stay attached while the language changes, so they have to update their texts
    // themselves.
    ASSERT_TRUE(waitUntil([&] { return locationPage.bannerButtonText() == QStringLiteral("探测主机密钥…"); }));
    EXPECT_EQ(cardOf().value(QStringLiteral("actionText")).toString(), QStringLiteral("探测主机密钥…"));
    viewModel->settings().setAppLanguage(AppLanguage::en);

    // The card's button opens the edit sheet with the probe started; the probed key is saved.
    planPage.flow()->editLocation(nas.id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(waitUntil([&] { return content->editLocationSheet() != nullptr; }));
    // The reference is good while the sheet is open, and it is not used after the save closes it.
    EditLocationSheetState &sheet = *content->editLocationSheet();
    // The test starts no probe itself: a key appearing here shows that the card's action did. The
    // wait is long because the probe talks to the server.
    ASSERT_TRUE(waitUntil([&] { return !sheet.form()->hostKeys().isEmpty(); }, kResticLimit));
    EXPECT_EQ(sheet.form()->hostKeys(),
              (QVariantList{QVariantMap{{QStringLiteral("fingerprint"), SSHKnownHostsFile::fingerprint(server->hostPublicKeyLine())},
                                        {QStringLiteral("key"), server->hostPublicKeyLine()}}}));
    // The location had no earlier key, so the probed one is not reported as a change.
    EXPECT_EQ(sheet.form()->hostKeyChange(), QString());
    ASSERT_TRUE(waitUntil([&] { return sheet.saveEnabled(); }));
    sheet.save();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->navigation().activeSheet(); }, kResticLimit));
    // Read from the workspace again, because nas is a copy from before the save and has no
    // known-hosts file.
    const std::optional<QString> pinnedFile = harness->workspace().repositories.constFirst().backend.sftpConfig()->knownHostsFilePath;
    ASSERT_TRUE(pinnedFile);
    // The file has to hold exactly one key for this host and port, the server's own.
    EXPECT_EQ(SSHKnownHostsFile::read(*pinnedFile, server->host(), server->port()), QStringList{server->hostPublicKeyLine()});

    // The next backup goes through.
    ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
    EXPECT_FALSE(viewModel->backups().lastBackupErrorByPlanID().contains(plan.id))
        << viewModel->backups().lastBackupErrorByPlanID().value(plan.id).toStdString();
    // Takes the saved location, not the old copy, so the status belongs to the configuration that
    // was just used.
    EXPECT_EQ(viewModel->workspace().connectionStatus(harness->workspace().repositories.constFirst()),
              LocationConnectionStatus::connected());
}

} // namespace
} // namespace halvet::test
