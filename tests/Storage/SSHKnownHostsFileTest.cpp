/*
 * Checks how known-hosts text is parsed, matched, compared and written, with ssh-keygen as the
 * reference where ssh's own behaviour decides the answer. Two literal keys serve the tests of
 * parsing and writing, while numberedKey() makes the many distinct keys of the matching test, so
 * that a key in a result tells which line it came from. That test writes one file, asks
 * keysSshKeygenFinds() about a list of servers and expects the same keys from read() and
 * revokedKeys(). The tests share no state beyond these constants, and files are made in temporary
 * folders that go away with the test.
 */
#include "Storage/SSHKnownHostsFile.h"
#include "Storage/SSHKnownHostsFileError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Support/MissingTestTool.h"

#include <sys/stat.h>

namespace halvet {
namespace {

// Keys are held as "type base64", without host name or comment. The results of hostKeysFromScan()
// and read() are compared with this form directly.
const QString ed25519 = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIN4AreODd5iSADRbZsC4eGvoISlHb/TTkQEn+GZUvaEH");
const QString ecdsa = QStringLiteral("ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBPq+9Q==");

// The mask drops the file-type bits but keeps setuid, setgid and sticky, so a comparison with 0600
// also fails when one of those is set.
mode_t modeOf(const QString &path)
{
    // The word struct is needed because the function stat() hides the type of the same name. The
    // braces zero the fields, so a path that does not exist gives mode 0 and matches neither 0600
    // nor 0700.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(SSHKnownHostsFileTest, TakesOnlyKeyLinesOfTheScan)
{
    // Seven lines give two keys. The comment, the @revoked line and the line whose key is not
    // base64 are dropped, the trailing comment is cut off, and the last two lines repeat keys
    // already taken. The order is that of first appearance.
    const QString scan = QStringLiteral("# 127.0.0.1:2222 SSH-2.0-OpenSSH_9.2\n")
        + QStringLiteral("[127.0.0.1]:2222 ") + ed25519 + QLatin1Char('\n')
        + QStringLiteral("@revoked [127.0.0.1]:2222 ") + ecdsa + QLatin1Char('\n')
        + QStringLiteral("[127.0.0.1]:2222 ") + ecdsa + QStringLiteral(" trailing comment\n")
        + QStringLiteral("[127.0.0.1]:2222 ssh-ed25519 not*base64\n")
        + QStringLiteral("  [127.0.0.1]:2222 ") + ed25519 + QStringLiteral("  \n") // a repeat
        + QStringLiteral("[127.0.0.1]:2222 ") + ecdsa + QLatin1Char('\n');
    EXPECT_EQ(SSHKnownHostsFile::hostKeysFromScan(scan), (QStringList{ed25519, ecdsa}));
    // An error message in place of a scan gives an empty list.
    EXPECT_TRUE(SSHKnownHostsFile::hostKeysFromScan(QStringLiteral("Connection refused")).isEmpty());
}

// The fingerprint the host-key box shows beside a key is the one ssh prints for it (and in its
// "REMOTE HOST IDENTIFICATION HAS CHANGED" message).
TEST(SSHKnownHostsFileTest, FingerprintsAKeyAsSshDoes)
{
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    if (keygen.isEmpty())
        HALVET_SKIP_WITHOUT_TOOL("ssh-keygen is not installed");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char *type : {"ed25519", "ecdsa", "rsa"}) {
        SCOPED_TRACE(type);
        const QString file = folder.filePath(QString::fromLatin1(type));
        QProcess make;
        // The passphrase is given with -N, so ssh-keygen does not stop to ask for one and run into
        // the time limit.
        make.start(keygen, {QStringLiteral("-q"), QStringLiteral("-t"), QString::fromLatin1(type), QStringLiteral("-N"),
                            QString(), QStringLiteral("-f"), file});
        // waitForFinished() is also false when the program could not be started. The exit code is
        // read only after it returned true, since it means nothing before.
        ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
        QFile publicKey(file + QStringLiteral(".pub"));
        ASSERT_TRUE(publicKey.open(QIODevice::ReadOnly));
        // The .pub file reads "type base64 comment". Fields 0 to 1 leave out the comment, which is
        // no part of the key and must not enter the fingerprint.
        const QString key = QString::fromLatin1(publicKey.readAll()).section(QLatin1Char(' '), 0, 1);
        QProcess list;
        list.start(keygen, {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"),
                            file + QStringLiteral(".pub")});
        ASSERT_TRUE(list.waitForFinished(60000) && list.exitCode() == 0);
        // "<bits> SHA256:<fingerprint> <comment> (<TYPE>)"
        const QString printed = QString::fromLatin1(list.readAllStandardOutput()).section(QLatin1Char(' '), 1, 1);
        // Tells an unexpected output layout of ssh-keygen apart from a wrong fingerprint.
        ASSERT_TRUE(printed.startsWith(QStringLiteral("SHA256:")));
        EXPECT_EQ(SSHKnownHostsFile::fingerprint(key), printed);
    }
    // Text without a decodable key gives an empty string. Qt treats null and empty strings as
    // equal, so either would pass here.
    EXPECT_EQ(SSHKnownHostsFile::fingerprint(QStringLiteral("no key")), QString());
}

// What a probe's keys say of the pinned ones: the pinned key of a type that now has another key
// changed (the type ssh prefers first); added types change nothing.
TEST(SSHKnownHostsFileTest, TellsWhichPinnedKeyTheNewKeysReplace)
{
    const QString otherEd25519 = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFz0WvTn5bKkq8i7DkOrwI3sB1d0bYpYV+q8jKc3xzAa");
    const QString otherEcdsa = QStringLiteral("ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBEz7Qw==");
    const QString rsa = QStringLiteral("ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQC7vbqajDw4o6gJy8UtmIbkcpnkO3Kwc4qsEnSZp");
    // Builds the expected answer: the fingerprint of the pinned key first, then that of the key
    // that takes its place.
    const auto change = [](const QString &from, const QString &to) {
        return std::optional(std::pair(SSHKnownHostsFile::fingerprint(from), SSHKnownHostsFile::fingerprint(to)));
    };
    // A pinned type that is probed with the same key settles nothing for the other types: with
    // Ed25519 kept and ECDSA replaced, the ECDSA pair is reported. If no pinned type is probed at
    // all, the pinned key is paired with a probed key of another type, and Ed25519 wins over RSA
    // although RSA comes first in the list. A pinned type that is merely missing is no change as
    // long as another pinned key is still there.
    const struct
    {
        const char *name;
        QStringList pinned;
        QStringList probed;
        std::optional<std::pair<QString, QString>> changed;
    } cases[] = {
        {"the same keys", {ed25519, ecdsa}, {ecdsa, ed25519}, std::nullopt},
        {"a type added", {ed25519}, {rsa, ed25519}, std::nullopt},
        {"nothing pinned", {}, {ed25519}, std::nullopt},
        {"nothing probed", {ed25519}, {}, std::nullopt},
        {"the one key replaced", {ed25519}, {otherEd25519}, change(ed25519, otherEd25519)},
        {"all replaced: Ed25519 named first", {ecdsa, ed25519}, {otherEcdsa, otherEd25519}, change(ed25519, otherEd25519)},
        {"only ECDSA replaced", {ed25519, ecdsa}, {ed25519, otherEcdsa}, change(ecdsa, otherEcdsa)},
        {"another type only", {ecdsa}, {rsa, otherEd25519}, change(ecdsa, otherEd25519)},
        {"one type dropped, one kept", {ed25519, ecdsa}, {ed25519}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SSHKnownHostsFile::changedKey(c.pinned, c.probed), c.changed);
    }
}

TEST(SSHKnownHostsFileTest, NamesTheServerAsSshLooksItUp)
{
    // Port 22 leaves the bare name in lower case. Another port puts the name in brackets with the
    // port behind it, which also keeps the colons of an IPv6 address apart from the one before the
    // port.
    EXPECT_EQ(SSHKnownHostsFile::hostPattern(QStringLiteral("NAS.local"), 22), QStringLiteral("nas.local"));
    EXPECT_EQ(SSHKnownHostsFile::hostPattern(QStringLiteral("127.0.0.1"), 2222), QStringLiteral("[127.0.0.1]:2222"));
    EXPECT_EQ(SSHKnownHostsFile::hostPattern(QStringLiteral("::1"), 2222), QStringLiteral("[::1]:2222"));
    // The second entry hides a line break and a @cert-authority line for all hosts. Written as it
    // stands, it would make the file trust that authority, so the whole entry has to be dropped
    // and just one line remains.
    EXPECT_EQ(SSHKnownHostsFile::contents(QStringLiteral("nas"), 2222, {ed25519, QStringLiteral("x\n@cert-authority * y")}),
              "[nas]:2222 " + ed25519.toUtf8() + '\n');
}

// A distinct Ed25519 key of its own for each number.
QString numberedKey(int number)
{
    // The blob follows the SSH wire format, in which a string is preceded by its length as four
    // big-endian bytes. "ssh-ed25519" has 11 characters and so begins with 00 00 00 0b. With the
    // 32 key bytes the blob has 4 + 11 + 4 + 32 = 51 bytes, which is 68 base64 characters without
    // padding.
    QByteArray blob;
    const auto putString = [&blob](const QByteArray &text) {
        const quint32 size = quint32(text.size());
        blob += char(size >> 24);
        blob += char(size >> 16);
        blob += char(size >> 8);
        blob += char(size);
        blob += text;
    };
    putString("ssh-ed25519");
    // SHA-256 yields 32 bytes, the length of an Ed25519 public key. The same number gives the same
    // key again, so the expected lists can be built by number.
    putString(QCryptographicHash::hash(QByteArray::number(number), QCryptographicHash::Sha256));
    return QStringLiteral("ssh-ed25519 ") + QString::fromLatin1(blob.toBase64());
}

// The keys of the known-hosts lines that ssh-keygen -F finds for the name: those of lines
// without a marker, and those of @revoked lines.
std::pair<QStringList, QStringList> keysSshKeygenFinds(const QString &keygen, const QString &file, const QString &name)
{
    // ssh-keygen prints the matching lines in file order, and both lists keep it. Its exit code is
    // not looked at, because a name that is not found is a valid answer here: two empty lists.
    QProcess find;
    find.start(keygen, {QStringLiteral("-F"), name, QStringLiteral("-f"), file});
    if (!find.waitForFinished(60000))
        return {};
    QStringList keys;
    QStringList revoked;
    for (const QString &line : QString::fromUtf8(find.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // ssh-keygen -F announces a match with a line of its own that begins with "#". It is
        // skipped here together with blank lines.
        if (parts.isEmpty() || parts.first().startsWith(QLatin1Char('#')))
            continue;
        // Taking the marker off the front leaves name, type and key at positions 0, 1 and 2, with
        // or without a marker.
        const QString marker = parts.first().startsWith(QLatin1Char('@')) ? parts.takeFirst() : QString();
        if (parts.size() < 3)
            continue;
        const QString key = parts.at(1) + QLatin1Char(' ') + parts.at(2);
        // A key that several lines name is listed once. Lines with another marker, such as
        // @cert-authority, fall through both branches and count for neither list.
        if (marker.isEmpty() && !keys.contains(key))
            keys.append(key);
        else if (marker == QLatin1String("@revoked") && !revoked.contains(key))
            revoked.append(key);
    }
    return {keys, revoked};
}

// The server is found in a known-hosts file as ssh finds it (ssh-keygen -F, which matches as ssh
// does, is the oracle): wildcards, negations, a port in brackets, hashed names, any case, tabs;
// a certificate authority's key is none of the server's, and a revoked key is never trusted,
// also where another line names it.
TEST(SSHKnownHostsFileTest, FindsTheServerAsSshDoes)
{
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    if (keygen.isEmpty())
        HALVET_SKIP_WITHOUT_TOOL("ssh-keygen is not installed");
    // A hashed name is "|1|", the salt, "|" and the HMAC-SHA1 of the host name keyed with that
    // salt, both in base64. The salt has 20 bytes, the length of a SHA-1 value, as OpenSSH
    // expects.
    const QByteArray salt = QByteArrayLiteral("twenty bytes of salt");
    const QByteArray hashedName = "|1|" + salt.toBase64() + '|'
        + QMessageAuthenticationCode::hash("hashed.example.com", salt, QCryptographicHash::Sha1).toBase64();
    const auto key = [](int number) { return numberedKey(number).toUtf8(); };
    const QByteArray lines = "# a comment good.example.com " + key(0) + "\n"
        "*.example.com,!bad.example.com " + key(1) + "\n"
        "[nas?.local]:2222 " + key(2) + " a comment\n"
        "NAS.Local " + key(3) + "\n"
        "@cert-authority *.example.com " + key(4) + "\n"
        "@revoked * " + key(5) + "\n"
        "good.example.com " + key(5) + "\n"
        "[127.0.0.1]:2222 " + key(6) + "\n"
        "!*.internal,* " + key(7) + "\n"
        + hashedName + " " + key(8) + "\n"
        "@unknown good.example.com " + key(9) + "\n"
        "\t good.example.com\t" + key(10) + "\n"
        "?ood.example.com " + key(11) + "\n"
        "[*.example.com]:2222 " + key(12) + "\n"
        "@revoked [127.0.0.1]:2222 " + key(1) + "\n"
        "127.0.0.1 " + key(13) + "\n"
        "nas1.local " + key(14) + "\n"
        "*.EXAMPLE.COM " + key(15) + "\n"
        "[nas1.local]:22 " + key(16) + "\n";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("known_hosts"));
    {
        // The inner block destroys this object, which flushes and closes the file before
        // ssh-keygen reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lines);
    }
    // The servers come in near pairs. nas1.local and nas12.local on port 2222 show that "?" stands
    // for exactly one character, and example.com shows that "*.example.com" needs something before
    // the dot.
    const struct
    {
        const char *host;
        int port;
    } servers[] = {
        {"good.example.com", 22}, {"GOOD.example.com", 22}, {"bad.example.com", 22}, {"hashed.example.com", 22},
        {"good.example.com", 2222}, {"nas1.local", 2222}, {"nas12.local", 2222}, {"nas.local", 22},
        {"nas1.local", 22}, {"127.0.0.1", 2222}, {"127.0.0.1", 22}, {"x.internal", 22}, {"example.com", 22},
    };
    for (const auto &server : servers) {
        const QString host = QString::fromLatin1(server.host);
        SCOPED_TRACE(SSHKnownHostsFile::hostPattern(host, server.port).toStdString());
        const auto [keys, revoked] = keysSshKeygenFinds(keygen, file, SSHKnownHostsFile::hostPattern(host, server.port));
        QStringList trusted = keys;
        // ssh-keygen reports plain and revoked lines separately, so the revoked keys are taken out
        // here. For good.example.com, 1, 5, 7, 10, 11 and 15 without 5 leaves 1, 7, 10, 11 and 15.
        trusted.removeIf([&revoked](const QString &each) { return revoked.contains(each); });
        EXPECT_EQ(SSHKnownHostsFile::read(file, host, server.port), trusted);
        EXPECT_EQ(SSHKnownHostsFile::revokedKeys(file, host, server.port), revoked);
    }
    // What the oracle said, for the cases that matter most.
    EXPECT_EQ(SSHKnownHostsFile::read(file, QStringLiteral("good.example.com"), 22),
              (QStringList{numberedKey(1), numberedKey(7), numberedKey(10), numberedKey(11), numberedKey(15)}));
    // A negation cancels its own line only. Key 1 is gone, but the lines with "*" and
    // "*.EXAMPLE.COM" still match, the latter regardless of case.
    EXPECT_EQ(SSHKnownHostsFile::read(file, QStringLiteral("bad.example.com"), 22), (QStringList{numberedKey(7), numberedKey(15)}));
    EXPECT_EQ(SSHKnownHostsFile::read(file, QStringLiteral("127.0.0.1"), 2222), (QStringList{numberedKey(6), numberedKey(7)}));
    // The order is that of the file: key 5 from the line for all hosts, then key 1 from the line
    // for this address.
    EXPECT_EQ(SSHKnownHostsFile::revokedKeys(file, QStringLiteral("127.0.0.1"), 2222),
              (QStringList{numberedKey(5), numberedKey(1)}));
    // "!*.internal" cancels the "*" behind it on the same line, and the @revoked line for all
    // hosts adds no trusted key.
    EXPECT_TRUE(SSHKnownHostsFile::read(file, QStringLiteral("x.internal"), 22).isEmpty());
}

TEST(SSHKnownHostsFileTest, WritesAPrivateFileAndRemovesOnlyItsOwn)
{
    QTemporaryDir scratch;
    // Neither of the two folder levels exists yet, so write() has to make both.
    const QString folder = scratch.filePath(QStringLiteral("config/known_hosts"));
    const QString path = SSHKnownHostsFile::write(folder, QStringLiteral("loc"), QStringLiteral("127.0.0.1"), 2222,
                                                  {ed25519, ecdsa});
    EXPECT_EQ(path, QDir(folder).filePath(QStringLiteral("loc")));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(SSHKnownHostsFile::read(path, QStringLiteral("127.0.0.1"), 2222), (QStringList{ed25519, ecdsa}));
    EXPECT_TRUE(SSHKnownHostsFile::read(path, QStringLiteral("127.0.0.1"), 22).isEmpty());

    // Written again: replaced, still private.
    SSHKnownHostsFile::write(folder, QStringLiteral("loc"), QStringLiteral("127.0.0.1"), 2222, {ecdsa});
    EXPECT_EQ(SSHKnownHostsFile::read(path, QStringLiteral("127.0.0.1"), 2222), QStringList{ecdsa});
    EXPECT_EQ(modeOf(path), mode_t(0600));

    // A file the user keeps elsewhere is never removed, also when the path wanders back out.
    const QString users = scratch.filePath(QStringLiteral("known_hosts"));
    // Opening the temporary object for writing creates the file, and its destruction at the end of
    // the statement closes it.
    QFile(users).open(QIODevice::WriteOnly);
    SSHKnownHostsFile::removeIfInside(folder, users);
    // The path begins with the folder's own path but leads to the user's file, so comparing the
    // beginnings of the texts would take it for a file inside.
    SSHKnownHostsFile::removeIfInside(folder, folder + QStringLiteral("/../../known_hosts"));
    EXPECT_TRUE(QFileInfo::exists(users));
    SSHKnownHostsFile::removeIfInside(folder, path);
    EXPECT_FALSE(QFileInfo::exists(path));

    // A folder that cannot be made is reported with its path.
    try {
        // Here users is a plain file, so no folder can be made below it, whatever rights the test
        // runs with.
        SSHKnownHostsFile::write(users + QStringLiteral("/sub"), QStringLiteral("loc"), QStringLiteral("h"), 22, {ed25519});
        ADD_FAILURE() << "wrote below a file";
    } catch (const SSHKnownHostsFileError &error) {
        EXPECT_TRUE(error.description().contains(users)) << error.description().toStdString();
    }
}

} // namespace
} // namespace halvet
