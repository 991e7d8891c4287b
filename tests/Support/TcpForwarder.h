#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvet::test {

// Forwards TCP connections from a port of its own on 127.0.0.1 to a server on another loopback
// port, byte for byte (TLS passes through untouched). Stopping it cuts every open connection and
// refuses new ones, as a server that went away does; stalling it cuts them too but takes new ones
// and never answers them, as a server that hangs does. Starting it again serves the same port, so
// clients that were given its port reach the same server afterwards.
//
// As an HTTPS proxy it takes each connection's CONNECT request ("CONNECT host:443 HTTP/1.1") and
// sends it, whatever host it names, to the server: a client given HTTPS_PROXY reaches the server
// under a real host name (restic's S3 client treats Amazon's host names apart) without leaving
// the machine.
class TcpForwarder
{
public:
    enum class Mode { forwarding, httpsProxy };

    // Listens at once. Throws std::runtime_error when no port can be bound.
    explicit TcpForwarder(int targetPort, Mode mode = Mode::forwarding);
    ~TcpForwarder();
    TcpForwarder(const TcpForwarder &) = delete;
    TcpForwarder &operator=(const TcpForwarder &) = delete;

    int port() const { return m_port; }
    // Closes the listener and resets every forwarded connection.
    void stop();
    // Closes every forwarded connection; listens on and takes new connections, but neither
    // forwards them nor says anything on them. Throws std::runtime_error when the port is taken.
    void stall();
    // Keeps every forwarded connection open but forwards nothing more on any, and takes new ones
    // without answering them: a server that hangs in the middle of its requests. Throws
    // std::runtime_error when the port is taken.
    void hold();
    // Forwards again, listening again on the same port; the connections a stall took are reset,
    // those a hold kept forward again.
    // Throws std::runtime_error when the port is taken.
    void start();
    // The bytes the server has sent to clients so far: how far into its work a client has come.
    std::int64_t bytesFromServer() const { return m_bytesFromServer.load(); }
    // The bytes clients have sent to the server so far: how far an upload has come.
    std::int64_t bytesToServer() const { return m_bytesToServer.load(); }
    // As an HTTPS proxy: the "host:port" of every CONNECT request so far, in order.
    std::vector<std::string> requestedHosts() const;

private:
    struct Connection;
    void listen();
    void acceptLoop(std::stop_token stopToken, int listener);
    static void pump(std::stop_token stopToken, int client, int server, std::atomic<std::int64_t> &toServer,
                     std::atomic<std::int64_t> &fromServer, const std::atomic<bool> &held);
    // Reads a CONNECT request and answers that the tunnel stands; false when the client left.
    bool takeConnectRequest(std::stop_token stopToken, int client);

    const int m_targetPort;
    const Mode m_mode;
    int m_port = 0;
    mutable std::mutex m_lock;
    std::vector<std::string> m_requestedHosts;
    int m_listener = -1;
    std::jthread m_acceptor;
    std::vector<std::shared_ptr<Connection>> m_connections;
    // While stalled: the connections taken and left unanswered.
    bool m_stalled = false;
    std::vector<int> m_unanswered;
    std::atomic<std::int64_t> m_bytesToServer{0};
    std::atomic<std::int64_t> m_bytesFromServer{0};
    // While held: the open connections forward nothing.
    std::atomic<bool> m_held{false};
};

} // namespace halvet::test
