#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

namespace halvet {

// Hears the moments when the desktop keyring (the freedesktop Secret Service) may answer a read
// it did not answer before: its service appearing on the session bus, and a collection of it
// being locked or unlocked. Only listens: it sends no call that waits for an answer.
class SecretServiceWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SecretServiceWatcher(QDBusConnection bus, QObject *parent = nullptr);

signals:
    // The keyring appeared or one of its collections changed (an unlock, say).
    void keyringMayAnswer();

private slots:
    void collectionChanged(const QDBusMessage &message);

private:
    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
};

} // namespace halvet
