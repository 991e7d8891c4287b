/*
 * Runs a private OpenSSH server on the loopback address for SFTP tests, with its keys,
 * configuration, log and repositories in one temporary folder. The constructor prepares a system
 * user, makes the keys, starts sshd on a free port and then writes the known_hosts file. That file
 * depends on both the port and the host key, so it is rewritten after a restart with a new key.
 * The remaining methods turn this state into the URLs and ssh options a client needs. Setup
 * failures are thrown as std::runtime_error.
 */
#include "SftpTestServer.h"

#include "SharedTestResource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet::test {

namespace {

using namespace std::chrono_literals;

// An absolute path, because sshd executes itself again and refuses to start when called by a
// relative one.
const QString sshd = QStringLiteral("/usr/sbin/sshd");
const QString secretFolder = QStringLiteral("/run/halvet-test");

QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Truncates first, so rewriting known_hosts or sshd_config leaves no old lines behind.
void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    file.close();
    file.setPermissions(permissions);
}

// The test user's password of this boot: read, or made and stored under an exclusive lock.
QString sharedPassword()
{
    ::mkdir(QFile::encodeName(secretFolder).constData(), 0700);
    const QByteArray path = QFile::encodeName(secretFolder + QStringLiteral("/sftp-password"));
    // There is no O_TRUNC here: the file is opened before the lock is held, and truncating could
    // wipe a password another test executable has just stored. O_NOFOLLOW makes the open fail if
    // the file itself is a symbolic link.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString());
    ::flock(fd, LOCK_EX);
    // The QFile takes over the descriptor and closes it on return, which also releases the lock.
    // Reading and writing thus happen under one lock, and a second executable finds the finished
    // password.
    QFile file;
    file.open(fd, QIODevice::ReadWrite, QFile::AutoCloseHandle);
    QString password = QString::fromLatin1(file.readAll()).trimmed();
    if (password.isEmpty()) {
        const QByteArray random = [] {
            QByteArray bytes(24, Qt::Uninitialized);
            // fillRange() counts 32-bit words: 24 / 4 = 6, which fills all the uninitialized
            // bytes.
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            return bytes;
        }();
        // 24 bytes become 32 Base64 characters, 35 with the prefix. The URL alphabet has no colon,
        // which chpasswd uses as its separator, and no white space, which trimmed() would remove
        // on the next read.
        password = QStringLiteral("Ht-") + QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        file.write(password.toLatin1());
        file.flush();
    }
    return password;
}

} // namespace

// An empty result means the server can be used. Root is needed to create the user, set its
// password and hand over the repositories folder.
QString SftpTestServer::unavailableReason()
{
    if (!QFileInfo(sshd).isExecutable())
        return QStringLiteral("OpenSSH's sshd is not installed (%1): no SFTP test server").arg(sshd);
    for (const char *name : {"ssh", "ssh-keygen"}) {
        if (tool(name).isEmpty())
            return QStringLiteral("%1 is not installed: no SFTP test server").arg(QString::fromLatin1(name));
    }
    if (::geteuid() != 0)
        return QStringLiteral("the SFTP test server needs root to prepare its test user");
    return {};
}

SftpTestServer *SftpTestServer::shared()
{
    // The factory yields null when a requirement is missing; unavailableReason() then tells the
    // caller why.
    return sharedTestResource<SftpTestServer>([]() -> std::unique_ptr<SftpTestServer> {
        if (!unavailableReason().isEmpty())
            return nullptr;
        return std::make_unique<SftpTestServer>();
    });
}

SftpTestServer::SftpTestServer()
{
    if (!m_folder.isValid())
        throw std::runtime_error("cannot create a folder for the SFTP test server");
    // The test user must reach its repositories folder inside this one.
    QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QDir folder(m_folder.path());
    folder.mkpath(QStringLiteral("keys"));
    folder.mkpath(QStringLiteral("repos"));

    // Has to come after the repos folder is made, because it changes that folder's owner.
    prepareUser();

    for (const char *key : {"host_ed25519", "client_ed25519"})
        makeKey(QString::fromLatin1(key));
    // sshd expects one public key per line in authorized_keys, so a copy of the client's .pub file
    // is already a complete list.
    QFile::copy(folder.filePath(QStringLiteral("keys/client_ed25519.pub")), folder.filePath(QStringLiteral("keys/authorized_keys")));

    ::mkdir("/run/sshd", 0755); // sshd's privilege separation folder
    // Another process can take the port between its choice and sshd's bind, so each try picks a
    // new one. m_process is set only by a successful start, which is why the check after the loop
    // is enough.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startServer(freeLoopbackPort()))
            break;
    }
    if (!m_process)
        throw std::runtime_error("the SFTP test server did not start");
    writeKnownHosts();
}

void SftpTestServer::makeKey(const QString &name)
{
    const QString path = QDir(m_folder.path()).filePath(QStringLiteral("keys/") + name);
    // ssh-keygen asks before it overwrites a key, so the old pair goes first;
    // restartWithNewHostKey() depends on this.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".pub"));
    runSetupTool(tool("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                                      QString(), QStringLiteral("-C"), QStringLiteral("halvet-test"), QStringLiteral("-f"), path});
}

void SftpTestServer::writeKnownHosts()
{
    // A port other than 22 needs the bracketed form: with port 40022 the line begins
    // "[<host>]:40022 ssh-ed25519". m_port and the host key must be final by now.
    writeFile(knownHostsPath(), QStringLiteral("[%1]:%2 %3\n").arg(host()).arg(m_port).arg(hostPublicKeyLine()).toUtf8(),
              QFile::ReadOwner | QFile::WriteOwner);
}

void SftpTestServer::stop()
{
    // Can be called again once stopped. m_port keeps its value, so existing URLs stay valid for a
    // restart.
    if (m_process)
        m_process->stop();
    m_process.reset();
}

void SftpTestServer::restartWithNewHostKey()
{
    // The order matters: the port must be free and the new key in place before sshd starts, since
    // it loads its host key then. The port is kept because URLs already given out contain it. A
    // test that wants a host key mismatch needs a copy of known_hosts made before this call.
    stop();
    makeKey(QStringLiteral("host_ed25519"));
    if (!startServer(m_port))
        throw std::runtime_error("the SFTP test server did not start again on its port");
    writeKnownHosts();
}

void SftpTestServer::prepareUser()
{
    const QByteArray name = user().toUtf8();
    if (!::getpwnam(name.constData())) {
        try {
            runSetupTool(tool("useradd"), {QStringLiteral("-M"), QStringLiteral("-d"), QStringLiteral("/nonexistent"),
                                           QStringLiteral("-s"), QStringLiteral("/bin/sh"), user()});
        } catch (const std::runtime_error &) {
            if (!::getpwnam(name.constData())) // another test executable may have just made it
                throw;
        }
    }
    // The password is set on each run, even for an existing user. As all test executables of this
    // boot share it, one does not invalidate another's logins.
    m_password = sharedPassword();
    // chpasswd reads "user:password" lines from its input. The values travel in the environment,
    // so they do not show up in the command line, and the quoted variables keep the shell from
    // splitting them.
    runSetupTool(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("printf '%s:%s\\n' \"$HALVET_TEST_USER\" \"$HALVET_TEST_PASSWORD\" | chpasswd")},
                 {{QStringLiteral("HALVET_TEST_USER"), user()}, {QStringLiteral("HALVET_TEST_PASSWORD"), m_password},
                  {QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin")}});
    // Looked up again because the account may have been created just above.
    const passwd *account = ::getpwnam(name.constData());
    if (!account)
        throw std::runtime_error("the test user could not be created");
    const QByteArray repos = QFile::encodeName(repositoriesFolder());
    if (::chown(repos.constData(), account->pw_uid, account->pw_gid) != 0)
        throw std::runtime_error("cannot hand the repositories folder to the test user");
}

bool SftpTestServer::startServer(int port)
{
    const QDir folder(m_folder.path());
    // The port fills %1 first; the second arg() then fills %2 to %5 in one pass, so a percent sign
    // in a path is not taken for a marker. StrictModes no stops sshd from rejecting
    // authorized_keys over the modes of its parent folders, and MaxStartups 100 leaves room for
    // many logins at once.
    const QString config = QStringLiteral(
                               "Port %1\n"
                               "ListenAddress 127.0.0.1\n"
                               "HostKey %2\n"
                               "PidFile %3\n"
                               "AuthorizedKeysFile %4\n"
                               "StrictModes no\n"
                               "UsePAM no\n"
                               "UseDNS no\n"
                               "PermitRootLogin no\n"
                               "PasswordAuthentication yes\n"
                               "KbdInteractiveAuthentication no\n"
                               "PubkeyAuthentication yes\n"
                               "AllowUsers %5\n"
                               "MaxStartups 100\n"
                               "Subsystem sftp internal-sftp\n")
                               .arg(port)
                               .arg(folder.filePath(QStringLiteral("keys/host_ed25519")), folder.filePath(QStringLiteral("sshd.pid")),
                                    folder.filePath(QStringLiteral("keys/authorized_keys")), user());
    const QString configPath = folder.filePath(QStringLiteral("sshd_config"));
    writeFile(configPath, config.toUtf8(), QFile::ReadOwner | QFile::WriteOwner);
    // Test mode checks the configuration and keys, so a mistake there shows up here and not as a
    // 15 s wait that looks like a taken port.
    runSetupTool(sshd, {QStringLiteral("-t"), QStringLiteral("-f"), configPath});

    // -D keeps sshd in the foreground, under the control of this process object, and -e sends its
    // log to standard error, away from syslog.
    auto process = std::make_unique<TestServerProcess>(sshd, QStringList{QStringLiteral("-D"), QStringLiteral("-e"),
                                                                          QStringLiteral("-f"), configPath},
                                                        folder.filePath(QStringLiteral("sshd.log")));
    if (!process->waitForLog(QStringLiteral("Server listening on 127\\.0\\.0\\.1 port %1").arg(port), 15s)) {
        process->stop();
        return false; // most likely the port was taken in the meantime
    }
    // Set only after the listening line was seen, so a failed try leaves both members unchanged.
    m_process = std::move(process);
    m_port = port;
    return true;
}

SftpTestServer::~SftpTestServer()
{
    // The body runs before any member is destroyed, so sshd has ended before its temporary folder
    // is removed.
    if (m_process)
        m_process->stop();
}

QString SftpTestServer::clientKeyPath() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("keys/client_ed25519"));
}

QString SftpTestServer::knownHostsPath() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("known_hosts"));
}

QString SftpTestServer::hostPublicKeyLine() const
{
    QFile file(QDir(m_folder.path()).filePath(QStringLiteral("keys/host_ed25519.pub")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A .pub file reads "ssh-ed25519 <key> halvet-test"; known_hosts needs only the first two
    // fields. An unreadable or shorter file gives an empty string.
    const QStringList fields = QString::fromUtf8(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return fields.size() >= 2 ? fields.at(0) + QLatin1Char(' ') + fields.at(1) : QString();
}

QString SftpTestServer::repositoriesFolder() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("repos"));
}

QString SftpTestServer::repositoryURL(const QString &name) const
{
    // The folder's absolute path follows the separating slash, so the URL has two slashes after
    // the port, as in ":40022//tmp/...".
    return QStringLiteral("sftp://%1@%2:%3/%4/%5").arg(user(), host()).arg(m_port).arg(repositoriesFolder(), name);
}

QString SftpTestServer::hostKeyCheckingArgs() const
{
    // Only this server's own file counts: the machine-wide list is replaced by /dev/null, and an
    // unknown or changed host key ends the connection without a question.
    return QStringLiteral("-o UserKnownHostsFile=%1 -o GlobalKnownHostsFile=/dev/null -o StrictHostKeyChecking=yes")
        .arg(knownHostsPath());
}

QString SftpTestServer::keyLoginArgs() const
{
    // IdentitiesOnly keeps keys from a running agent out of the login, and BatchMode turns a
    // would-be prompt into a failure, so a test cannot hang on it.
    return QStringLiteral("-i %1 -o IdentitiesOnly=yes -o BatchMode=yes ").arg(clientKeyPath()) + hostKeyCheckingArgs();
}

QString SftpTestServer::passwordLoginArgs() const
{
    // BatchMode is left out because it would switch off the password prompt. A single prompt makes
    // a wrong password fail at once, not after ssh's usual three tries.
    return QStringLiteral("-o PreferredAuthentications=password -o PubkeyAuthentication=no -o NumberOfPasswordPrompts=1 ")
        + hostKeyCheckingArgs();
}

} // namespace halvet::test
