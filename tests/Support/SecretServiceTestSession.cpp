/*
 * Puts a chosen keyring state on a private session bus with a temporary home folder. The
 * constructor brings that state up with the real daemon, a Python stub or an object inside this
 * process, or leaves the bus without a service, and records the outcome in m_running and m_error.
 * Daemon and stub share m_keyring, so one wait and one stop routine serve both. A child process
 * joins the session through environment(), while the process itself talks to the service over the
 * same bus. HeldAnswers freezes the running program by process id.
 */
#include "SecretServiceTestSession.h"
#include "Support/TestPaths.h"

#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <signal.h>
#include <sys/prctl.h>

namespace halvet::test {
namespace {

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
const QString kStubInterface = QStringLiteral("app.halvet.Test.SecretServiceStub");

// Takes every call and never answers it, like a keyring stuck behind an unlock prompt.
class SilentObject : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    // The delayed-reply mark keeps QtDBus from sending an automatic reply, and returning true
    // keeps it from answering with an "unknown" error. Both are needed for the caller to be left
    // waiting.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        message.setDelayedReply(true);
        return true;
    }
};

} // namespace

SecretServiceTestSession::SecretServiceTestSession(Keyring keyring)
{
    if (!m_bus.isRunning() || !m_home.isValid())
        return;
    for (const char *folder : {"data", "config", "cache", "runtime"})
        QDir(m_home.path()).mkpath(QString::fromLatin1(folder));
    // The XDG base directory rules ask for a runtime folder that only its owner can enter: mode
    // 0700.
    QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                          | QFileDevice::ExeOwner);

    switch (keyring) {
    case Keyring::unlocked:
        m_running = startKeyring(true);
        break;
    case Keyring::locked:
        // The first run creates the login keyring with the password; the second does not unlock it.
        if (startKeyring(true)) {
            // stopKeyring() also waits for the bus name to be released. Otherwise the second start
            // could find the first daemon's name still registered and report success too early.
            stopKeyring();
            m_running = startKeyring(false);
        }
        break;
    case Keyring::absent:
        m_running = true;
        break;
    case Keyring::lateFirstStore:
        m_running = startStub();
        break;
    case Keyring::unresponsive: {
        auto *silent = new SilentObject;
        m_silentService.reset(silent);
        QDBusConnection bus = m_bus.connection();
        // The object is registered before the name, so whoever sees the name already meets the
        // silent handler. SubPath makes this one object take the calls for all paths below "/".
        m_running = bus.registerVirtualObject(QStringLiteral("/"), silent, QDBusConnection::SubPath)
                    && bus.registerService(kSecretService);
        if (!m_running)
            m_error = bus.lastError().message();
        break;
    }
    }
}

SecretServiceTestSession::~SecretServiceTestSession()
{
    // This runs in the destructor body because stopKeyring() still asks m_bus about the name, and
    // the silent object has to leave the connection before its owner, m_silentService, deletes it.
    stopKeyring();
    if (m_silentService) {
        QDBusConnection bus = m_bus.connection();
        bus.unregisterService(kSecretService);
        bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    }
}

QString SecretServiceTestSession::errorString() const
{
    // With no bus the constructor returns before anything can set m_error, so the bus's own error
    // is the one to report.
    return m_bus.isRunning() ? m_error : m_bus.errorString();
}

QProcessEnvironment SecretServiceTestSession::environment() const
{
    // Starts from this process's environment so that PATH and the like survive; insert() replaces
    // values that already exist, such as the real HOME.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

bool SecretServiceTestSession::startKeyring(bool unlock)
{
    m_keyring = std::make_unique<QProcess>();
    // The daemon ends with the test process, whatever happens to it.
    m_keyring->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_keyring->setProcessEnvironment(environment());
    m_keyring->setStandardOutputFile(QProcess::nullDevice());
    m_keyring->setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (unlock)
        arguments << QStringLiteral("--unlock");
    m_keyring->start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!m_keyring->waitForStarted(5000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring->errorString();
        return false;
    }
    // The daemon reads the password from standard input up to its end. It is written without a
    // newline, which would count as part of it, and closing the channel below marks the end.
    if (unlock) {
        m_keyring->write(password().toUtf8());
        m_keyring->waitForBytesWritten(5000);
    }
    m_keyring->closeWriteChannel();
    return waitForSecretService(QStringLiteral("gnome-keyring-daemon"));
}

// Polls every 50 ms for at most 15 s, about 300 checks. A name that is already registered counts
// as success at once, so an earlier owner must be gone before the new program starts. The program
// argument only labels the error.
bool SecretServiceTestSession::waitForSecretService(const QString &program)
{
    const QDeadlineTimer deadline(15000);
    while (!m_bus.isServiceRegistered(kSecretService)) {
        if (deadline.hasExpired() || m_keyring->state() != QProcess::Running) {
            m_error = program + QStringLiteral(" did not register the Secret Service");
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

bool SecretServiceTestSession::startStub()
{
    m_keyring = std::make_unique<QProcess>();
    // Runs in the child between fork and exec, and the setting survives the exec. Linux takes the
    // parent to be the thread that started the child, so that thread has to live as long as the
    // stub is needed.
    m_keyring->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_keyring->setProcessEnvironment(environment());
    // Errors of the stub, such as a Python traceback, appear in the test's own error output; its
    // standard output is dropped.
    m_keyring->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring->setStandardOutputFile(QProcess::nullDevice());
    // dbus-python and GLib come from Debian's packages: the system interpreter.
    m_keyring->start(QStringLiteral("/usr/bin/python3"),
                     {TestPaths::sourceFile(QStringLiteral("tests/Support/secret_service_stub.py")),
                      QStringLiteral("--late-stores"), QStringLiteral("1"), QStringLiteral("--delay-ms"),
                      QString::number(lateStoreDelayMs())});
    if (!m_keyring->waitForStarted(5000)) {
        m_error = QStringLiteral("the Secret Service stub did not start: ") + m_keyring->errorString();
        return false;
    }
    return waitForSecretService(QStringLiteral("the Secret Service stub"));
}

std::optional<QStringList> SecretServiceTestSession::stubItems() const
{
    // An empty list means the stub answered and holds no items, while nullopt means the call
    // failed or the reply carried no value.
    const QDBusMessage reply =
        m_bus.call(kSecretService, QStringLiteral("/org/freedesktop/secrets"), kStubInterface, QStringLiteral("Items"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toStringList();
}

bool SecretServiceTestSession::stubHasPendingStores() const
{
    // False also covers a failed call, so on its own it does not prove that the late store has
    // been answered.
    const QDBusMessage reply = m_bus.call(kSecretService, QStringLiteral("/org/freedesktop/secrets"), kStubInterface,
                                          QStringLiteral("PendingStores"));
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
           && reply.arguments().constFirst().toInt() > 0;
}

void SecretServiceTestSession::stopKeyring()
{
    // Without a process there is nothing to wait for. In the unresponsive state this process owns
    // the name itself, so the wait at the end would run its full 5 s.
    if (!m_keyring)
        return;
    if (m_keyring->state() != QProcess::NotRunning) {
        // SIGTERM gets 5 s to work before SIGKILL follows.
        m_keyring->terminate();
        if (!m_keyring->waitForFinished(5000)) {
            m_keyring->kill();
            m_keyring->waitForFinished(5000);
        }
    }
    m_keyring.reset();
    // The bus drops the name once it notices the closed connection, which can come after the
    // process has ended. After 5 s the wait gives up without an error.
    const QDeadlineTimer deadline(5000);
    while (m_bus.isServiceRegistered(kSecretService) && !deadline.hasExpired())
        QThread::msleep(50);
}

bool SecretServiceTestSession::lockKeyring() const
{
    // Lock takes an array of object paths, here just the login collection. True says that the
    // service replied without an error; the reply's content is not looked at.
    const QDBusMessage reply = m_bus.call(kSecretService, QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                                          {QVariant::fromValue(QList<QDBusObjectPath>{
                                              QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))})});
    return reply.type() == QDBusMessage::ReplyMessage;
}

namespace {

// The state letter of /proc/<pid>/stat ("T" when stopped), or 0 when the process is gone.
char processState(qint64 processId)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // "<pid> (<name>) <state> ...": the name may hold spaces and parentheses.
    const qsizetype end = line.lastIndexOf(')');
    // Counting from the last parenthesis copes with odd names: in "12 (a) b) T 1" it is at index
    // 8, so the state is at 8 + 2 = 10, "T". A line cut short gives 0.
    return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 0;
}

} // namespace

SecretServiceTestSession::HeldAnswers::HeldAnswers(const SecretServiceTestSession &session)
{
    // In a session without a running process m_processId stays 0 and isHolding() false, so callers
    // should check isHolding() before relying on silence.
    if (!session.m_keyring || session.m_keyring->state() != QProcess::Running)
        return;
    m_processId = session.m_keyring->processId();
    if (::kill(pid_t(m_processId), SIGSTOP) != 0)
        return;
    // The signal takes effect when the daemon is next scheduled: wait until it has.
    const QDeadlineTimer deadline(10000);
    while (processState(m_processId) != 'T' && !deadline.hasExpired())
        QThread::msleep(5);
    // Reads the state afresh, so a wait that ran out of time ends as not holding.
    m_holding = processState(m_processId) == 'T';
}

SecretServiceTestSession::HeldAnswers::~HeldAnswers()
{
    // The check matters because kill() with 0 would signal this whole process group. End the hold
    // before the session: a stopped process does not act on SIGTERM until continued, so
    // stopKeyring() would wait 5 s and then kill it.
    if (m_processId > 0)
        ::kill(pid_t(m_processId), SIGCONT);
}

SecretServiceTestSession &SecretServiceTestSession::shared()
{
    // Never destroyed: stopping the bus under the process's own connection would end the process.
    static SecretServiceTestSession *session = [] {
        auto *created = new SecretServiceTestSession(Keyring::unlocked);
        // If the start failed, the address is left as it was and the caller still gets an object,
        // whose isRunning() and errorString() tell what happened.
        if (created->isRunning())
            qputenv("DBUS_SESSION_BUS_ADDRESS", created->busAddress().toUtf8());
        return created;
    }();
    return *session;
}

std::optional<QByteArray> SecretServiceTestSession::secretTool(const QStringList &arguments,
                                                               const QByteArray &input) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForStarted(5000))
        return std::nullopt;
    // Closing the channel gives the tool an end of input even when input is empty, so a command
    // that reads a secret does not wait forever.
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished(5000);
        return std::nullopt;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

} // namespace halvet::test
