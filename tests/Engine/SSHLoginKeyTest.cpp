#include "Engine/SSHLoginKey.h"

#include "Support/MissingTestTool.h"
#include "Support/TestServerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// The blob of the ".pub" file ssh-keygen wrote beside a key.
QByteArray publicBlobBeside(const QString &keyPath)
{
    QFile file(keyPath + QStringLiteral(".pub"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QByteArray::fromBase64(file.readAll().split(' ').value(1));
}

// Keys as ssh-keygen writes them, in each format it offers: the header tells whether a passphrase
// protects the key, and the public key comes from the file or from the ".pub" beside it.
TEST(SSHLoginKeyTest, ReadsWhetherAKeyFileIsProtected)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/ssh-keygen")).isExecutable())
        HALVET_SKIP_WITHOUT_TOOL("ssh-keygen is not installed");
    QTemporaryDir folder;
    const struct
    {
        const char *name;
        QStringList options;
        const char *passphrase;
        bool protectedKey;
    } cases[] = {
        {"openssh", {QStringLiteral("-t"), QStringLiteral("ed25519")}, "", false},
        {"openssh-protected", {QStringLiteral("-t"), QStringLiteral("ed25519")}, "a passphrase", true},
        {"pem-protected", {QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"), QStringLiteral("2048"),
                           QStringLiteral("-m"), QStringLiteral("PEM")}, "a passphrase", true},
        {"pem", {QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-m"), QStringLiteral("PEM")}, "", false},
        {"pkcs8-protected", {QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-m"), QStringLiteral("PKCS8")},
         "a passphrase", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        test::runSetupTool(QStringLiteral("/usr/bin/ssh-keygen"),
                           QStringList{QStringLiteral("-q"), QStringLiteral("-N"), QString::fromUtf8(c.passphrase),
                                       QStringLiteral("-f"), path}
                               + c.options);
        const std::optional<SSHLoginKey> key = SSHLoginKey::read(path);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->isPassphraseProtected(), c.protectedKey);
        EXPECT_EQ(key->publicKeyBlob(), publicBlobBeside(path));
        EXPECT_FALSE(key->publicKeyBlob().isEmpty());
    }
    // The public key itself, and a file that is no key, are not read as keys.
    EXPECT_FALSE(SSHLoginKey::read(folder.filePath(QStringLiteral("openssh.pub"))));
    EXPECT_FALSE(SSHLoginKey::read(folder.filePath(QStringLiteral("absent"))));
}

} // namespace
} // namespace halvet
