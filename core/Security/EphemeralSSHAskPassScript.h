#pragma once

#include "Security/EphemeralPasswordFile.h"

#include <QMap>
#include <QString>
#include <memory>
#include <mutex>

namespace halvet {

// The SSH askpass helper of one restic run with SFTP password login: "askpass.sh" (0700) beside
// its own password file. It prints the password file for a password prompt and refuses every
// host-key question, so an unknown host key is never accepted. Cleaned up once, like the
// password file (explicitly or on destruction).
class EphemeralSSHAskPassScript
{
public:
    // Creates the password file and the script; throws EphemeralFileError.
    explicit EphemeralSSHAskPassScript(const QString &password);
    ~EphemeralSSHAskPassScript();

    EphemeralSSHAskPassScript(const EphemeralSSHAskPassScript &) = delete;
    EphemeralSSHAskPassScript &operator=(const EphemeralSSHAskPassScript &) = delete;

    QString directoryURL() const { return m_directoryURL; }
    QString scriptURL() const { return m_scriptURL; }
    const std::shared_ptr<EphemeralPasswordFile> &passwordFile() const { return m_passwordFile; }

    // SSH_ASKPASS, SSH_ASKPASS_REQUIRE and DISPLAY for the ssh client restic starts.
    QMap<QString, QString> environment() const;

    // Deletes the script and cleans up the password file; once only, from any thread.
    void cleanup();

    // The script text for a password file at `passwordFilePath`.
    static QString scriptText(const QString &passwordFilePath);

private:
    std::shared_ptr<EphemeralPasswordFile> m_passwordFile;
    QString m_directoryURL;
    QString m_scriptURL;
    std::mutex m_lock;
    bool m_cleanedUp = false;
};

} // namespace halvet
