#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

namespace halvet::test {

// A private D-Bus daemon for one test suite, with python3-dbusmock templates (logind, upower,
// networkmanager, ..., and xdg_desktop_portal of tests/Support/dbusmock) that serve on it as if
// it were the system bus or the session bus. Code under test gets the bus through connection();
// nothing touches the machine's own buses.
class DBusMockBus
{
public:
    DBusMockBus();
    ~DBusMockBus();

    DBusMockBus(const DBusMockBus &) = delete;
    DBusMockBus &operator=(const DBusMockBus &) = delete;

    // Whether the daemon runs; errorString() says why not.
    bool isRunning() const { return m_connected; }
    QString errorString() const { return m_error; }
    QString address() const { return m_address; }
    QDBusConnection connection() const;

    // Starts a dbusmock template and waits (at most 15 s) until it owns its bus name.
    bool startTemplate(const QString &templateName, const QJsonObject &parameters = {});
    // Stops the template's process and waits until its name is gone.
    void stopTemplate(const QString &templateName);
    // Halts the template's process without ending it, as a service that hangs: it keeps its
    // name and answers nothing until thawed.
    void freezeTemplate(const QString &templateName);
    void thawTemplate(const QString &templateName);
    bool isServiceRegistered(const QString &service) const;

    // A method call on the private bus, bounded by a 5 s time-out.
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments = {}) const;
    // A call of dbusmock's own control interface (org.freedesktop.DBus.Mock).
    QDBusMessage callMock(const QString &service, const QString &path, const QString &method,
                          const QVariantList &arguments = {}) const;
    // org.freedesktop.DBus.Properties.Set with the value wrapped in a variant.
    QDBusMessage setProperty(const QString &service, const QString &path, const QString &interface,
                             const QString &name, const QVariant &value) const;

    // The bus name that a template claims.
    static QString serviceOfTemplate(const QString &templateName);

private:
    static void configureChild(QProcess &process);
    // What dbusmock's "--template" gets: the path of a template of our own, else the name.
    static QString templateArgument(const QString &templateName);
    bool waitForService(const QString &service, bool registered, int timeoutMs) const;

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    QString m_error;
    bool m_connected = false;
    QMap<QString, std::shared_ptr<QProcess>> m_templates;
};

} // namespace halvet::test
