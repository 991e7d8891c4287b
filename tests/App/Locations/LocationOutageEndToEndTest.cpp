// A server that stops answering, with the real restic and the S3 test server behind a link that
// can be cut or stalled: every place that shows the location's state says so while a backup or
// other work on the location retries, and the outage ends with the work or when the server answers.
#include "Views/Locations/LocationDetailViewState.h"
#include "Views/Shell/MenuBarViewState.h"
#include "Views/Shell/SidebarState.h"
#include "Views/Style/Theme.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModels/ResticWorkbenchTest.h"

#include "Support/EngineTimeBound.h"
#include "Support/MissingTestTool.h"
#include "Support/ResticTestRepository.h"
#include "Support/S3TestServer.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TcpForwarder.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <thread>

namespace halvet {
namespace {

using test::kResticLimit;
using test::waitUntil;

class LocationOutageEndToEndTest : public test::ResticWorkbenchTest
{
protected:
    void SetUp() override
    {
        server = test::S3TestServer::shared();
        if (!server)
            HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
        start({.workspace = test::CoordinatorHarness::Workspace::inMemory});
    }

    // A location "Bucket" on a new repository of the S3 test server, reached through the link (the
    // server's certificate trusted by the caller).
    RepositoryProfile bucketBehind(const test::TcpForwarder &link)
    {
        const RepositoryBackend backend = RepositoryBackend::s3(S3BackendConfig(
            StorageProviderPreset::customS3, QStringLiteral("https://127.0.0.1:%1").arg(link.port()), QString(),
            server->bucket(), QStringLiteral("outage-") + QUuid::createUuid().toString(QUuid::Id128).left(12),
            S3BucketLookupStyle::path, 5));
        const RepositorySecrets secrets{QStringLiteral("s3-outage-key"), server->accessKeyID(), server->secretAccessKey(), {}, {}};
        test::EngineTimeBound bound(kResticLimit);
        return harness->coordinator().createStorageLocation(QStringLiteral("Bucket"), backend, secrets, bound.token());
    }

    // A plan "Big" backing 64 MB of noise up to the location, long enough to be cut in its upload.
    BackupPlan bigPlanTo(const RepositoryProfile &location)
    {
        const QString source = harness->makeFolder(QStringLiteral("big"));
        QByteArray noise(64 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        test::ResticTestRepository::writeFile(source + QStringLiteral("/noise.bin"), noise);
        const BackupPlan plan = harness->addPlan(QStringLiteral("Big"), {location.id}, {source});
        test::reloadWorkspace(*viewModel);
        return plan;
    }

    test::S3TestServer *server = nullptr;
};

TEST_F(LocationOutageEndToEndTest, TheSidebarAndTheLocationPageSayTheServerDoesNotAnswerUntilTheRunEnds)
{
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    test::TcpForwarder link(server->port());
    const RepositoryProfile bucket = bucketBehind(link);
    const BackupPlan plan = bigPlanTo(bucket);

    SidebarState sidebar;
    sidebar.attach(test::partsOf<SidebarState>(*viewModel));
    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), bucket.id);
    const auto sidebarSubtitle = [&] {
        return sidebar.locationRows().constFirst().toMap().value(QStringLiteral("subtitle")).toString();
    };
    ASSERT_EQ(sidebarSubtitle(), QStringLiteral("Ready"));
    ASSERT_EQ(page.statusText(), QStringLiteral("Ready"));

    // The server goes away once the upload is under way: the first 4 MB of the data have reached
    // it, so the backup cannot have finished, and its first requests (the config) went through.
    // A thread of its own watches, as the screens may be slow to show the progress.
    const qint64 uploadedBefore = link.bytesToServer();
    std::jthread cut([&link, uploadedBefore](std::stop_token stop) {
        while (!stop.stop_requested() && link.bytesToServer() - uploadedBefore < 4 * 1024 * 1024)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!stop.stop_requested())
            link.stop();
    });
    ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
    ASSERT_TRUE(waitUntil(
        [&] { return page.connectionStatus().kind() == LocationConnectionStatus::Kind::serverNotAnswering; },
        kResticLimit));
    cut.join();
    const QString reason = page.connectionStatus().message();
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(sidebarSubtitle(), QStringLiteral("Not Answering"));
    EXPECT_EQ(sidebar.locationRows().constFirst().toMap().value(QStringLiteral("subtitleColor")).value<QColor>(),
              Theme::shared()->orange());
    EXPECT_EQ(sidebar.locationRows().constFirst().toMap().value(QStringLiteral("dotColor")).value<QColor>(),
              Theme::shared()->orange());
    EXPECT_EQ(page.statusText(), QStringLiteral("Not Answering"));
    EXPECT_EQ(page.bannerTitle(), QStringLiteral("Server Not Answering"));
    // The title once, one sentence of what happens, and restic's own words.
    EXPECT_EQ(page.bannerDetail(), QStringLiteral("The backup keeps retrying until the server answers again."));
    EXPECT_EQ(page.bannerCause(), reason);
    EXPECT_EQ(page.bannerButtonText(), QString());
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_TRUE(waitUntil([&] { return sidebarSubtitle() == QStringLiteral("服务器无响应"); }));
    EXPECT_EQ(page.bannerTitle(), QStringLiteral("服务器无响应"));
    EXPECT_EQ(page.bannerDetail(), QStringLiteral("备份会一直重试，直到服务器重新响应。"));
    EXPECT_EQ(page.bannerCause(), reason);
    viewModel->settings().setAppLanguage(AppLanguage::en);

    // Cancel ends the run, and with it the outage: nothing says "retrying" any more.
    viewModel->backups().cancelActiveBackup();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
    EXPECT_EQ(page.connectionStatus(), LocationConnectionStatus::connected());
    EXPECT_TRUE(waitUntil([&] { return sidebarSubtitle() == QStringLiteral("Ready"); }));
    EXPECT_EQ(page.statusText(), QStringLiteral("Ready"));
    for (const DestinationProgressStatus &row : viewModel->backups().destinationStatuses())
        EXPECT_EQ(row.notice.kind, DestinationProgressStatus::Notice::Kind::none);
    link.start();
}

// The server hangs in the middle of the upload, its connections held open and nothing answered:
// restic says nothing, but the backup's bytes stop moving, and once they have stood still for a
// minute (on the view model's clock) every place that shows the location says it does not answer,
// and for how long; when the server answers again the backup goes on and completes.
TEST_F(LocationOutageEndToEndTest, ABackupWhoseServerHangsSaysHowLongItHasNotAnswered)
{
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    test::TcpForwarder link(server->port());
    const RepositoryProfile bucket = bucketBehind(link);
    const BackupPlan plan = bigPlanTo(bucket);

    SidebarState sidebar;
    sidebar.attach(test::partsOf<SidebarState>(*viewModel));
    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), bucket.id);
    MenuBarViewState tray;
    tray.attach(test::partsOf<MenuBarViewState>(*viewModel), {}, {});
    const auto sidebarSubtitle = [&] {
        return sidebar.locationRows().constFirst().toMap().value(QStringLiteral("subtitle")).toString();
    };
    const auto trayDestinationStatus = [&] {
        return tray.planRows().constFirst().toMap().value(QStringLiteral("destinations")).toList().constFirst().toMap()
            .value(QStringLiteral("statusText")).toString();
    };

    ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().backupPercentDone() > 0; }, kResticLimit));
    link.hold();
    // Until what was on its way has arrived the bytes still move; each look lets a minute pass.
    ASSERT_TRUE(waitUntil(
        [&] {
            environment.clock->advance(61);
            return page.connectionStatus().kind() == LocationConnectionStatus::Kind::serverNotAnswering;
        },
        kResticLimit));
    EXPECT_TRUE(page.connectionStatus().message().startsWith(QStringLiteral("No answer for ")))
        << page.connectionStatus().message().toStdString();
    EXPECT_TRUE(page.bannerCause().endsWith(QStringLiteral(" min")));
    EXPECT_EQ(page.bannerTitle(), QStringLiteral("Server Not Answering"));
    EXPECT_EQ(page.bannerDetail(), QStringLiteral("The backup keeps retrying until the server answers again."));
    EXPECT_TRUE(waitUntil([&] { return sidebarSubtitle() == QStringLiteral("Not Answering"); }));
    EXPECT_TRUE(waitUntil([&] { return trayDestinationStatus() == QStringLiteral("Not Answering"); }));
    EXPECT_TRUE(viewModel->backups().isBackingUp());

    link.start();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
    EXPECT_EQ(page.connectionStatus(), LocationConnectionStatus::connected());
    // Ready, with the snapshot it made.
    ASSERT_TRUE(viewModel->backups().lastBackupSummary().has_value());
    ASSERT_TRUE(viewModel->backups().lastBackupSummary()->snapshotID.has_value());
    const QString snapshot = viewModel->backups().lastBackupSummary()->snapshotID->left(8);
    EXPECT_TRUE(waitUntil([&] { return sidebarSubtitle() == snapshot; })) << sidebarSubtitle().toStdString();
    EXPECT_TRUE(waitUntil([&] { return trayDestinationStatus() == QStringLiteral("Ready"); }));
    test::EngineTimeBound bound(kResticLimit);
    EXPECT_EQ(harness->coordinator().listSnapshots(bucket.id, bound.token()).size(), 1);
}

// The server hangs (it takes each connection and says nothing) while other work than a backup
// runs on the location, a check and an unlock: every place that shows the location's state says
// it does not answer, with restic's reason, as for a backup; the state returns when the check is
// cancelled, or when the server answers again and the unlock goes through.
TEST_F(LocationOutageEndToEndTest, WorkOtherThanABackupSaysTheServerDoesNotAnswerUntilItEnds)
{
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    test::TcpForwarder link(server->port());
    const RepositoryProfile bucket = bucketBehind(link);
    harness->addPlan(QStringLiteral("Docs"), {bucket.id}, {harness->makeFolder(QStringLiteral("docs"))});
    test::reloadWorkspace(*viewModel);

    SidebarState sidebar;
    sidebar.attach(test::partsOf<SidebarState>(*viewModel));
    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), bucket.id);
    MenuBarViewState tray;
    tray.attach(test::partsOf<MenuBarViewState>(*viewModel), {}, {});
    const auto sidebarSubtitle = [&] {
        return sidebar.locationRows().constFirst().toMap().value(QStringLiteral("subtitle")).toString();
    };
    const auto trayDestinationStatus = [&] {
        return tray.planRows().constFirst().toMap().value(QStringLiteral("destinations")).toList().constFirst().toMap()
            .value(QStringLiteral("statusText")).toString();
    };

    struct Work
    {
        const char *name;
        // Starts the work; whether it has ended.
        std::function<std::function<bool()>()> start;
        // What ends the outage.
        std::function<void()> end;
    };
    const Work works[] = {
        {"check",
         [&] {
             auto check = std::make_shared<AsyncTask<>>(viewModel->maintenance().runIntegrityCheck(bucket.id, std::nullopt));
             return std::function<bool()>([check] { return check->isDone(); });
         },
         [&] { viewModel->maintenance().cancelIntegrityCheck(); }},
        {"unlock",
         [&] {
             auto unlock = std::make_shared<AsyncTask<bool>>(viewModel->locations().unlockRepository(bucket.id));
             return std::function<bool()>([unlock] { return unlock->isDone() && unlock->result(); });
         },
         [&] { link.start(); }},
    };
    for (const Work &work : works) {
        SCOPED_TRACE(work.name);
        link.stall();
        const std::function<bool()> ended = work.start();
        ASSERT_TRUE(waitUntil([&] { return page.connectionStatus().kind() == LocationConnectionStatus::Kind::serverNotAnswering; },
                              kResticLimit));
        EXPECT_EQ(page.connectionStatus().message(), QStringLiteral("TLS handshake timeout"));
        EXPECT_EQ(sidebarSubtitle(), QStringLiteral("Not Answering"));
        EXPECT_EQ(page.statusText(), QStringLiteral("Not Answering"));
        EXPECT_EQ(page.bannerTitle(), QStringLiteral("Server Not Answering"));
        EXPECT_EQ(page.bannerDetail(), QStringLiteral("Work on this location keeps retrying until the server answers again."));
        EXPECT_EQ(page.bannerCause(), QStringLiteral("TLS handshake timeout"));
        EXPECT_TRUE(waitUntil([&] { return trayDestinationStatus() == QStringLiteral("Not Answering"); }));
        viewModel->settings().setAppLanguage(AppLanguage::zhHans);
        EXPECT_TRUE(waitUntil([&] { return sidebarSubtitle() == QStringLiteral("服务器无响应"); }));
        EXPECT_EQ(page.bannerDetail(), QStringLiteral("此位置上的操作会一直重试，直到服务器重新响应。"));
        EXPECT_TRUE(waitUntil([&] { return trayDestinationStatus() == QStringLiteral("服务器无响应"); }));
        viewModel->settings().setAppLanguage(AppLanguage::en);

        work.end();
        ASSERT_TRUE(waitUntil(ended, kResticLimit));
        EXPECT_TRUE(waitUntil([&] { return page.connectionStatus() == LocationConnectionStatus::connected(); }));
        EXPECT_TRUE(waitUntil([&] { return sidebarSubtitle() == QStringLiteral("Ready"); }));
        EXPECT_TRUE(waitUntil([&] { return trayDestinationStatus() == QStringLiteral("Ready"); }));
        link.start();
    }
}

} // namespace
} // namespace halvet
