#include "SSHKnownHostsFile.h"

#include "Platform/AtomicFile.h"
#include "Platform/PrivateFolders.h"
#include "Platform/XdgBaseDirectories.h"
#include "Storage/SSHKnownHostsFileError.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace halvet {

namespace {

// A key type as ssh names it ("ssh-ed25519", "ecdsa-sha2-nistp256", "sk-ssh-ed25519@openssh.com")
// and a base64 key.
const QRegularExpression &hostKeyPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9@.-]{0,63} [A-Za-z0-9+/]{16,}={0,2}")));
    return pattern;
}

// Whether `name` matches one pattern of ssh's: '*' stands for any run of characters, '?' for any
// one, every other character for itself.
bool matchesWildcard(QStringView name, QStringView pattern)
{
    qsizetype n = 0;
    qsizetype p = 0;
    // Where the last '*' stood, and the character of the name it has taken up to.
    qsizetype star = -1;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            starName = n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// Whether the host field of a known-hosts line names the server `name` (hostPattern()), as ssh
// reads it: either a name ssh hashed, the whole field ("|1|<base64 salt>|<base64 HMAC-SHA1 of the
// name>", as ssh writes them with HashKnownHosts), or comma-separated patterns, compared without
// regard to case. A pattern that begins with '!' negates: when it matches, the line does not
// name the server whatever the others say.
bool namesHost(const QString &hosts, const QString &name)
{
    if (hosts.startsWith(QLatin1Char('|'))) {
        const QStringList hashed = hosts.split(QLatin1Char('|'));
        if (hashed.size() != 4 || !hashed.at(0).isEmpty() || hashed.at(1) != QLatin1String("1"))
            return false;
        const QByteArray salt = QByteArray::fromBase64(hashed.at(2).toLatin1());
        const QByteArray hash = QByteArray::fromBase64(hashed.at(3).toLatin1());
        return !hash.isEmpty() && QMessageAuthenticationCode::hash(name.toUtf8(), salt, QCryptographicHash::Sha1) == hash;
    }
    const QString lowerName = name.toLower();
    bool positive = false;
    for (const QString &entry : hosts.split(QLatin1Char(','))) {
        const bool negated = entry.startsWith(QLatin1Char('!'));
        const QString pattern = (negated ? entry.mid(1) : entry).toLower();
        if (!matchesWildcard(lowerName, pattern))
            continue;
        if (negated)
            return false;
        positive = true;
    }
    return positive;
}

// What a known-hosts file says of a server: the keys it is known by, and the keys a @revoked line
// names for it. Lines of a certificate authority (@cert-authority) name no key of the server's
// own, and a line with a marker ssh does not know is no line for ssh.
struct KnownHostLines
{
    QStringList keys;
    QStringList revoked;
};

KnownHostLines knownHostLines(const QString &path, const QString &name)
{
    KnownHostLines found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    QStringList keyLines;
    QStringList revokedLines;
    for (const QString &line : QString::fromUtf8(file.read(1 << 20)).split(QLatin1Char('\n'))) {
        static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
        QStringList parts = line.split(blanks, Qt::SkipEmptyParts);
        QString marker;
        if (!parts.isEmpty() && parts.first().startsWith(QLatin1Char('@')))
            marker = parts.takeFirst();
        if (parts.size() < 3 || parts.first().startsWith(QLatin1Char('#')) || !namesHost(parts.first(), name))
            continue;
        // The key as ssh-keyscan would print it for the host.
        const QString keyLine = name + QLatin1Char(' ') + parts.at(1) + QLatin1Char(' ') + parts.at(2);
        if (marker.isEmpty())
            keyLines.append(keyLine);
        else if (marker == QLatin1String("@revoked"))
            revokedLines.append(keyLine);
    }
    found.keys = SSHKnownHostsFile::hostKeysFromScan(keyLines.join(QLatin1Char('\n')));
    found.revoked = SSHKnownHostsFile::hostKeysFromScan(revokedLines.join(QLatin1Char('\n')));
    return found;
}

QStringList fields(const QString &line)
{
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString keyType(const QString &key)
{
    return key.section(QLatin1Char(' '), 0, 0);
}

// ssh's order of preference among host key types: lower first.
int preference(const QString &key)
{
    const QString type = keyType(key);
    if (type == QStringLiteral("ssh-ed25519"))
        return 0;
    if (type.startsWith(QStringLiteral("ecdsa-")))
        return 1;
    if (type == QStringLiteral("ssh-rsa"))
        return 2;
    return 3;
}

QStringList byPreference(QStringList keys)
{
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString &a, const QString &b) { return preference(a) < preference(b); });
    return keys;
}

} // namespace

QStringList SSHKnownHostsFile::hostKeysFromScan(const QString &scanOutput)
{
    QStringList keys;
    for (const QString &line : scanOutput.split(QLatin1Char('\n'))) {
        const QStringList parts = fields(line.trimmed());
        if (parts.size() != 3 || parts.first().startsWith(QLatin1Char('#')) || parts.first().startsWith(QLatin1Char('@')))
            continue;
        const QString key = parts.at(1) + QLatin1Char(' ') + parts.at(2);
        if (isHostKey(key) && !keys.contains(key))
            keys.append(key);
    }
    return keys;
}

bool SSHKnownHostsFile::isHostKey(const QString &key)
{
    return hostKeyPattern().match(key).hasMatch();
}

QString SSHKnownHostsFile::fingerprint(const QString &key)
{
    if (!isHostKey(key))
        return {};
    const QByteArray blob = QByteArray::fromBase64(key.section(QLatin1Char(' '), 1, 1).toLatin1());
    const QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
}

std::optional<std::pair<QString, QString>> SSHKnownHostsFile::changedKey(const QStringList &pinned,
                                                                         const QStringList &current)
{
    if (pinned.isEmpty() || current.isEmpty()
        || std::all_of(pinned.cbegin(), pinned.cend(), [&](const QString &key) { return current.contains(key); }))
        return std::nullopt;
    const QStringList oldKeys = byPreference(pinned);
    const QStringList newKeys = byPreference(current);
    for (const QString &old : oldKeys) {
        for (const QString &now : newKeys) {
            if (keyType(now) == keyType(old) && now != old)
                return std::pair(fingerprint(old), fingerprint(now));
        }
    }
    const bool typeInCommon = std::any_of(oldKeys.cbegin(), oldKeys.cend(), [&](const QString &old) {
        return std::any_of(newKeys.cbegin(), newKeys.cend(),
                           [&](const QString &now) { return keyType(now) == keyType(old); });
    });
    if (typeInCommon)
        return std::nullopt;
    return std::pair(fingerprint(oldKeys.first()), fingerprint(newKeys.first()));
}

QString SSHKnownHostsFile::hostPattern(const QString &host, int port)
{
    const QString name = host.toLower();
    return port == 22 ? name : QLatin1Char('[') + name + QStringLiteral("]:") + QString::number(port);
}

QByteArray SSHKnownHostsFile::contents(const QString &host, int port, const QStringList &keys)
{
    const QByteArray pattern = hostPattern(host, port).toUtf8();
    QByteArray text;
    for (const QString &key : keys) {
        if (isHostKey(key))
            text += pattern + ' ' + key.toUtf8() + '\n';
    }
    return text;
}

QString SSHKnownHostsFile::defaultFolder()
{
    return XdgBaseDirectories::configHome() + QStringLiteral("/Halvet/known_hosts");
}

QString SSHKnownHostsFile::write(const QString &folder, const QString &name, const QString &host, int port,
                                 const QStringList &keys)
{
    if (const std::optional<PrivateFolders::Failure> failure = PrivateFolders::make(folder))
        throw SSHKnownHostsFileError::fromErrno(failure->path, failure->error);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString target = QDir(folder).filePath(name);
    AtomicFile file;
    int error = file.create(target, QUuid::createUuid(), 0600);
    if (error == 0)
        error = file.write(contents(host, port, keys));
    if (error == 0)
        error = file.commit();
    if (error != 0)
        throw SSHKnownHostsFileError::fromErrno(target, error);
    return target;
}

QStringList SSHKnownHostsFile::read(const QString &path, const QString &host, int port)
{
    KnownHostLines found = knownHostLines(path, hostPattern(host, port));
    found.keys.removeIf([&](const QString &key) { return found.revoked.contains(key); });
    return found.keys;
}

QStringList SSHKnownHostsFile::revokedKeys(const QString &path, const QString &host, int port)
{
    return knownHostLines(path, hostPattern(host, port)).revoked;
}

QStringList SSHKnownHostsFile::sshOwnFiles()
{
    return {QDir::homePath() + QStringLiteral("/.ssh/known_hosts"), QDir::homePath() + QStringLiteral("/.ssh/known_hosts2"),
            QStringLiteral("/etc/ssh/ssh_known_hosts"), QStringLiteral("/etc/ssh/ssh_known_hosts2")};
}

bool SSHKnownHostsFile::isInside(const QString &folder, const QString &path)
{
    const QFileInfo info(path);
    return !info.fileName().isEmpty() && info.isAbsolute()
        && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(folder);
}

void SSHKnownHostsFile::removeIfInside(const QString &folder, const QString &path)
{
    if (isInside(folder, path))
        ::unlink(QFile::encodeName(path).constData());
}

} // namespace halvet
