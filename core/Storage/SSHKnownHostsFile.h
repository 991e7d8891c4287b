#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace halvet {

// The private known-hosts file of one SFTP location: the server's host keys that the user saw in
// the form's probe, written by Halvet into a folder of its own and named in the location's
// knownHostsFilePath, so ssh trusts exactly those keys from the first connection on.
class SSHKnownHostsFile
{
public:
    SSHKnownHostsFile() = delete;

    // The host keys of ssh-keyscan's output, each "<key type> <base64 key>", in order and without
    // repeats. Only lines of a host, a key type and a key count; comments, markers ("@revoked")
    // and anything else are left out.
    static QStringList hostKeysFromScan(const QString &scanOutput);
    // Whether the text is one "<key type> <base64 key>" as hostKeysFromScan() gives it.
    static bool isHostKey(const QString &key);
    // The key's fingerprint as ssh shows it: "SHA256:" and the unpadded base64 of the SHA-256 of
    // the key's bytes; empty for a text that is no host key.
    static QString fingerprint(const QString &key);
    // What a server's new keys mean for the ones pinned: the fingerprints of the pinned key that
    // changed and of the key that replaced it, or nothing when every pinned key is among the new
    // ones (or either list is empty). A key type both lists hold with different keys changed;
    // the first such type in ssh's order of preference is taken (Ed25519, ECDSA, RSA, then the
    // rest). With no type in common, the preferred pinned key gave way to the preferred new one.
    static std::optional<std::pair<QString, QString>> changedKey(const QStringList &pinned,
                                                                 const QStringList &current);
    // The name ssh looks the server up by: the host (lower case) for port 22, else
    // "[host]:port".
    static QString hostPattern(const QString &host, int port);
    // One line "<host pattern> <key>" per key.
    static QByteArray contents(const QString &host, int port, const QStringList &keys);

    // Halvet's folder for these files: "known_hosts" beside the workspace file
    // ($XDG_CONFIG_HOME/Halvet/known_hosts).
    static QString defaultFolder();
    // Writes the keys for the host and port to "<folder>/<name>" in one rename (folder 0700,
    // file 0600; a file already there is replaced) and returns that path. Keys that are no
    // host key are left out. Throws SSHKnownHostsFileError.
    static QString write(const QString &folder, const QString &name, const QString &host, int port,
                         const QStringList &keys);
    // The keys a known-hosts file trusts for the host and port, each "<key type> <base64 key>";
    // empty when it cannot be read. Lines name their hosts as ssh reads them: hashed, or by
    // patterns ("*" and "?" wildcards, "!" negating, "[host]:port" for a port other than 22).
    // A key that a @revoked line names for the server is never among them, and the key of a
    // certificate authority (@cert-authority) is no key of the server's.
    static QStringList read(const QString &path, const QString &host, int port);
    // The keys a @revoked line of the file names for the host and port.
    static QStringList revokedKeys(const QString &path, const QString &host, int port);
    // ssh's own known-hosts files, which it trusts for a location without a file of its own:
    // the user's (~/.ssh/known_hosts, known_hosts2), then the system's.
    static QStringList sshOwnFiles();
    // Removes the file when it lies directly in the folder (a file the user chose elsewhere stays
    // untouched). Never fails.
    static void removeIfInside(const QString &folder, const QString &path);
    // Whether the path names a file directly in the folder.
    static bool isInside(const QString &folder, const QString &path);
};

} // namespace halvet
