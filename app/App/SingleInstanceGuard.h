#pragma once

#include "Platform/UniqueFd.h"

#include <QObject>
#include <QString>

class QLocalServer;

namespace halvet {

// Keeps Halvet to one instance per user. The first instance holds an exclusive lock on a file in
// the user's private runtime folder and listens on a local socket beside it; a later start finds
// the lock taken, asks the first instance through the socket to show its main window, and ends.
// The lock goes with the process that holds it, so a crashed instance leaves nothing stale.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    // The folder in the user's runtime folder ($XDG_RUNTIME_DIR) that holds the lock and socket.
    static QString defaultFolder();

    explicit SingleInstanceGuard(const QString &folder = defaultFolder(), QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // Takes the lock and starts listening. False when another instance holds the lock, or when
    // the folder cannot be made private (errorString() says why).
    bool acquire();
    bool isPrimary() const { return m_server != nullptr; }
    // After acquire() failed: because another instance holds the lock (not for an error).
    bool isHeldByAnotherInstance() const { return m_heldByAnother; }
    QString errorString() const { return m_error; }

    // From a later start: asks the instance that holds the lock to show its main window and waits
    // for its answer, at most `timeoutMs` in all (the first instance may still be starting).
    // The launcher's tokens of this start (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID) go along,
    // so that the desktop lets the running instance take the focus and ends the launch feedback.
    // Blocks the calling thread; call it before the application shows anything.
    bool activateRunningInstance(int timeoutMs = 5000, const QString &activationToken = {},
                                 const QString &startupID = {}) const;

    QString lockPath() const;
    QString socketPath() const;

signals:
    // A later start asked this instance to show its main window, with the launcher's tokens of
    // that start (empty when it had none).
    void activationRequested(const QString &activationToken, const QString &startupID);

private:
    void acceptConnections();

    QString m_folder;
    UniqueFd m_lock;
    QLocalServer *m_server = nullptr;
    QString m_error;
    bool m_heldByAnother = false;
};

} // namespace halvet
