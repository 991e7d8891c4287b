/*
 * Runs s3rver under node as a child process, with its data, certificate, key and log in one
 * temporary folder. The constructor works in a fixed order: folder, certificate, server, then the
 * port read from the server's log, on which the addresses handed to restic depend. shared() first
 * asks unavailableReason() and so separates a missing tool (nullptr) from a server that fails to
 * start (exception).
 */
#include "S3TestServer.h"

#include "SharedTestResource.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

namespace halvet::test {

namespace {

using namespace std::chrono_literals;

QString s3rverScript()
{
    return qEnvironmentVariable("HALVET_S3RVER");
}

QString nodeExecutable()
{
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

} // namespace

QString S3TestServer::unavailableReason()
{
    // The first missing tool decides the text; an empty string means that all were found, and
    // shared() relies on that.
    if (nodeExecutable().isEmpty())
        return QStringLiteral("node is not installed: no S3 test server");
    // The script is handed to node as an argument, so it only has to exist and need not be
    // executable.
    if (s3rverScript().isEmpty() || !QFileInfo::exists(s3rverScript()))
        return QStringLiteral("s3rver is not installed (HALVET_S3RVER='%1'): no S3 test server").arg(s3rverScript());
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return QStringLiteral("openssl is not installed: no certificate for the S3 test server");
    return {};
}

S3TestServer *S3TestServer::shared()
{
    return sharedTestResource<S3TestServer>([]() -> std::unique_ptr<S3TestServer> {
        if (!unavailableReason().isEmpty())
            return nullptr;
        return std::make_unique<S3TestServer>();
    });
}

S3TestServer::S3TestServer()
{
    // Reached through an HTTPS proxy (TcpForwarder) it answers for Amazon too: restic's client
    // asks Amazon at "<bucket>.s3.amazonaws.com" where a bucket is and then uses the dual-stack
    // host of the bucket's region.
    static const QString amazonHostNames = QStringLiteral(
        "DNS:s3.amazonaws.com,DNS:*.s3.amazonaws.com,DNS:*.s3.us-west-2.amazonaws.com,"
        "DNS:*.s3.dualstack.us-west-2.amazonaws.com,DNS:*.s3.dualstack.us-east-1.amazonaws.com");
    // QTemporaryDir does not throw when it cannot create its folder, so this has to be asked.
    if (!m_folder.isValid())
        throw std::runtime_error("cannot create a folder for the S3 test server");
    const QDir folder(m_folder.path());
    folder.mkpath(QStringLiteral("data"));
    // The files must exist before the server starts with them. -nodes leaves the key without a
    // passphrase, which nobody could type here. Being self-signed, the certificate also serves
    // clients as the CA to trust. The names stand in subjectAltName because Go's TLS, which restic
    // uses, ignores the common name.
    runSetupTool(QStandardPaths::findExecutable(QStringLiteral("openssl")),
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                  QStringLiteral("-nodes"), QStringLiteral("-keyout"), privateKeyPath(),
                  QStringLiteral("-out"), caCertificatePath(), QStringLiteral("-days"), QStringLiteral("30"),
                  QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                  QStringLiteral("subjectAltName=IP:127.0.0.1,") + amazonHostNames});

    // Port 0: s3rver binds a free port and names it in its first line.
    m_process = std::make_unique<TestServerProcess>(
        nodeExecutable(),
        QStringList{s3rverScript(), QStringLiteral("-d"), folder.filePath(QStringLiteral("data")), QStringLiteral("-a"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("--key"),
                    privateKeyPath(), QStringLiteral("--cert"), caCertificatePath(),
                    QStringLiteral("--configure-bucket"), bucket()},
        folder.filePath(QStringLiteral("s3rver.log")));
    const auto listening = m_process->waitForLog(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"), 30s);
    if (!listening) {
        const QByteArray log = m_process->log();
        // The destructor does not run when a constructor throws, so the server is stopped here,
        // after its log was read for the message.
        m_process->stop();
        throw std::runtime_error("the S3 test server did not start: " + log.toStdString());
    }
    m_port = listening->captured(1).toInt();
}

S3TestServer::~S3TestServer()
{
    // Stopped before the members are destroyed. m_folder is declared first and so goes last, when
    // the server no longer uses its files.
    if (m_process)
        m_process->stop();
}

QString S3TestServer::endpointURL() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

QString S3TestServer::caCertificatePath() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("cert.pem"));
}

QString S3TestServer::privateKeyPath() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("key.pem"));
}

QString S3TestServer::repositoryURL(const QString &prefix) const
{
    return QStringLiteral("s3:%1/%2/%3").arg(endpointURL(), bucket(), prefix);
}

// Looks at the disk and sends no request. The key "a/config" is found as
// data/halvet-test/a/config._S3rver_object; a mere prefix such as "a" gives false unless an object
// has that very key.
bool S3TestServer::hasObject(const QString &key) const
{
    // s3rver keeps each object as a file named after its key in a folder per bucket.
    return QFileInfo::exists(QDir(m_folder.path()).filePath(QStringLiteral("data/") + bucket() + QLatin1Char('/') + key
                                                            + QStringLiteral("._S3rver_object")));
}

} // namespace halvet::test
