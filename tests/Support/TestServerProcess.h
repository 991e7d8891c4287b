#pragma once

#include <QByteArray>
#include <QMap>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

namespace halvet {
class ChildProcess;
}

namespace halvet::test {

// A server program run in the background for a test executable: its output goes to a log file,
// it is stopped with SIGTERM (SIGKILL after a grace period) and dies with the test process.
// Start it and stop it from the same thread (the main thread of the test executable).
class TestServerProcess
{
public:
    // Starts the program; standard output and error go to logPath. Throws std::runtime_error
    // when it cannot be started.
    TestServerProcess(const QString &executable, const QStringList &arguments, const QString &logPath);
    ~TestServerProcess();

    TestServerProcess(const TestServerProcess &) = delete;
    TestServerProcess &operator=(const TestServerProcess &) = delete;

    // Waits until a line of the log matches the pattern; the first match, or nothing when the
    // program ends or the time is up first.
    std::optional<QRegularExpressionMatch> waitForLog(const QString &pattern, std::chrono::milliseconds timeout);
    bool isRunning();
    // SIGTERM, up to `grace` for the program to end, then SIGKILL to its process group.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

    QString logPath() const { return m_logPath; }
    QByteArray log() const;

private:
    QString m_logPath;
    std::unique_ptr<ChildProcess> m_child;
};

// Runs a set-up tool to its end (at most `timeout`) and returns its standard output. Throws
// std::runtime_error naming the command and its error output when it fails.
QByteArray runSetupTool(const QString &executable,
                        const QStringList &arguments,
                        const QMap<QString, QString> &environment = {},
                        std::chrono::seconds timeout = std::chrono::seconds(60));

// Whether something accepts TCP connections on 127.0.0.1:port.
bool loopbackPortAcceptsConnections(int port);

// A free TCP port on 127.0.0.1 (free when asked; a server may still lose a race for it).
int freeLoopbackPort();

} // namespace halvet::test
