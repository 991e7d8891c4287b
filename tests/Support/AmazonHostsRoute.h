#pragma once

#include "S3TestServer.h"
#include "ScopedEnvironment.h"
#include "TcpForwarder.h"

#include <string>
#include <vector>

namespace halvet::test {

// While it lives, restic's requests to Amazon's S3 host names ("s3.us-west-2.amazonaws.com",
// "<bucket>.s3.amazonaws.com") reach the S3 test server: an HTTPS proxy named by HTTPS_PROXY
// sends every host to it, and its certificate, which names those hosts, is trusted. Requests to
// 127.0.0.1 go straight to their servers as before. Nothing leaves the machine.
class AmazonHostsRoute
{
public:
    explicit AmazonHostsRoute(const S3TestServer &server)
        : m_trust("SSL_CERT_FILE", server.caCertificatePath())
        , m_proxy(server.port(), TcpForwarder::Mode::httpsProxy)
        , m_viaProxy("HTTPS_PROXY", QStringLiteral("http://127.0.0.1:%1").arg(m_proxy.port()))
    {
    }

    // The "host:port" of every request so far, in order.
    std::vector<std::string> requestedHosts() const { return m_proxy.requestedHosts(); }

private:
    ScopedEnvironment m_trust;
    TcpForwarder m_proxy;
    ScopedEnvironment m_viaProxy;
};

} // namespace halvet::test
