/*
 * Runs a small node script as a child process and learns its port from the log. The constructor
 * returns only once the script listens, so endpointURL() is usable from then on; the destructor
 * stops the process before the temporary folder that holds its log is removed.
 */
#include "FailingHttpsServer.h"

#include "S3TestServer.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

using namespace std::chrono_literals;

namespace halvet::test {

namespace {

// node -e SCRIPT KEY CERT STATUS; a line per request answered, after the line naming the port.
const char *const kScript = R"(
const https = require('https');
const fs = require('fs');
const [key, cert, status] = process.argv.slice(1);
const server = https.createServer({key: fs.readFileSync(key), cert: fs.readFileSync(cert)}, (request, response) => {
  console.log('answered ' + request.method + ' ' + request.url);
  response.writeHead(Number(status));
  response.end();
});
server.listen(0, '127.0.0.1', () => console.log('listening on 127.0.0.1:' + server.address().port));
)";

} // namespace

FailingHttpsServer::FailingHttpsServer(const S3TestServer &certificateOf, int status)
{
    if (!m_folder.isValid())
        throw std::runtime_error("cannot create a folder for the failing HTTPS server");
    m_process = std::make_unique<TestServerProcess>(
        QStandardPaths::findExecutable(QStringLiteral("node")),
        QStringList{QStringLiteral("-e"), QString::fromLatin1(kScript), certificateOf.privateKeyPath(),
                    certificateOf.caCertificatePath(), QString::number(status)},
        QDir(m_folder.path()).filePath(QStringLiteral("server.log")));
    const auto listening = m_process->waitForLog(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"), 30s);
    if (!listening) {
        const QByteArray log = m_process->log();
        // No destructor runs for an object whose constructor throws, so the process is stopped
        // here, after its log has been read for the message.
        m_process->stop();
        throw std::runtime_error("the failing HTTPS server did not start: " + log.toStdString());
    }
    m_port = listening->captured(1).toInt();
}

FailingHttpsServer::~FailingHttpsServer()
{
    if (m_process)
        m_process->stop();
}

QString FailingHttpsServer::endpointURL() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

} // namespace halvet::test
