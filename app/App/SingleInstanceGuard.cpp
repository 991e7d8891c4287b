/*
 * Uses a file lock to decide which process is the first instance, and a local socket to let later
 * ones reach it. acquire() checks the folder, takes the lock, and only then replaces the socket
 * and listens; m_server is set last, so it marks complete success. A process that fails to get the
 * lock can call activateRunningInstance(), which sends one line that acceptConnections() in the
 * other process checks, answers and turns into activationRequested().
 */
#include "SingleInstanceGuard.h"

#include "Platform/AppIdentity.h"
#include "Platform/PrivateFolders.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace halvet {

namespace {

// "activate\n", or "activate\t<activation token>\t<startup id>\n" with the launcher's tokens
// (either may be empty).
constexpr char activateRequest[] = "activate\n";
constexpr char activateWithTokens[] = "activate\t";
constexpr qint64 maxTokenSize = 255;
// 9 bytes of prefix without its terminating zero, two tokens of up to 255, and 2 for the tab
// between them and the final newline: 521.
constexpr qint64 maxRequestSize = sizeof activateWithTokens - 1 + 2 * maxTokenSize + 2;
constexpr char activateAnswer[] = "ok\n";
constexpr qint64 activateAnswerSize = sizeof activateAnswer - 1;

// A launcher's token is printable ASCII without blanks; anything else is not passed on.
bool isToken(const QByteArray &token)
{
    // An empty token passes, which is how a missing one travels.
    if (token.size() > maxTokenSize)
        return false;
    return std::all_of(token.cbegin(), token.cend(), [](char c) { return c > ' ' && c < 0x7f; });
}

} // namespace

QString SingleInstanceGuard::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') + AppIdentity::bundleIdentifier();
}

SingleInstanceGuard::SingleInstanceGuard(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // Only an instance that got through acquire() has a server, so one that lost the lock leaves
    // the other's socket file alone. m_lock is destroyed after this body, so the file is removed
    // while the lock is still held.
    if (m_server) {
        m_server->close();
        QFile::remove(socketPath());
    }
}

QString SingleInstanceGuard::lockPath() const
{
    return m_folder + QStringLiteral("/instance.lock");
}

QString SingleInstanceGuard::socketPath() const
{
    return m_folder + QStringLiteral("/instance.socket");
}

bool SingleInstanceGuard::acquire()
{
    if (m_server)
        return true;
    if (const auto failure = PrivateFolders::make(m_folder)) {
        m_error = QStringLiteral("Cannot create %1: %2").arg(failure->path, QString::fromLocal8Bit(std::strerror(failure->error)));
        return false;
    }
    // The folder lies in the user's runtime folder; it must be the user's own and closed to others.
    struct stat info {};
    // lstat() does not follow a symbolic link, so a link in the folder's place fails the directory
    // test. The mask rejects every group and other bit: 0700 passes, 0750 does not.
    if (::lstat(QFile::encodeName(m_folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 0077) != 0) {
        m_error = QStringLiteral("%1 is not a private folder of this user").arg(m_folder);
        return false;
    }

    // O_CLOEXEC matters for the lock: a flock() lock lasts until every copy of the descriptor is
    // closed, so a program started from here that inherited it could keep the lock after this
    // process ends.
    UniqueFd lock(::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.isOpen()) {
        m_error = QStringLiteral("Cannot open %1: %2").arg(lockPath(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // LOCK_NB makes a taken lock fail at once with EWOULDBLOCK instead of waiting; that error
    // alone means another instance, others are real failures.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        m_heldByAnother = errno == EWOULDBLOCK;
        m_error = errno == EWOULDBLOCK ? QStringLiteral("Another instance is running")
                                       : QStringLiteral("Cannot lock %1: %2").arg(lockPath(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }

    // Holding the lock, any socket left here belongs to an instance that is gone.
    QLocalServer::removeServer(socketPath());
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath())) {
        m_error = QStringLiteral("Cannot listen on %1: %2").arg(socketPath(), server->errorString());
        delete server;
        return false;
    }
    // Until here the lock belongs to a local variable, so each earlier return gives it up; the
    // member keeps it for the life of this object.
    m_lock = std::move(lock);
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptConnections);
    return true;
}

void SingleInstanceGuard::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One short request per connection; anything longer or different is dropped.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequestSize)
                    socket->abort();
                return;
            }
            // A line longer than the limit comes back cut, without its newline, and so matches
            // neither form below.
            const QByteArray line = socket->readLine(maxRequestSize + 1);
            QByteArrayList tokens{QByteArray(), QByteArray()};
            bool valid = line == activateRequest;
            if (!valid && line.startsWith(activateWithTokens) && line.endsWith('\n')) {
                // "activate\tabc\t\n" leaves "abc\t" after the prefix and the newline are cut,
                // which splits into "abc" and an empty token. A further tab would give three
                // parts, and the request is refused.
                tokens = line.mid(sizeof activateWithTokens - 1).chopped(1).split('\t');
                valid = tokens.size() == 2 && isToken(tokens[0]) && isToken(tokens[1]);
            }
            if (valid) {
                // The answer is sent before the signal, so slots that take long to show a window
                // do not use up the waiting process's time.
                socket->write(activateAnswer, activateAnswerSize);
                socket->flush();
                emit activationRequested(QString::fromLatin1(tokens[0]), QString::fromLatin1(tokens[1]));
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstanceGuard::activateRunningInstance(int timeoutMs, const QString &activationToken, const QString &startupID) const
{
    // Tokens that cannot travel are left out: the running instance then comes forward as the
    // desktop allows without them.
    const QByteArray activation = activationToken.toLatin1();
    const QByteArray startup = startupID.toLatin1();
    // A token that fails the check is sent empty; if both fail, the request is "activate\t\t\n",
    // which the receiver still accepts.
    const QByteArray request = (activation.isEmpty() && startup.isEmpty())
        ? QByteArray(activateRequest)
        : QByteArray(activateWithTokens) + (isToken(activation) ? activation : QByteArray()) + '\t'
            + (isToken(startup) ? startup : QByteArray()) + '\n';
    // One deadline covers all attempts and waits; each wait gets what remains, but at least 1 ms.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(request);
            if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
                return false;
            // The answer may arrive in pieces, so this waits until a whole line is there, or a
            // wait fails by timeout or disconnection; the comparison below then yields false.
            while (!socket.canReadLine() && socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            }
            return socket.readLine(activateAnswerSize + 1) == activateAnswer;
        }
        // The first instance holds the lock but may not listen yet.
        QThread::msleep(50);
    }
    return false;
}

} // namespace halvet
