#pragma once

#include "TestServerProcess.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace halvet::test {

class S3TestServer;

// An HTTPS server on 127.0.0.1 that answers every request at once with one HTTP status of failure
// and no body, as a storage server that is overloaded or broken does ("503 Service Unavailable").
// It shows the certificate of the S3 test server, which tests tell restic to trust. node runs it
// (S3TestServer::unavailableReason() says whether node is there).
class FailingHttpsServer
{
public:
    // Throws std::runtime_error when it does not come up.
    FailingHttpsServer(const S3TestServer &certificateOf, int status);
    ~FailingHttpsServer();
    FailingHttpsServer(const FailingHttpsServer &) = delete;
    FailingHttpsServer &operator=(const FailingHttpsServer &) = delete;

    QString endpointURL() const; // "https://127.0.0.1:<port>"

private:
    QTemporaryDir m_folder;
    std::unique_ptr<TestServerProcess> m_process;
    int m_port = 0;
};

} // namespace halvet::test
