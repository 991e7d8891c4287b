#pragma once

#include "TestServerProcess.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace halvet::test {

// An S3-compatible server on 127.0.0.1 for tests: s3rver (node, path in $HALVET_S3RVER) over
// HTTPS with a self-signed certificate for IP 127.0.0.1 (and Amazon's S3 host names, for a test that
// reaches it through TcpForwarder's HTTPS proxy), one bucket, fixed test credentials.
// restic must be told to trust caCertificatePath() (RESTIC_CACERT / --cacert or SSL_CERT_FILE);
// the process runner strips inherited RESTIC_* and AWS_* variables, so pass them explicitly.
class S3TestServer
{
public:
    // The server of this test executable, started on first use (bounded) and stopped when the
    // process ends; nullptr when node or s3rver is not installed (see unavailableReason()).
    // Throws std::runtime_error when the tools are there but the server does not come up.
    static S3TestServer *shared();
    static QString unavailableReason();

    QString endpointURL() const;                   // "https://127.0.0.1:<port>"
    int port() const { return m_port; }
    QString bucket() const { return QStringLiteral("halvet-test"); }
    QString accessKeyID() const { return QStringLiteral("S3RVER"); }
    QString secretAccessKey() const { return QStringLiteral("S3RVER"); }
    QString caCertificatePath() const;             // PEM of the server's self-signed certificate
    QString privateKeyPath() const;                // PEM of the certificate's key
    // The restic address of a repository at `prefix` inside the bucket.
    QString repositoryURL(const QString &prefix) const;
    // Whether the bucket holds an object with exactly this key, as the server stored it.
    bool hasObject(const QString &key) const;

    // A server of its own (most tests use shared()); stopped when destroyed. Throws
    // std::runtime_error when it does not come up. Create it on the thread that destroys it.
    S3TestServer();
    S3TestServer(const S3TestServer &) = delete;
    S3TestServer &operator=(const S3TestServer &) = delete;
    ~S3TestServer();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<TestServerProcess> m_process;
    int m_port = 0;
};

} // namespace halvet::test
