#pragma once

#include "TestServerProcess.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace halvet::test {

// A private ssh-agent for a test, with its own socket; stopped when destroyed. Create it on the
// thread that destroys it. The test points SSH_AUTH_SOCK at socketPath() for the code under test.
class SshAgent
{
public:
    // Throws std::runtime_error when ssh-agent is missing or does not come up.
    SshAgent();
    ~SshAgent();
    SshAgent(const SshAgent &) = delete;
    SshAgent &operator=(const SshAgent &) = delete;

    QString socketPath() const;
    // Adds the key at keyPath, unlocking it with the passphrase (ssh-add through SSH_ASKPASS).
    // Throws std::runtime_error when ssh-add fails.
    void add(const QString &keyPath, const QString &passphrase) const;

    // A copy of the private key at keyPath (and its ".pub") at copyPath, encrypted with the
    // passphrase: the same key pair, now protected. Throws std::runtime_error when ssh-keygen fails.
    static void protectedCopy(const QString &keyPath, const QString &copyPath, const QString &passphrase);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<TestServerProcess> m_process;
};

} // namespace halvet::test
