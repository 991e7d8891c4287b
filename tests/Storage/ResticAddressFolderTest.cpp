// The folder that restic really uses for a location whose remote path or prefix holds characters
// that a URL parser takes as syntax: restic parses "sftp://…" and "s3:http…" addresses as URLs,
// so "#" and "?" would cut the folder short and "%2e%2e" would walk up. Checked on the servers'
// side after a real restic made the repository.
#include "Storage/RepositoryBackend.h"
#include "Support/S3TestServer.h"
#include "Support/SftpTestServer.h"
#include "Support/TestPaths.h"
#include "Support/TestServerProcess.h"
#include "Support/MissingTestTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>
#include <gtest/gtest.h>

#include <stdexcept>

namespace halvet {
namespace {

// One folder below the location's base: a segment that decodes to "..", a fragment and a query
// mark, a lone "%", blanks and letters outside ASCII.
const QString kAwkwardFolder = QStringLiteral("%2e%2e/Fotos #1?v 100% ü!");

// restic's "init" of the backend's repository; throws with restic's output when it fails.
void initRepository(const RepositoryBackend &backend, QMap<QString, QString> environment)
{
    environment.insert(QStringLiteral("RESTIC_PASSWORD"), QStringLiteral("test-password-1"));
    test::runSetupTool(test::TestPaths::resticExecutable(),
                       QStringList{QStringLiteral("-r"), backend.resticURI(), QStringLiteral("--no-cache")}
                           + backend.resticOptionArguments() + QStringList{QStringLiteral("init")},
                       environment, std::chrono::seconds(60));
}

TEST(ResticAddressFolderTest, SFTPRepositoryLandsInTheFolderTyped)
{
    test::SftpTestServer *server = test::SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::SftpTestServer::unavailableReason().toStdString());
    const QString base = server->repositoriesFolder() + QStringLiteral("/address-%1-%2")
                                                           .arg(QCoreApplication::applicationPid())
                                                           .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    const RepositoryBackend backend = RepositoryBackend::sftp(
        SFTPBackendConfig(server->host(), server->port(), server->user(), base + QLatin1Char('/') + kAwkwardFolder,
                          SFTPAuthMethod::sshKey, server->clientKeyPath(), server->knownHostsPath()));

    ASSERT_NO_THROW(initRepository(backend, {}));
    EXPECT_TRUE(QFileInfo::exists(base + QLatin1Char('/') + kAwkwardFolder + QStringLiteral("/config")));
    EXPECT_FALSE(QFileInfo::exists(server->repositoriesFolder() + QStringLiteral("/Fotos ")))
        << "the repository walked up out of its base folder";
    // A second location whose folder differs only after the "#" is a repository of its own.
    const RepositoryBackend sibling = RepositoryBackend::sftp(
        SFTPBackendConfig(server->host(), server->port(), server->user(), base + QStringLiteral("/%2e%2e/Fotos #2"),
                          SFTPAuthMethod::sshKey, server->clientKeyPath(), server->knownHostsPath()));
    ASSERT_NO_THROW(initRepository(sibling, {}));
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/%2e%2e/Fotos #2/config")));
}

TEST(ResticAddressFolderTest, S3RepositoryLandsUnderThePrefixTyped)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const QString base = QStringLiteral("address-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const RepositoryBackend backend = RepositoryBackend::s3(
        S3BackendConfig(StorageProviderPreset::rustFS, server->endpointURL(), QStringLiteral("us-east-1"),
                        server->bucket(), base + QLatin1Char('/') + kAwkwardFolder, S3BucketLookupStyle::path, 5));
    ASSERT_EQ(backend.s3Config()->prefix, base + QLatin1Char('/') + kAwkwardFolder);

    ASSERT_NO_THROW(initRepository(backend, {{QStringLiteral("AWS_ACCESS_KEY_ID"), server->accessKeyID()},
                                             {QStringLiteral("AWS_SECRET_ACCESS_KEY"), server->secretAccessKey()},
                                             {QStringLiteral("RESTIC_CACERT"), server->caCertificatePath()}}));
    EXPECT_TRUE(server->hasObject(base + QLatin1Char('/') + kAwkwardFolder + QStringLiteral("/config")));
    EXPECT_FALSE(server->hasObject(QStringLiteral("Fotos /config")));
}

TEST(ResticAddressFolderTest, StoredFoldersWithURLSyntaxStillLoadAndAreEscaped)
{
    // Workspace files written before the folder was escaped hold the folder as typed.
    const QByteArray sftp = R"({"sftp":{"_0":{"host":"nas","port":22,"username":"bob",
        "remotePath":"/srv/repo#1?x/%2e%2e","authMethod":"ssh_key","connections":5}}})";
    const QByteArray s3 = R"({"s3":{"_0":{"preset":"custom_s3","endpointURL":"https://minio.local:9000",
        "region":"us-east-1","bucket":"b","prefix":"mac/repo#1?x/%2e%2e","bucketLookup":"path","connections":5}}})";
    const RepositoryBackend fromSFTP = RepositoryBackend::fromJson(QJsonDocument::fromJson(sftp).object());
    ASSERT_NE(fromSFTP.sftpConfig(), nullptr);
    EXPECT_EQ(fromSFTP.sftpConfig()->remotePath, QStringLiteral("/srv/repo#1?x/%2e%2e"));
    EXPECT_EQ(fromSFTP.resticURI(), QStringLiteral("sftp://bob@nas:22//srv/repo%231%3Fx/%252e%252e"));
    const RepositoryBackend fromS3 = RepositoryBackend::fromJson(QJsonDocument::fromJson(s3).object());
    ASSERT_NE(fromS3.s3Config(), nullptr);
    EXPECT_EQ(fromS3.s3Config()->prefix, QStringLiteral("mac/repo#1?x/%2e%2e"));
    EXPECT_EQ(fromS3.resticURI(), QStringLiteral("s3:https://minio.local:9000/b/mac/repo%231%3Fx/%252e%252e"));
}

} // namespace
} // namespace halvet
