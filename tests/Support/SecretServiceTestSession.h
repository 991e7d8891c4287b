#pragma once

#include "Support/DBusMockBus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace halvet::test {

// A desktop keyring for tests: gnome-keyring's Secret Service on a private D-Bus session with a
// private home folder, so nothing touches the machine's own keyring.
//
// A process connects to one session bus for its whole life (libsecret and gio keep the
// connection), so in-process tests share one unlocked session (shared()); other keyring states
// are given to a child process through environment().
class SecretServiceTestSession
{
public:
    enum class Keyring {
        unlocked,     // the login keyring, unlocked with password()
        locked,       // the login keyring exists, but the daemon was started without unlocking it
        absent,       // a session bus without any Secret Service
        unresponsive, // the Secret Service name is owned, but no call is ever answered
        // A stub Secret Service (secret_service_stub.py) that answers the first store only after
        // lateStoreDelayMs() and stores its item only then, like a keyring waiting on an unlock
        // prompt; every other call is answered at once.
        lateFirstStore,
    };

    explicit SecretServiceTestSession(Keyring keyring = Keyring::unlocked);
    ~SecretServiceTestSession();

    SecretServiceTestSession(const SecretServiceTestSession &) = delete;
    SecretServiceTestSession &operator=(const SecretServiceTestSession &) = delete;

    bool isRunning() const { return m_running; }
    QString errorString() const;
    QString busAddress() const { return m_bus.address(); }

    // The environment of a child process that is to use this session: the bus address and the
    // private home and XDG folders, no display.
    QProcessEnvironment environment() const;

    // The unlocked session of this test process, started on first use and kept until the process
    // ends (its daemons end with it). This process's session bus is set to it on first use, which
    // must come before any keyring call of the process.
    static SecretServiceTestSession &shared();

    static QString password() { return QStringLiteral("halvet-test-keyring"); }

    // Locks the login keyring (as the desktop does on a screen lock); unlocking needs its password.
    bool lockKeyring() const;

    // While it lives, gnome-keyring-daemon answers nothing, like a keyring waiting on an unlock
    // prompt: it is stopped (SIGSTOP) and continued at the end, when it carries out every call it
    // was sent meanwhile.
    class HeldAnswers
    {
    public:
        explicit HeldAnswers(const SecretServiceTestSession &session);
        ~HeldAnswers();
        HeldAnswers(const HeldAnswers &) = delete;
        HeldAnswers &operator=(const HeldAnswers &) = delete;

        // Whether the daemon is stopped.
        bool isHolding() const { return m_holding; }

    private:
        qint64 m_processId = 0;
        bool m_holding = false;
    };

    static constexpr int lateStoreDelayMs() { return 3000; }
    // The items of the lateFirstStore stub, as "<account>=<secret>"; nothing when it does not answer.
    std::optional<QStringList> stubItems() const;
    // Whether the lateFirstStore stub still has a store to answer.
    bool stubHasPendingStores() const;

    // Runs secret-tool (from libsecret-tools) in this session; returns its output (standard output
    // and error), or nothing when it fails or takes longer than 10 s.
    std::optional<QByteArray> secretTool(const QStringList &arguments, const QByteArray &input = {}) const;

private:
    bool startKeyring(bool unlock);
    bool startStub();
    // Waits until the started program owns the Secret Service's name.
    bool waitForSecretService(const QString &program);
    void stopKeyring();

    DBusMockBus m_bus;
    QTemporaryDir m_home;
    std::unique_ptr<QProcess> m_keyring;
    std::unique_ptr<QObject> m_silentService;
    QString m_error;
    bool m_running = false;
};

} // namespace halvet::test
