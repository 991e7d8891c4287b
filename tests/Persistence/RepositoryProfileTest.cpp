/*
 * Checks how a repository profile tells a local path on removable media from other locations, and
 * when it reports the volume behind it as available. Small builders wrap a local, S3 or SFTP
 * backend in a profile with random ids, so the backend alone decides a result. Availability is
 * asked first through a folder lookup that the test passes in, which needs no real drive, and then
 * through the default lookup on the machine that runs the tests.
 */
#include "Persistence/RepositoryProfile.h"

#include "Storage/S3BackendConfig.h"
#include "Storage/SFTPBackendConfig.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace halvet;

namespace {

RepositoryProfile profileWith(const RepositoryBackend &backend)
{
    return RepositoryProfile(QUuid::createUuid(), QStringLiteral("Location"), backend, QUuid::createUuid());
}

RepositoryProfile localProfile(const char *path)
{
    return profileWith(RepositoryBackend::local(QString::fromUtf8(path)));
}

RepositoryProfile s3Profile()
{
    S3BackendConfig config;
    config.endpointURL = QStringLiteral("https://s3.example.com");
    config.bucket = QStringLiteral("bucket");
    return profileWith(RepositoryBackend::s3(config));
}

RepositoryProfile sftpProfile()
{
    SFTPBackendConfig config;
    config.host = QStringLiteral("nas.local");
    config.username = QStringLiteral("backup");
    config.remotePath = QStringLiteral("/media/backup");
    return profileWith(RepositoryBackend::sftp(config));
}

TEST(RepositoryProfileTest, ExternalVolumeMeansALocalPathOnRemovableMedia)
{
    // "/mediathek/restic" begins with the same letters as "/media" but lies in another folder, so
    // comparing bare prefixes without the slash would fail this row.
    const struct
    {
        RepositoryProfile profile;
        bool expected;
    } cases[] = {
        {localProfile("/media/alice/Photos/restic"), true},
        {localProfile("/run/media/alice/Photos"), true},
        {localProfile("/media/Photos/restic"), true},
        {localProfile("~/Backups/restic"), false},
        {localProfile("/srv/restic"), false},
        {localProfile("/mediathek/restic"), false},
        {s3Profile(), false},
        {sftpProfile(), false},
    };
    for (const auto &c : cases) {
        // A remote backend has no local path, so the optional is tested before it is dereferenced.
        SCOPED_TRACE(c.profile.backend.localPath() ? c.profile.backend.localPath()->toStdString() : "remote");
        EXPECT_EQ(c.profile.isExternalVolume(), c.expected);
    }
}

TEST(RepositoryProfileTest, VolumeAvailabilityAgainstAnotherFileSystemView)
{
    // Records each folder the profile looks up, so the test can also tell when no lookup took
    // place.
    QStringList asked;
    const QSet<QString> existing{QStringLiteral("/media/alice/Photos")};
    const auto folderExists = [&](const QString &folder) {
        asked.append(folder);
        return existing.contains(folder);
    };

    // The lookup knows "/media/alice/Photos" but not the "restic" folder below it, so the answer
    // has to come from the drive's folder and not from the full path.
    EXPECT_TRUE(localProfile("/media/alice/Photos/restic").isVolumeAvailable(folderExists));
    EXPECT_FALSE(localProfile("/media/alice/Other/restic").isVolumeAvailable(folderExists));
    // The mount root alone names no drive.
    EXPECT_FALSE(localProfile("/media/").isVolumeAvailable(folderExists));
    EXPECT_FALSE(localProfile("/run/media/").isVolumeAvailable(folderExists));

    // Drops the lookups made for the removable paths above, so that what is recorded from here on
    // belongs to the next three profiles.
    asked.clear();
    EXPECT_TRUE(localProfile("/srv/restic").isVolumeAvailable(folderExists));
    EXPECT_TRUE(s3Profile().isVolumeAvailable(folderExists));
    EXPECT_TRUE(sftpProfile().isVolumeAvailable(folderExists));
    EXPECT_TRUE(asked.isEmpty()) << "only paths on removable media are looked up";
}

TEST(RepositoryProfileTest, VolumeAvailabilityOnThisSystem)
{
    // Paths off removable media count as available even when they do not exist yet.
    EXPECT_TRUE(localProfile("/nonexistent-halvet-test/restic").isVolumeAvailable());
    EXPECT_TRUE(s3Profile().isVolumeAvailable());
    // A drive folder that is not a mount point is an absent drive.
    EXPECT_FALSE(localProfile("/media/halvet-test-user/NoSuchDrive/restic").isVolumeAvailable());
}

} // namespace
