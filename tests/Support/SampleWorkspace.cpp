/*
 * Builds a workspace state in memory from constants: a local, an S3 and an SFTP repository, and
 * two backup plans that refer to them by id. The three id methods are used by make() itself and by
 * callers, so a test can find a repository without repeating its UUID. Nothing here touches a disk
 * or a server; paths and hosts are plain sample values.
 */
#include "SampleWorkspace.h"

#include "Storage/S3BackendConfig.h"
#include "Storage/SFTPBackendConfig.h"

namespace halvet::test {

namespace {

QDateTime instant(const char *text)
{
    // The trailing Z makes the result UTC, so it does not depend on the computer's time zone. Text
    // that does not parse gives an invalid QDateTime and no error.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

QUuid SampleWorkspace::localID()
{
    return QUuid(QStringLiteral("11111111-2222-4333-8444-555555555555"));
}

QUuid SampleWorkspace::s3ID()
{
    return QUuid(QStringLiteral("6a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"));
}

QUuid SampleWorkspace::sftpID()
{
    return QUuid(QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100"));
}

PersistedWorkspaceState SampleWorkspace::make()
{
    PersistedWorkspaceState state;
    state.onboardingCompleted = true;

    RepositoryProfile local(localID(), QStringLiteral("Photos drive"),
                            RepositoryBackend::local(QStringLiteral("/media/alice/Photos/restic")),
                            QUuid(QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee")));
    local.resticRepositoryID = QStringLiteral("5d3f0a27c1e94b8a9f0e1d2c3b4a5968");
    local.keyFingerprint = QStringLiteral("0123456789abcdef");
    local.createdAt = instant("2024-01-02T03:04:05Z");
    local.lastBackupAt = instant("2024-06-10T20:00:07Z");
    local.lastSnapshotID = QStringLiteral("4f2a9c1e");
    // The keys are the ids of the two plans built further down and must change together with them.
    // The entry for Documents is the same snapshot as lastSnapshotID.
    local.lastSnapshotIDByPlan = {{QUuid(QStringLiteral("dddddddd-eeee-4fff-8000-111111111111")), QStringLiteral("4f2a9c1e")},
                                  {QUuid(QStringLiteral("eeeeeeee-ffff-4000-8111-222222222222")), QStringLiteral("0b7d22e5")}};
    local.autoBackupOnMount = true;
    local.autoCheckEnabled = true;
    local.lastCheckAt = instant("2024-06-09T08:30:00Z");
    // The failed check is from 9 June and the last backup from 10 June, so this profile has a
    // backup newer than its unhealthy check.
    local.lastCheckHealthy = false;
    // append stores a copy, so each profile and plan must be complete before it is added.
    state.repositories.append(local);

    S3BackendConfig s3;
    s3.preset = StorageProviderPreset::customS3;
    s3.endpointURL = QStringLiteral("https://s3.example.com:9000");
    s3.region = QStringLiteral("eu-central-1");
    s3.bucket = QStringLiteral("backups");
    s3.prefix = QStringLiteral("laptop");
    RepositoryProfile remote(s3ID(), QStringLiteral("Object storage"), RepositoryBackend::s3(s3),
                             QUuid(QStringLiteral("bbbbbbbb-cccc-4ddd-8eee-ffffffffffff")));
    // Unlike the local profile, this one and the SFTP one set no backup or check results, so those
    // fields keep their defaults.
    remote.s3AccessKeyIDHint = QStringLiteral("AKIAEXAMPLE");
    remote.createdAt = instant("2024-02-03T04:05:06Z");
    state.repositories.append(remote);

    SFTPBackendConfig sftp;
    sftp.host = QStringLiteral("nas.local");
    // Differs from SSH's default port 22, so a port lost on the way can be noticed.
    sftp.port = 2222;
    sftp.username = QStringLiteral("backup");
    sftp.remotePath = QStringLiteral("/srv/restic");
    // The name goes beyond Latin-1, so text that passes through a narrower encoding would not come
    // back equal.
    RepositoryProfile nas(sftpID(), QStringLiteral("NAS 备份"), RepositoryBackend::sftp(sftp),
                          QUuid(QStringLiteral("cccccccc-dddd-4eee-8fff-000000000000")));
    nas.createdAt = instant("2024-03-04T05:06:07Z");
    state.repositories.append(nas);

    BackupPlan documents(QUuid(QStringLiteral("dddddddd-eeee-4fff-8000-111111111111")), QStringLiteral("Documents"),
                         QUuid(), QList<QUuid>{localID(), s3ID(), sftpID()});
    // The paused repository is also one of the plan's three destinations, which leaves the local
    // and the S3 one active.
    documents.pausedDestinationIDs = {sftpID()};
    // The "~" is stored as written; nothing expands it here.
    documents.sourcePaths = {QStringLiteral("~/Documents"), QStringLiteral("/etc/hosts")};
    documents.useDeveloperExcludes = false;
    documents.excludeCaches = false;
    documents.maxFileSizeGB = 0;
    // The spaces around "tmp/" belong to the value, so a comparison with this state also shows
    // whether they were trimmed.
    documents.customExcludes = {QStringLiteral("*.iso"), QStringLiteral("  tmp/  ")};
    documents.tags = {QStringLiteral("halvet"), QStringLiteral("docs")};
    documents.schedule = PlanSchedule::daily1230;
    documents.wakeCatchUp = false;
    // The values go by position, so a changed order of the guards would move the one `true` to
    // another guard without a compile error.
    documents.guards = PlanSystemGuards{false, true, false};
    documents.retentionPreset = RetentionPreset::deep14d8w12m3y;
    documents.createdAt = instant("2024-01-02T03:10:00Z");
    documents.lastRunAt = instant("2024-06-10T10:30:00Z");
    state.plans.append(documents);

    // A disabled plan with no destinations, the counterpart to Documents. The local repository
    // still records a last snapshot for its id.
    BackupPlan unassigned(QUuid(QStringLiteral("eeeeeeee-ffff-4000-8111-222222222222")), QStringLiteral("Unassigned"),
                          QUuid(), QList<QUuid>{});
    unassigned.isEnabled = false;
    unassigned.schedule = PlanSchedule::manual;
    unassigned.createdAt = instant("2024-05-06T07:08:09Z");
    state.plans.append(unassigned);
    return state;
}

} // namespace halvet::test
