/*
 * Relays TCP between clients on loopback and a target port, with one thread that accepts and a
 * pump thread for each connection. listen() binds the port and starts acceptLoop(), which dials
 * the target for a client and starts a thread that runs pump(), in proxy mode after
 * takeConnectRequest(). stop() takes the sockets out of the shared members under m_lock, cuts them
 * and then joins the threads; stall() is a stop() followed by a new listen(). The byte counters
 * and m_held are atomic because the pumps use them without the lock.
 */
#include "TcpForwarder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace halvet::test {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Sends a reset instead of a clean end when closed, as a dying server's kernel does.
void closeAbruptly(int fd)
{
    // The shutdown wakes a thread that waits on the socket, but the descriptor stays open until
    // its owner closes it.
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace

struct TcpForwarder::Connection
{
    int client = -1;
    int server = -1;
    std::jthread pumpThread;
    ~Connection()
    {
        // The pump must end before the descriptors are closed; otherwise their numbers could be
        // given to new sockets while it still reads and writes them.
        if (pumpThread.joinable()) {
            pumpThread.request_stop();
            pumpThread.join();
        }
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
    }
};

TcpForwarder::TcpForwarder(int targetPort, Mode mode)
    : m_targetPort(targetPort)
    , m_mode(mode)
{
    listen();
}

TcpForwarder::~TcpForwarder()
{
    stop();
}

void TcpForwarder::listen()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        throw std::runtime_error("socket: " + std::to_string(errno));
    // Lets start() and stall() bind the same port again while old connections on it are still in
    // TIME_WAIT.
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // m_port is 0 the first time, so the kernel picks a free port, which getsockname() reads back;
    // later calls bind that same number.
    sockaddr_in address = loopback(m_port);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(listener, 64) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(m_port) + ": " + std::to_string(error));
    }
    m_port = ntohs(address.sin_port);
    std::lock_guard lock(m_lock);
    // Set before the thread starts, as acceptLoop() compares it with its own listener.
    m_listener = listener;
    m_acceptor = std::jthread([this, listener](std::stop_token stopToken) { acceptLoop(stopToken, listener); });
}

void TcpForwarder::start()
{
    std::vector<int> unanswered;
    {
        std::lock_guard lock(m_lock);
        m_stalled = false;
        m_held = false;
        unanswered.swap(m_unanswered);
    }
    for (const int client : unanswered) {
        closeAbruptly(client);
        ::close(client);
    }
    {
        std::lock_guard lock(m_lock);
        // After a stall or a hold the listener is still open and the acceptor running; only after
        // stop() is a new one needed.
        if (m_listener >= 0)
            return;
    }
    listen();
}

void TcpForwarder::stall()
{
    stop();
    {
        // Set between stop() and listen(), so that even the first new client is left unanswered.
        std::lock_guard lock(m_lock);
        m_stalled = true;
    }
    listen();
}

void TcpForwarder::hold()
{
    // Nothing is closed here: the pumps notice m_held on their next round, and the acceptor sets
    // new clients aside because of m_stalled.
    std::lock_guard lock(m_lock);
    m_held = true;
    m_stalled = true;
}

void TcpForwarder::stop()
{
    std::vector<std::shared_ptr<Connection>> connections;
    std::vector<int> unanswered;
    int listener = -1;
    {
        // Only the swaps happen under the lock. The acceptor takes m_lock too, so joining it while
        // holding the lock could deadlock.
        std::lock_guard lock(m_lock);
        connections.swap(m_connections);
        unanswered.swap(m_unanswered);
        // Leaves -1 in m_listener, which tells acceptLoop() that a connection it was still setting
        // up came too late.
        std::swap(listener, m_listener);
    }
    // The cut comes first and at once, as a server that went away: new connections are refused
    // from here on, and every open one is reset before a client can send another byte. Only then
    // do the forwarder's own threads end.
    if (listener >= 0)
        ::shutdown(listener, SHUT_RDWR);
    for (const auto &connection : connections) {
        closeAbruptly(connection->client);
        closeAbruptly(connection->server);
    }
    for (const int client : unanswered) {
        closeAbruptly(client);
        ::close(client);
    }
    // A repeated stop(), such as the destructor's after a test's own, finds no thread to join
    // here.
    if (m_acceptor.joinable()) {
        m_acceptor.request_stop();
        m_acceptor.join();
    }
    if (listener >= 0)
        ::close(listener);
    connections.clear(); // joins the pumps
}

void TcpForwarder::acceptLoop(std::stop_token stopToken, int listener)
{
    while (!stopToken.stop_requested()) {
        pollfd waiting{listener, POLLIN, 0};
        // The 50 ms limit brings the loop back to its stop token even when no client comes.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        {
            std::lock_guard lock(m_lock);
            if (m_stalled) {
                m_unanswered.push_back(client);
                continue;
            }
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = loopback(m_targetPort);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
            closeAbruptly(client);
            ::close(client);
            if (server >= 0)
                ::close(server);
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->client = client;
        connection->server = server;
        // The thread gets the plain descriptors, not the shared_ptr: a pump that owned its
        // Connection would keep it alive and could end up destroying it from its own thread.
        connection->pumpThread = std::jthread(
            [this, client, server](std::stop_token pumpStop) {
                if (m_mode == Mode::httpsProxy && !takeConnectRequest(pumpStop, client))
                    return;
                pump(pumpStop, client, server, m_bytesToServer, m_bytesFromServer, m_held);
            });
        std::lock_guard lock(m_lock);
        // Taken just before a stop: it is cut with the others.
        if (m_listener != listener) {
            closeAbruptly(client);
            closeAbruptly(server);
        }
        m_connections.push_back(std::move(connection));
    }
}

std::vector<std::string> TcpForwarder::requestedHosts() const
{
    // Returns a copy made under the lock, since pump threads may append meanwhile.
    std::lock_guard lock(m_lock);
    return m_requestedHosts;
}

bool TcpForwarder::takeConnectRequest(std::stop_token stopToken, int client)
{
    // The client sends nothing past the request's header before the answer.
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
        // Checked before each read of up to 4096 bytes, so a request can grow to at most 20480
        // bytes.
        if (stopToken.stop_requested() || request.size() > 16384)
            return false;
        pollfd waiting{client, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        request.append(buffer, size_t(got));
    }
    const std::string verb = "CONNECT ";
    if (request.compare(0, verb.size(), verb) != 0)
        return false;
    // In "CONNECT host:443 HTTP/1.1" the verb takes 8 characters and the next space is at 16, so
    // the 8 characters between, host:443, are recorded.
    const std::size_t end = request.find(' ', verb.size());
    {
        std::lock_guard lock(m_lock);
        m_requestedHosts.push_back(request.substr(verb.size(), end - verb.size()));
    }
    const std::string answer = "HTTP/1.1 200 Connection established\r\n\r\n";
    return ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) == ssize_t(answer.size());
}

void TcpForwarder::pump(std::stop_token stopToken, int client, int server, std::atomic<std::int64_t> &toServer,
                        std::atomic<std::int64_t> &fromServer, const std::atomic<bool> &held)
{
    char buffer[65536];
    while (!stopToken.stop_requested()) {
        // While held, the pump reads nothing; what the ends send waits in the kernel's buffers and
        // flows on once start() clears the flag.
        if (held) {
            ::poll(nullptr, 0, 50);
            continue;
        }
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        const int ready = ::poll(ends, 2, 50);
        if (ready < 0 && errno != EINTR)
            return;
        for (int side = 0; side < 2; ++side) {
            // A hang-up or an error also goes to recv(), which returns any data still waiting
            // before it reports the end.
            if (!(ends[side].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int from = side == 0 ? client : server;
            const int to = side == 0 ? server : client;
            const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::shutdown(to, SHUT_WR);
                return;
            }
            // send() may take only part: of 65536 bytes it may write 40000, and the next round
            // sends the other 25536. The chunk is counted once all of it has gone out.
            // MSG_NOSIGNAL turns a vanished receiver into an error instead of a SIGPIPE that would
            // end the test process.
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t written = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
                if (written <= 0)
                    return;
                sent += written;
            }
            (side == 0 ? toServer : fromServer) += got;
        }
    }
}

} // namespace halvet::test
