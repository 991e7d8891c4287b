/*
 * Runs programs for the tests in two ways: a server left in the background and a set-up tool
 * waited for to its end. The server's output reaches the test through its log file alone: the
 * constructor hands the child an open descriptor, and waitForLog keeps reading the file by its
 * path. After stop the child is gone, but the log can still be read. The port functions pick a
 * port before a server starts and probe it afterwards.
 */
#include "TestServerProcess.h"

#include "Engine/ResticEngineError.h"
#include "Engine/ResticProcessRunner.h"
#include "Platform/ChildProcess.h"
#include "Platform/UniqueFd.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>

namespace halvet::test {

namespace {

// The test's own environment as NAME=value entries, read at the time of the call, so variables set
// before a server starts reach it.
QList<QByteArray> currentEnvironment()
{
    QList<QByteArray> entries;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys())
        entries.append(name.toUtf8() + '=' + environment.value(name).toUtf8());
    return entries;
}

} // namespace

TestServerProcess::TestServerProcess(const QString &executable, const QStringList &arguments, const QString &logPath)
    : m_logPath(logPath)
{
    // O_TRUNC drops the output of an earlier run, which waitForLog could otherwise match; O_APPEND
    // puts every write at the end of the file.
    UniqueFd log(::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600));
    if (!log.isOpen())
        throw std::runtime_error("cannot create the log file " + logPath.toStdString());
    try {
        m_child = std::make_unique<ChildProcess>(executable, arguments, currentEnvironment(), log.get(), log.get());
    } catch (const std::system_error &error) {
        throw std::runtime_error("cannot start " + executable.toStdString() + ": " + error.what());
    }
}

TestServerProcess::~TestServerProcess()
{
    stop();
}

QByteArray TestServerProcess::log() const
{
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TestServerProcess::isRunning()
{
    return m_child && !m_child->hasEnded();
}

std::optional<QRegularExpressionMatch> TestServerProcess::waitForLog(const QString &pattern, std::chrono::milliseconds timeout)
{
    // With this option ^ and $ match at each line of the log, not just at its two ends.
    const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The whole log is matched before the time is looked at, so text written before the call
        // counts and a timeout of zero still looks once.
        const QRegularExpressionMatch match = expression.match(QString::fromUtf8(log()));
        if (match.hasMatch())
            return match;
        if (!isRunning() || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        QThread::msleep(50);
    }
}

void TestServerProcess::stop(std::chrono::milliseconds grace)
{
    // Lets the destructor follow an explicit stop.
    if (!m_child)
        return;
    m_child->terminate();
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!m_child->hasEnded() && std::chrono::steady_clock::now() < deadline) {
        if (m_child->endFd() >= 0) {
            pollfd end{m_child->endFd(), POLLIN, 0};
            // Rounded down, the time left can be 0, or negative once the deadline has just passed;
            // poll would take a negative timeout as no limit, hence the minimum of 1 ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            ::poll(&end, 1, static_cast<int>(std::max<qint64>(1, left.count())));
        } else {
            QThread::msleep(20);
        }
    }
    m_child.reset(); // kills what is left of its process group and reaps it
}

QByteArray runSetupTool(const QString &executable,
                        const QStringList &arguments,
                        const QMap<QString, QString> &environment,
                        std::chrono::seconds timeout)
{
    try {
        return ResticProcessRunner()
            .run(executable, arguments, environment, std::nullopt, {0}, {}, static_cast<double>(timeout.count()))
            .stdout;
    } catch (const ResticEngineError &error) {
        // Only the engine's own error is translated; any other exception passes through as it is.
        throw std::runtime_error((executable + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                                  + error.description())
                                     .toStdString());
    }
}

namespace {

// Address and port are stored in network byte order. Port 0, as freeLoopbackPort passes it, lets
// bind choose.
sockaddr_in loopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<quint16>(port));
    return address;
}

} // namespace

bool loopbackPortAcceptsConnections(int port)
{
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopbackAddress(port);
    // The probe is a real connection, so a listening server may see a client that comes and goes
    // without a word.
    return socket.isOpen() && ::connect(socket.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

int freeLoopbackPort()
{
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen())
        throw std::runtime_error("cannot create a socket");
    sockaddr_in address = loopbackAddress(0);
    if (::bind(socket.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    socklen_t length = sizeof address;
    // Overwrites the 0 in the address with the port that bind chose.
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("cannot read the socket's port");
    // Port 8080 is 0x1F90; without ntohs a little-endian machine would read 0x901F, which is
    // 36895.
    return ntohs(address.sin_port);
}

} // namespace halvet::test
