#pragma once

#include "Storage/SFTPAuthMethod.h"
#include "Storage/SFTPConfigError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// A restic repository on an SFTP server reached over SSH. The SFTP password is not part of it
// (it belongs to the location's secrets). All fields stay changeable.
struct SFTPBackendConfig
{
    QString host;       // host name or address, without enclosing brackets
    int port = 22;
    QString username;
    QString remotePath; // absolute when it begins with "/"
    SFTPAuthMethod authMethod = SFTPAuthMethod::sshKey;
    std::optional<QString> identityFilePath;   // key login only; "~" allowed
    std::optional<QString> knownHostsFilePath; // "~" allowed
    int connections = 5;                       // 1...32 when built by the constructor
    // The server's host keys that the user has seen in a probe and that are to be pinned, each
    // "<key type> <base64 key>" (SSHKnownHostsFile::hostKeysFromScan). They travel with a
    // configuration from the form to the coordinator, which writes them into a known-hosts file
    // of the location's and names that file in knownHostsFilePath before restic runs. Never part
    // of the JSON form; empty when nothing is to be pinned.
    QStringList pinnedHostKeys;

    SFTPBackendConfig() = default;
    // Trims the texts, removes brackets around the host and clamps connections to 1...32.
    // Throws SFTPConfigError when the host is no host name or address, the port is outside
    // 1...65535, or the login name or a path cannot reach ssh safely.
    SFTPBackendConfig(const QString &host, int port, const QString &username, const QString &remotePath,
                      SFTPAuthMethod authMethod = SFTPAuthMethod::sshKey,
                      const std::optional<QString> &identityFilePath = std::nullopt,
                      const std::optional<QString> &knownHostsFilePath = std::nullopt, int connections = 5);

    // Why these details (taken as the constructor takes them: trimmed, brackets removed) cannot
    // be used, or nullopt when they can. The forms and the recovery-kit reader ask before they
    // build a configuration.
    static std::optional<SFTPConfigError> validationError(const QString &host, int port, const QString &username,
                                                          const std::optional<QString> &identityFilePath = std::nullopt,
                                                          const std::optional<QString> &knownHostsFilePath = std::nullopt);
    // The same for the stored fields; throws the error.
    void validate() const;

    // "sftp://" + escaped user + "@" + host (bracketed when it holds ":", a zone's "%" written
    // "%25") + ":" + port + "/" +
    // remote path, escaped by ResticURLPath (restic decodes the path of this form). Throws
    // SFTPConfigError for fields that fail validate().
    QString resticURI() const;
    // "sftp.connections=…" and "sftp.args=…" (the ssh arguments, each quoted for restic's
    // splitter). Host keys are always checked strictly (StrictHostKeyChecking=yes, whatever the
    // user's ssh configuration says); with a known-hosts file only that file counts
    // (GlobalKnownHostsFile=/dev/null). pinnedHostKeys play no part here. Throws SFTPConfigError
    // for fields that fail validate(). With `sshLogFile`, ssh writes its messages to that file
    // ("-E") instead of its standard error, which restic can lose when ssh ends at once.
    QStringList extendedOptions(const std::optional<QString> &sshLogFile = std::nullopt) const;

    // A host as the configuration keeps it: trimmed, enclosing brackets removed and their inside
    // trimmed ("[ fe80::1]" becomes "fe80::1"; a lone "[" and "[[fe80::1]]" stay as they are).
    // Normalising the result again gives the result.
    static QString normalizedHost(const QString &host);

    // Percent-escapes space, "%", "/", ":", "@", and "#" and "?" (which would end the address's
    // authority); nothing else.
    static QString encodeUserInfo(const QString &username);

    // Leaves out absent paths and the keys to pin.
    QJsonObject toJson() const;
    // host, username and remotePath required; the others default (port 22, key login, no paths,
    // 5 connections). The host is trimmed and loses its brackets; everything else is kept as
    // stored, also a host or login name that fails validation (its use throws SFTPConfigError).
    // Throws BackendFormatError.
    static SFTPBackendConfig fromJson(const QJsonValue &value);

    bool operator==(const SFTPBackendConfig &) const = default;

private:
    // The check behind validationError() and validate(), on the values exactly as they are used.
    static std::optional<SFTPConfigError> problemWith(const QString &host, int port, const QString &username,
                                                      const std::optional<QString> &identityFilePath,
                                                      const std::optional<QString> &knownHostsFilePath);
    // One ssh argument written for restic's splitter of "sftp.args"; nullopt when the text
    // cannot be written as one argument.
    static std::optional<QString> quoteSSHArg(const QString &argument);
};

size_t qHash(const SFTPBackendConfig &config, size_t seed = 0);

} // namespace halvet
