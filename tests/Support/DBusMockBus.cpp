/*
 * Runs a private dbus-daemon in a temporary folder and puts python-dbusmock processes on it, so
 * that code under test can talk to imitated desktop services. The constructor starts the daemon,
 * reads the address it prints and opens a connection of its own; a failure is kept as text in
 * m_error instead of being thrown. Templates can be started only once that connection stands, and
 * each runs as a child process kept under its template name. Calls, property changes and checks
 * for a service's presence go through the same connection, which therefore has to outlast the
 * templates on teardown.
 */
#include "DBusMockBus.h"
#include "Support/TestPaths.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/prctl.h>

namespace halvet::test {

namespace {
// dbusmock comes from Debian's package: the system interpreter, not one first on PATH.
const QString systemPython = QStringLiteral("/usr/bin/python3");
} // namespace

// Must be called before the process starts, since the modifier runs in the child between fork and
// exec. Linux sends this signal when the thread that started the child ends, so create the bus and
// its templates on a thread that lives as long as they are needed.
void DBusMockBus::configureChild(QProcess &process)
{
    // No helper outlives a crashed test.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

DBusMockBus::DBusMockBus()
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString socket = m_folder.filePath(QStringLiteral("bus"));
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile configFile(config);
    if (!configFile.open(QIODevice::WriteOnly)) {
        m_error = configFile.errorString();
        return;
    }
    // Only what the mocks need: one listening socket, no service activation, everything allowed.
    configFile.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig>\n"
                                    "  <type>session</type>\n"
                                    "  <listen>unix:path=%1</listen>\n"
                                    "  <auth>EXTERNAL</auth>\n"
                                    "  <policy context=\"default\">\n"
                                    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                    "    <allow eavesdrop=\"true\"/>\n"
                                    "    <allow own=\"*\"/>\n"
                                    "  </policy>\n"
                                    "</busconfig>\n")
                         .arg(socket.toHtmlEscaped())
                         .toUtf8());
    // Closing flushes the text to disk; the daemon reads the file as soon as it starts.
    configFile.close();

    configureChild(m_daemon);
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // With --nofork the daemon stays our direct child, so terminate() and the parent-death signal
    // reach it. --print-address=1 makes it write its address to standard output, which the loop
    // below reads.
    m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    // Standard error stays apart so that a warning cannot mix with the address; it is quoted in
    // the error message if no address comes.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    const QDeadlineTimer deadline(10000);
    QByteArray output;
    // The address may arrive in pieces, so output is collected up to the first newline. The loop
    // also ends after 10 seconds or when the daemon exits.
    while (!output.contains('\n') && !deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        m_daemon.waitForReadyRead(200);
        output += m_daemon.readAllStandardOutput();
    }
    // Without a newline indexOf() gives -1 and left(-1) is empty, so a half-printed address counts
    // as none and is reported as an error.
    m_address = QString::fromUtf8(output.left(output.indexOf('\n'))).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
        return;
    }
    // Qt keeps connections in one table per process, keyed by name. The UUID keeps two buses in
    // one program from getting each other's connection.
    m_connectionName = QStringLiteral("halvet-test-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    m_connected = bus.isConnected();
    if (!m_connected)
        m_error = QStringLiteral("cannot connect to the private bus: ") + bus.lastError().message();
}

DBusMockBus::~DBusMockBus()
{
    // The keys are copied first because stopTemplate() removes entries from m_templates. Templates
    // end while the daemon and the connection still work, since stopping one waits for its name to
    // leave the bus.
    const QStringList names = m_templates.keys();
    for (const QString &name : names)
        stopTemplate(name);
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    // The daemon gets 5 seconds to end by itself before it is killed. The last wait reaps it
    // before its QProcess is destroyed.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

QDBusConnection DBusMockBus::connection() const
{
    return QDBusConnection(m_connectionName);
}

// Maps a template to the bus name that startTemplate() waits for. An unlisted template gives an
// empty string and is refused, so a new template needs an entry here as well.
QString DBusMockBus::serviceOfTemplate(const QString &templateName)
{
    // No function-local static here: a bus held by a static is destroyed after such a table.
    if (templateName == QLatin1String("logind"))
        return QStringLiteral("org.freedesktop.login1");
    if (templateName == QLatin1String("upower"))
        return QStringLiteral("org.freedesktop.UPower");
    if (templateName == QLatin1String("networkmanager"))
        return QStringLiteral("org.freedesktop.NetworkManager");
    if (templateName == QLatin1String("notification_daemon"))
        return QStringLiteral("org.freedesktop.Notifications");
    if (templateName == QLatin1String("xdg_desktop_portal"))
        return QStringLiteral("org.freedesktop.portal.Desktop");
    return {};
}

QString DBusMockBus::templateArgument(const QString &templateName)
{
    // Templates that dbusmock lacks live beside this file.
    const QString ownTemplate =
        TestPaths::sourceFile(QStringLiteral("tests/Support/dbusmock/") + templateName + QStringLiteral(".py"));
    // A file of our own wins over a dbusmock template of the same name; otherwise the bare name is
    // passed on for dbusmock to look up.
    return QFile::exists(ownTemplate) ? ownTemplate : templateName;
}

bool DBusMockBus::isServiceRegistered(const QString &service) const
{
    const QDBusConnection bus = connection();
    // The connection is checked first because the bus interface is usable only when connected. A
    // query that fails yields false, the same as an unregistered name.
    return bus.isConnected() && bus.interface()->isServiceRegistered(service).value();
}

bool DBusMockBus::waitForService(const QString &service, bool registered, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // The state is checked before the first sleep, so a condition already met returns at once. On
    // a lost connection, waiting for a name to go succeeds immediately, while waiting for one to
    // appear uses up the whole timeout.
    while (isServiceRegistered(service) != registered) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool DBusMockBus::startTemplate(const QString &templateName, const QJsonObject &parameters)
{
    const QString service = serviceOfTemplate(templateName);
    // A template runs at most once per bus: starting it again while it is listed returns false and
    // leaves the first process alone.
    if (!m_connected || service.isEmpty() || m_templates.contains(templateName))
        return false;
    auto process = std::make_shared<QProcess>();
    configureChild(*process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Some services live on the system bus and others on the session bus. Both variables point to
    // the private one, so the mock claims its name there whichever it picks, and not on a real
    // bus.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    process->setProcessEnvironment(environment);
    // Python's errors appear in the test's own output, while standard output is discarded.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                          templateArgument(templateName)};
    if (!parameters.isEmpty())
        arguments << QStringLiteral("-p") << QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact));
    process->start(systemPython, arguments);
    if (!process->waitForStarted(5000)) {
        m_error = QStringLiteral("dbusmock did not start: ") + process->errorString();
        return false;
    }
    // The process is listed before the wait so that stopTemplate() can find and end it if the name
    // is not claimed. A started interpreter is not yet a ready service, hence the wait of up to 15
    // seconds.
    m_templates.insert(templateName, process);
    if (!waitForService(service, true, 15000)) {
        m_error = QStringLiteral("dbusmock template %1 did not claim %2").arg(templateName, service);
        stopTemplate(templateName);
        return false;
    }
    return true;
}

void DBusMockBus::stopTemplate(const QString &templateName)
{
    // take() removes the entry first, so stopping an unknown or already stopped template does
    // nothing.
    const std::shared_ptr<QProcess> process = m_templates.take(templateName);
    if (!process)
        return;
    // A frozen process handles its termination only once it runs again.
    ::kill(pid_t(process->processId()), SIGCONT);
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
    // The name must be gone before returning. Otherwise a restart of the same template could take
    // the old owner's name for its own and report success too early.
    waitForService(serviceOfTemplate(templateName), false, 5000);
}

void DBusMockBus::freezeTemplate(const QString &templateName)
{
    // A stopped process keeps its connection and its name, so the service still looks registered
    // but answers nothing. A call() to it comes back as an error after the 5 second timeout.
    if (const std::shared_ptr<QProcess> process = m_templates.value(templateName))
        ::kill(pid_t(process->processId()), SIGSTOP);
}

void DBusMockBus::thawTemplate(const QString &templateName)
{
    if (const std::shared_ptr<QProcess> process = m_templates.value(templateName))
        ::kill(pid_t(process->processId()), SIGCONT);
}

QDBusMessage DBusMockBus::call(const QString &service, const QString &path, const QString &interface,
                               const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Blocks for up to 5 seconds without running the event loop. Failures are returned as an error
    // message, not thrown, so callers have to check type() before using the arguments.
    return connection().call(message, QDBus::Block, 5000);
}

QDBusMessage DBusMockBus::callMock(const QString &service, const QString &path, const QString &method,
                                   const QVariantList &arguments) const
{
    // This is the control interface dbusmock adds to its objects, used to change the mock itself
    // and not to call the imitated service.
    return call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), method, arguments);
}

QDBusMessage DBusMockBus::setProperty(const QString &service, const QString &path, const QString &interface,
                                      const QString &name, const QVariant &value) const
{
    // Set expects its third argument as a D-Bus variant. Without the QDBusVariant wrapper a value
    // of true would go out as a plain boolean, signature "ssb" instead of "ssv", and would not
    // match the method.
    return call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                {interface, name, QVariant::fromValue(QDBusVariant(value))});
}

} // namespace halvet::test
