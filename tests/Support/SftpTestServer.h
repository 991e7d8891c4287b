#pragma once

#include "TestServerProcess.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace halvet::test {

// An SFTP server on 127.0.0.1 for tests: OpenSSH's sshd with its own configuration on a free
// port, host key and client key of its own, a private known_hosts file, and the local test user
// "halvettest" (created when missing, which needs root) with key and password login.
// The password is random, made once per machine boot and kept in /run/halvet-test (root only),
// so test executables running at the same time agree on it.
class SftpTestServer
{
public:
    // The server of this test executable, started on first use (bounded) and stopped when the
    // process ends; nullptr when sshd/ssh are missing or the process is not root (see
    // unavailableReason()). Throws std::runtime_error when it should start but does not.
    static SftpTestServer *shared();
    static QString unavailableReason();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString user() const { return QStringLiteral("halvettest"); }
    QString password() const { return m_password; }
    QString clientKeyPath() const;       // private key (ed25519, no passphrase) the user accepts
    QString knownHostsPath() const;      // one line: "[127.0.0.1]:<port> ssh-ed25519 …"
    QString hostPublicKeyLine() const;   // "ssh-ed25519 AAAA…"
    // A folder the user may write to (absolute, without spaces or commas).
    QString repositoriesFolder() const;
    // "sftp://halvettest@127.0.0.1:<port>//<repositoriesFolder>/<name>".
    QString repositoryURL(const QString &name) const;

    // ssh options for restic's "-o sftp.args=…": strict host-key checking against knownHostsPath(),
    // and for key login the client key with batch mode, for password login (through
    // SSH_ASKPASS with SSH_ASKPASS_REQUIRE=force) the password method only.
    QString hostKeyCheckingArgs() const;
    QString keyLoginArgs() const;
    QString passwordLoginArgs() const;

    // A server of its own (most tests use shared()); stopped when destroyed. Throws
    // std::runtime_error when it does not come up. Create it on the thread that destroys it.
    SftpTestServer();
    SftpTestServer(const SftpTestServer &) = delete;
    SftpTestServer &operator=(const SftpTestServer &) = delete;
    ~SftpTestServer();

    // Stops sshd; the port then refuses connections.
    void stop();
    // The server reinstalled: a new host key, sshd started again on the same port, and
    // knownHostsPath() holding the new key. Throws std::runtime_error when it does not come up.
    void restartWithNewHostKey();

private:
    void prepareUser();
    void makeKey(const QString &name);
    void writeKnownHosts();
    bool startServer(int port);

    QTemporaryDir m_folder;
    std::unique_ptr<TestServerProcess> m_process;
    QString m_password;
    int m_port = 0;
};

} // namespace halvet::test
