#pragma once

#include "Engine/ResticProcessRunner.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <stop_token>

namespace halvet {

// What the file of an SSH login key tells without its passphrase, and whether the user's
// ssh-agent holds the key. Halvet runs ssh in batch mode and never types a key's passphrase: a
// protected key logs in only through an agent that holds it.
class SSHLoginKey
{
public:
    // The key of an OpenSSH private key file ("openssh-key-v1") or of a PEM one (PKCS#1 with
    // "Proc-Type: 4,ENCRYPTED", PKCS#8 "ENCRYPTED PRIVATE KEY"); nullopt when the file cannot be
    // read or holds no such key.
    static std::optional<SSHLoginKey> read(const QString &path);

    // Whether the file's header says the key is encrypted with a passphrase.
    bool isPassphraseProtected() const { return m_passphraseProtected; }
    // The public key in SSH's wire form: stored in the clear in an OpenSSH file, read from the
    // ".pub" file beside a PEM one; empty when neither has it.
    const QByteArray &publicKeyBlob() const { return m_publicKeyBlob; }

    // Whether the ssh-agent of this session (SSH_AUTH_SOCK) holds the key, asked with
    // "ssh-add -L". Without a public key to compare, any key in the agent counts as this one: it
    // may be. False when no agent answers. Throws ResticEngineError::cancelled when stopped.
    bool isHeldByAgent(const ResticProcessRunner &runner, std::stop_token stopToken) const;

private:
    bool m_passphraseProtected = false;
    QByteArray m_publicKeyBlob;
};

} // namespace halvet
