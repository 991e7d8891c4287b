/*
 * Fills one location page with made-up locations, plans and statuses, and puts it into the scene
 * asked for. The constructor prepares four locations, two plans and the page's actions. show
 * starts from the inputs for one location, changes what the scene needs and hands them to the
 * page; the prune and remove scenes then go on through the page's maintenance object.
 * pageWindowQml and pageProperties belong together: the window requires the property that the map
 * supplies.
 */
#include "LocationPageGallery.h"

#include "Views/Locations/LocationMaintenanceCardState.h"

#include "Engine/PlanSnapshotTag.h"
#include "Services/RelativeDateFormatter.h"
#include "Storage/RepositoryBackend.h"
#include "Storage/S3BackendConfig.h"
#include "Storage/SFTPBackendConfig.h"

#include <QTest>

#include <condition_variable>
#include <mutex>

namespace halvet::test {

namespace {

// Counted back from the real clock, because inputsFor formats dates against the current time too;
// the ages shown thus stay alike from run to run. 95 minutes is 5700 seconds ago.
QDateTime minutesAgo(int minutes)
{
    return QDateTime::currentDateTime().addSecs(-60 * minutes);
}

AsyncTask<bool> yes()
{
    co_return true;
}

// Does no work: the look of a running check comes from the inputs of Scene::checkRunning, not from
// this action.
AsyncTask<> done()
{
    co_return;
}

// `count` snapshots of one computer, marked with a plan's mark when one is given.
QList<ResticSnapshot> snapshotsOf(const QString &host, const std::optional<QUuid> &planID, int count)
{
    QList<ResticSnapshot> snapshots;
    for (int index = 0; index < count; ++index) {
        ResticSnapshot snapshot;
        // Id128 writes 32 hex digits without braces or dashes, so the first eight make a short ID
        // of hex digits alone.
        snapshot.id = QUuid::createUuid().toString(QUuid::Id128);
        snapshot.shortID = snapshot.id.left(8);
        snapshot.hostname = host;
        // Without a plan the tags stay empty, which makes the snapshots that belong to no plan.
        if (planID)
            snapshot.tags = QStringList{QStringLiteral("halvet"), PlanSnapshotTag::of(*planID)};
        snapshots.append(snapshot);
    }
    return snapshots;
}

} // namespace

// The locations differ in what they have behind them: cloud has a backup and a check, server has
// neither, drive has a backup but no check, and the last check of nas failed. inputsFor gives them
// connection statuses to match.
LocationPageGallery::LocationPageGallery(AppLanguage language)
    : cloud(QUuid::createUuid(), QStringLiteral("Cloudflare R2"),
            RepositoryBackend::s3(S3BackendConfig::cloudflareR2(QStringLiteral("0123456789abcdef0123456789abcdef"),
                                                                QStringLiteral("halvet-backups"), QStringLiteral("laptop"))),
            QUuid::createUuid())
    , server(QUuid::createUuid(), QStringLiteral("Repo Two"),
             RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("nas.office.lan"), 2222, QStringLiteral("backup"),
                                                       QStringLiteral("/volume1/restic/laptop"), SFTPAuthMethod::password)),
             QUuid::createUuid())
    , drive(QUuid::createUuid(), QStringLiteral("Travel SSD"),
            RepositoryBackend::local(QStringLiteral("/media/alice/TravelSSD/Halvet")), QUuid::createUuid())
    , nas(QUuid::createUuid(), QStringLiteral("Backups"), RepositoryBackend::local(QStringLiteral("/srv/nas/halvet")),
          QUuid::createUuid())
    , m_language(language)
{
    cloud.lastSnapshotID = QStringLiteral("b81e03d95c2f7a10");
    cloud.lastBackupAt = minutesAgo(95);
    // 60 * 26 minutes is 26 hours, so this check is more than a day old.
    cloud.lastCheckAt = minutesAgo(60 * 26);
    cloud.autoCheckEnabled = true;
    cloud.keyFingerprint = QStringLiteral("9f86d081884c7d65");
    server.keyFingerprint = QStringLiteral("2c26b46b68ffc68f");
    drive.lastSnapshotID = QStringLiteral("4f2a9c1e77d0aa31");
    drive.lastBackupAt = minutesAgo(60 * 24 * 3);
    drive.autoBackupOnMount = true;
    drive.keyFingerprint = QStringLiteral("fcde2b2edba56bf4");
    nas.lastSnapshotID = QStringLiteral("77d0aa31");
    nas.lastBackupAt = minutesAgo(12);
    nas.lastCheckAt = minutesAgo(60 * 5);
    nas.lastCheckHealthy = false;

    // The plans refer to locations by ID, so they are built once the locations exist.
    documents = BackupPlan(QUuid::createUuid(), QStringLiteral("Documents"), QUuid(),
                           QList<QUuid>{cloud.id, drive.id, server.id});
    photos = BackupPlan(QUuid::createUuid(), QStringLiteral("Photo Library"), QUuid(), QList<QUuid>{cloud.id, nas.id});
    // Pauses this plan for cloud alone; its other destination, nas, stays active.
    photos.pausedDestinationIDs = {cloud.id};
    documents.retentionPreset = RetentionPreset::standard7d4w6m;
    photos.retentionPreset = RetentionPreset::keepAll;

    LocationDetailViewState::Actions actions;
    actions.prepareRemoveStorageLocation = [](const RepositoryProfile &) { return yes(); };
    actions.runIntegrityCheck = [](QUuid) { return done(); };
    // Every location's master key is in the keyring: the remove alert offers the recovery kit.
    actions.storedSecretsReader = [](const QUuid &) {
        return [] { return StoredSecretsReading{RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}}}; };
    };
    // The prune's dry run: this computer's two plans, the photo library keeping all of its
    // snapshots, another computer's plan and a few snapshots that no plan made.
    actions.retentionPreviewer = [this](const QUuid &, RetentionPreset) {
        // The flag and the plan IDs are copied when the page asks for the previewer, not when the
        // preview runs. The inner function therefore needs nothing of the gallery, and a later
        // change of the flag does not reach a preview already handed out.
        return [documents = documents.id, photos = photos.id, holdsBack = m_holdsPruneDryRun](std::stop_token stopToken) {
            if (holdsBack) {
                std::mutex mutex;
                std::condition_variable_any stopped;
                std::unique_lock lock(mutex);
                // The condition is never true and nothing notifies, so the wait ends only when a
                // stop is requested through the token. Until then the dry run stays unfinished,
                // which is what Scene::pruneWorkingOut shows.
                stopped.wait(lock, stopToken, [] { return false; });
                return RetentionPreview{};
            }
            // Made once and used in both lists, so the desktop's 2 kept and 4 removed snapshots
            // belong to one plan.
            const QUuid desktopPlan = QUuid::createUuid();
            RetentionPreview preview;
            // 9 + 3 + 2 makes 14 kept snapshots.
            preview.kept = snapshotsOf(QStringLiteral("laptop"), documents, 9) + snapshotsOf(QStringLiteral("laptop"), photos, 3)
                + snapshotsOf(QStringLiteral("desktop"), desktopPlan, 2);
            // 8 + 6 + 4 + 2 makes 20 snapshots; the 6 of photos belong to a plan whose own preset
            // is keepAll, and the last 2 carry no tags.
            preview.removed = snapshotsOf(QStringLiteral("laptop"), documents, 8) + snapshotsOf(QStringLiteral("laptop"), photos, 6)
                + snapshotsOf(QStringLiteral("desktop"), desktopPlan, 4) + snapshotsOf(QStringLiteral("desktop"), std::nullopt, 2);
            return preview;
        };
    };
    page.setActions(actions);
    page.setInputs(inputsFor(cloud));
}

void LocationPageGallery::show(Scene scene)
{
    // Each call starts from fresh inputs, so no flag or message set for one scene carries over
    // into the inputs of the next. Cases about another location replace the whole set.
    LocationDetailViewState::Inputs inputs = inputsFor(cloud);
    switch (scene) {
    case Scene::healthy:
        inputs.lastRetentionSummary =
            localized(m_language, QStringLiteral("快照保留清理完成：保留 14 份快照，已回收 6 份过期快照。"),
                      QStringLiteral("Retention prune complete: kept 14 snapshots, removed 6."));
        break;
    case Scene::ready: {
        RepositoryProfile fresh(QUuid::createUuid(), QStringLiteral("Repo One"),
                                RepositoryBackend::s3(S3BackendConfig::awsS3(QStringLiteral("eu-central-1"),
                                                                             QStringLiteral("archive-2026"))),
                                QUuid::createUuid());
        // The new ID matches none of those inputsFor tests for, so this location reads as
        // connected. It also has to be added to the list, which holds just the gallery's own four.
        inputs = inputsFor(fresh);
        inputs.repositories.append(fresh);
        inputs.location = fresh;
        break;
    }
    case Scene::unmounted:
        inputs = inputsFor(drive);
        break;
    case Scene::credentials:
        inputs = inputsFor(server);
        break;
    case Scene::connectionError:
        inputs = inputsFor(nas);
        inputs.activeErrorMessage = QStringLiteral("Fatal: unable to open repository at /srv/nas/halvet: "
                                                   "permission denied");
        break;
    case Scene::checkRunning:
        inputs.isCheckingIntegrity = true;
        // The flag says that a check runs, the ID says where: here on the location shown.
        inputs.checkingRepositoryID = cloud.id;
        break;
    case Scene::pruneRunning:
        inputs.isApplyingRetentionPrune = true;
        inputs.pruningRepositoryID = cloud.id;
        break;
    // These three keep the inputs of cloud; what sets them apart happens after setInputs.
    case Scene::pruneWorkingOut:
    case Scene::pruneAlert:
    case Scene::removeAlert:
        break;
    case Scene::locked: {
        const QString lock = QStringLiteral("unable to create lock in backend: repository is already locked "
                                            "exclusively by PID 4242 on laptop by alice (UID 1000, GID 1000)");
        // A copy of the function about to be replaced: the new one answers for cloud and passes
        // every other location on to it.
        const auto others = inputs.connectionStatus;
        inputs.connectionStatus = [others, lock, cloudID = cloud.id](const RepositoryProfile &shown) {
            return shown.id == cloudID ? LocationConnectionStatus::repositoryLocked(lock) : others(shown);
        };
        ++inputs.statusRevision; // the page reads the statuses again
        // The prune counts as running while it waits for the lock. The holder's fields repeat what
        // the message says: PID 4242, laptop, alice.
        inputs.isApplyingRetentionPrune = true;
        inputs.pruningRepositoryID = cloud.id;
        inputs.pruneLockWait = ResticLockNotice{ResticLockNotice::Kind::waiting, lock,
                                                ResticLockHolder{QStringLiteral("4242"), QStringLiteral("laptop"),
                                                                 QStringLiteral("alice")}};
        break;
    }
    case Scene::notAnswering: {
        const auto others = inputs.connectionStatus;
        inputs.connectionStatus = [others, cloudID = cloud.id](const RepositoryProfile &shown) {
            return shown.id == cloudID
                ? LocationConnectionStatus::serverNotAnswering(
                      QStringLiteral("Put \"https://r2.example.com/halvet/data/3f/3f2a\": dial tcp: connection refused"))
                : others(shown);
        };
        ++inputs.statusRevision; // the page reads the statuses again
        // The backup is under way on the very location whose server does not answer.
        inputs.isBackingUp = true;
        inputs.activeBackupRepositoryID = cloud.id;
        break;
    }
    case Scene::keyringSilent: {
        const auto others = inputs.connectionStatus;
        inputs.connectionStatus = [others, cloudID = cloud.id](const RepositoryProfile &shown) {
            return shown.id == cloudID ? LocationConnectionStatus::keyringNotAnswering() : others(shown);
        };
        ++inputs.statusRevision; // the page reads the statuses again
        break;
    }
    case Scene::soleDestination:
        inputs = inputsFor(server);
        // The alert is set directly, not worked out from the plans: documents has three
        // destinations here.
        inputs.isShowingSoleDestinationAlert = true;
        inputs.soleDestinationAlertPlans = {documents};
        inputs.soleDestinationBlockedRepoName = server.name;
        break;
    }
    page.setInputs(inputs);
    // Must come before the preset is chosen, since the previewer copies the flag when asked for.
    // Being set on every call, it is also cleared again for the scenes that follow.
    m_holdsPruneDryRun = scene == Scene::pruneWorkingOut;
    // Both scenes choose the same preset and differ only in whether the dry run finishes.
    if (scene == Scene::pruneAlert || scene == Scene::pruneWorkingOut)
        page.maintenance()->choosePrunePreset(1);
    // qWaitFor keeps events running while it waits, for up to 5 seconds. Its result is dropped, so
    // when the time runs out show returns without the alert and reports nothing.
    if (scene == Scene::pruneAlert)
        (void)QTest::qWaitFor([this] { return page.maintenance()->showsPruneConfirmation(); }, 5000);
    if (scene == Scene::removeAlert) {
        page.maintenance()->remove();
        (void)QTest::qWaitFor([this] { return page.maintenance()->offersKitBeforeRemoval(); }, 5000);
    }
}

LocationDetailViewState::Inputs LocationPageGallery::inputsFor(const RepositoryProfile &location) const
{
    LocationDetailViewState::Inputs inputs;
    inputs.language = m_language;
    inputs.location = location;
    inputs.repositories = {cloud, server, drive, nas};
    inputs.plans = {documents, photos};
    // Copied into locals so that the [=] function below holds the IDs themselves; naming server.id
    // inside it would capture the gallery's this pointer instead.
    const QUuid serverID = server.id;
    const QUuid driveID = drive.id;
    const QUuid nasID = nas.id;
    inputs.connectionStatus = [=, language = m_language](const RepositoryProfile &shown) {
        if (shown.id == serverID)
            return LocationConnectionStatus::credentialsIncomplete();
        if (shown.id == driveID)
            return LocationConnectionStatus::unmounted();
        if (shown.id == nasID)
            return LocationConnectionStatus::connectionError(localized(
                language, QStringLiteral("最近一次数据完整性校验未通过"), QStringLiteral("Last integrity check failed")));
        // Reached by cloud and by any location that is not one of the gallery's own, such as the
        // one made for Scene::ready.
        return LocationConnectionStatus::connected();
    };
    inputs.formatRelativeDate = [language = m_language](const QDateTime &date) {
        // Reads the clock at each call, so an age is worked out when it is asked for, not when the
        // inputs are made.
        return RelativeDateFormatter::format(date, QDateTime::currentDateTime(), resolved(language));
    };
    return inputs;
}

// pageState is a required property, so the window must be created with initial properties that
// include it.
const char *LocationPageGallery::pageWindowQml()
{
    return R"(
AppWindow {
    id: window
    width: 860; height: 860
    required property LocationDetailViewState pageState
    LocationDetailView { anchors.fill: parent; pageState: window.pageState }
}
)";
}

// The map holds a plain pointer to the gallery's page, so the gallery must outlive the window that
// is given it.
QVariantMap LocationPageGallery::pageProperties()
{
    return {{QStringLiteral("pageState"), QVariant::fromValue(&page)}};
}

} // namespace halvet::test
