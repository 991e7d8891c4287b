#include "Storage/BackendFormatError.h"
#include "Storage/SFTPBackendConfig.h"

#include <QDir>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>

namespace halvet {
namespace {

using A = SFTPAuthMethod;
using E = SFTPConfigError::Kind;

// Host keys are checked strictly whatever the user's ssh configuration says.
const QString keyLoginArgs =
    QStringLiteral("-o BatchMode=yes -o StrictHostKeyChecking=yes -o ConnectTimeout=15 -o ServerAliveInterval=30");
// With a known-hosts file only that file counts.
const QString onlyThatFile = QStringLiteral(" -o GlobalKnownHostsFile=/dev/null");
const QString passwordLoginArgs = QStringLiteral(
    "-o StrictHostKeyChecking=yes -o NumberOfPasswordPrompts=1 -o PubkeyAuthentication=no -o ConnectTimeout=15 "
    "-o ServerAliveInterval=30");

std::optional<QString> path(const QString &text)
{
    return text;
}

TEST(SFTPBackendConfigTest, ConstructorNormalises)
{
    const SFTPBackendConfig config(QStringLiteral("  [fe80::1]  "), 2222, QStringLiteral(" bob\n"),
                                   QStringLiteral(" /srv/repo "), A::sshKey, path(QStringLiteral("  ")),
                                   path(QStringLiteral(" /kh ")), 0);
    EXPECT_EQ(config.host, QStringLiteral("fe80::1"));
    EXPECT_EQ(config.username, QStringLiteral("bob"));
    EXPECT_EQ(config.remotePath, QStringLiteral("/srv/repo"));
    EXPECT_EQ(config.identityFilePath, path(QString())); // present and empty
    EXPECT_EQ(config.knownHostsFilePath, path(QStringLiteral("/kh")));
    EXPECT_EQ(config.connections, 1);

    EXPECT_EQ(SFTPBackendConfig::normalizedHost(QStringLiteral("[")), QStringLiteral("["));
    EXPECT_THROW(SFTPBackendConfig(QStringLiteral("["), 22, QStringLiteral("u"), QString()), SFTPConfigError);
    EXPECT_EQ(SFTPBackendConfig(QStringLiteral("[]"), 22, QStringLiteral("u"), QString()).host, QString());
    EXPECT_EQ(SFTPBackendConfig(QStringLiteral("h"), 22, QStringLiteral("u"), QString(), A::sshKey, {}, {}, 50).connections, 32);
}

TEST(SFTPBackendConfigTest, ResticAddress)
{
    struct Case
    {
        SFTPBackendConfig config;
        const char *uri;
    };
    const Case cases[] = {
        {SFTPBackendConfig(QStringLiteral("nas.local"), 22, QStringLiteral("bob"), QStringLiteral("backups/mac")),
         "sftp://bob@nas.local:22/backups/mac"},
        {SFTPBackendConfig(QStringLiteral("nas.local"), 2222, QStringLiteral("bob"), QStringLiteral("/srv/restic")),
         "sftp://bob@nas.local:2222//srv/restic"},
        {SFTPBackendConfig(QStringLiteral("[2001:db8::5]"), 22, QStringLiteral("bob"), QString()),
         "sftp://bob@[2001:db8::5]:22/"},
        {SFTPBackendConfig(QStringLiteral("nas"), 22, QStringLiteral("me@corp:x/y%"), QStringLiteral("r")),
         "sftp://me%40corp%3Ax%2Fy%25@nas:22/r"},
        // restic decodes the path of this address: what it would cut off or decode is escaped.
        {SFTPBackendConfig(QStringLiteral("nas"), 22, QStringLiteral("bob"), QStringLiteral("/srv/repo#1")),
         "sftp://bob@nas:22//srv/repo%231"},
        {SFTPBackendConfig(QStringLiteral("nas"), 22, QStringLiteral("bob"), QStringLiteral("a?b/%2e%2e/c\td")),
         "sftp://bob@nas:22/a%3Fb/%252e%252e/c%09d"},
        {SFTPBackendConfig(QStringLiteral("nas"), 22, QStringLiteral("bob"), QStringLiteral("/srv/Fotos 2024 ü!")),
         "sftp://bob@nas:22//srv/Fotos 2024 ü!"},
        // The zone of an IPv6 address, as restic reads it.
        {SFTPBackendConfig(QStringLiteral("[fe80::1%eth0]"), 22, QStringLiteral("bob"), QStringLiteral("r")),
         "sftp://bob@[fe80::1%25eth0]:22/r"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.config.resticURI(), QString::fromUtf8(c.uri));

    EXPECT_EQ(SFTPBackendConfig::encodeUserInfo(QStringLiteral("a b@c:d/e%fé#g?h")),
              QStringLiteral("a%20b%40c%3Ad%2Fe%25fé%23g%3Fh"));
}

TEST(SFTPBackendConfigTest, SshArguments)
{
    const QString home = QDir::homePath();
    struct Case
    {
        const char *name;
        A method;
        std::optional<QString> identity;
        std::optional<QString> knownHosts;
        QString args;
    };
    const Case cases[] = {
        {"key login, plain identity", A::sshKey, path(QStringLiteral("/keys/id_ed25519")), {},
         keyLoginArgs + QStringLiteral(" -i /keys/id_ed25519 -o IdentitiesOnly=yes")},
        {"key login without paths", A::sshKey, path(QString()), path(QString()), keyLoginArgs},
        {"password login ignores the identity", A::password, path(QStringLiteral("/keys/id")), {}, passwordLoginArgs},
        {"identity below the home folder with a space", A::sshKey, path(QStringLiteral("~/My Keys/id")), {},
         keyLoginArgs + QStringLiteral(" -i '") + home + QStringLiteral("/My Keys/id' -o IdentitiesOnly=yes")},
        // restic's splitter has no escapes: a path with a single quote goes in double quotes.
        {"identity with a single quote", A::sshKey, path(QStringLiteral("/k/it's key")), {},
         keyLoginArgs + QStringLiteral(" -i \"/k/it's key\" -o IdentitiesOnly=yes")},
        {"identity with a double quote", A::sshKey, path(QStringLiteral("/k/\"x\"")), {},
         keyLoginArgs + QStringLiteral(" -i '/k/\"x\"' -o IdentitiesOnly=yes")},
        {"known hosts after the identity", A::sshKey, path(QStringLiteral("/k/id")), path(QStringLiteral("/kh/known hosts")),
         keyLoginArgs + QStringLiteral(" -i /k/id -o IdentitiesOnly=yes -o 'UserKnownHostsFile=\"/kh/known hosts\"'") + onlyThatFile},
        {"known hosts with a double quote and a backslash", A::password, {}, path(QStringLiteral("/kh/a\"b\\c")),
         passwordLoginArgs + QStringLiteral(" -o 'UserKnownHostsFile=\"/kh/a\\\"b\\\\c\"'") + onlyThatFile},
        {"known hosts with a single quote is escaped for ssh instead", A::password, {},
         path(QStringLiteral("/kh/it's here")),
         passwordLoginArgs + QStringLiteral(" -o 'UserKnownHostsFile=/kh/it\\'s\\ here'") + onlyThatFile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SFTPBackendConfig config(QStringLiteral("nas"), 22, QStringLiteral("bob"), QStringLiteral("r"), c.method,
                                       c.identity, c.knownHosts, 7);
        EXPECT_EQ(config.extendedOptions(),
                  (QStringList{QStringLiteral("sftp.connections=7"), QStringLiteral("sftp.args=") + c.args}));
    }
}

TEST(SFTPBackendConfigTest, RefusesDetailsThatWouldReachSshAsOptionsOrBrokenArguments)
{
    struct Case
    {
        const char *name;
        QString host;
        QString user;
        std::optional<QString> identity;
        std::optional<QString> knownHosts;
        std::optional<E> error;
        int port = 22;
    };
    const QString u = QStringLiteral("bob");
    const QString h = QStringLiteral("nas.local");
    const Case cases[] = {
        {"host as an ssh option", QStringLiteral("-oProxyCommand=touch /tmp/x"), u, {}, {}, E::unsafeHost},
        {"bracketed host as an ssh option", QStringLiteral("[-oProxyCommand=x]"), u, {}, {}, E::unsafeHost},
        {"host with a blank", QStringLiteral("nas local"), u, {}, {}, E::unsafeHost},
        {"host with a control character", QStringLiteral("nas\x01"), u, {}, {}, E::unsafeHost},
        {"user as an ssh option", h, QStringLiteral("-oProxyCommand=x"), {}, {}, E::unsafeUsername},
        {"user with a blank", h, QStringLiteral("john doe"), {}, {}, E::unsafeUsername},
        {"user with a line break inside", h, QStringLiteral("jo\nhn"), {}, {}, E::unsafeUsername},
        {"identity with both quote kinds", h, u, path(QStringLiteral("/k/a'b\"c")), {}, E::unsupportedIdentityFilePath},
        {"identity ending in a backslash", h, u, path(QStringLiteral("/k/a b\\")), {}, E::unsupportedIdentityFilePath},
        {"known hosts with a quote, ending in a backslash", h, u, {}, path(QStringLiteral("/k/it's\\")),
         E::unsupportedKnownHostsFilePath},
        {"known hosts with a quote and a tab", h, u, {}, path(QStringLiteral("/k/it's\tx")), E::unsupportedKnownHostsFilePath},
        {"ordinary details", QStringLiteral(" nas.local "), QStringLiteral(" bob "), path(QStringLiteral("/k/it's")),
         path(QStringLiteral("/k/a\"b\\")), std::nullopt},
        {"bracketed IPv6", QStringLiteral("[fe80::1%eth0]"), u, {}, {}, std::nullopt},
        {"hyphen inside", QStringLiteral("my-nas"), QStringLiteral("b-ob"), {}, {}, std::nullopt},
        // Characters of no host name or address: restic would read another host and folder.
        {"host with a slash", QStringLiteral("h/x"), u, {}, {}, E::invalidHost},
        {"host with a number sign", QStringLiteral("h#x"), u, {}, {}, E::invalidHost},
        {"host with a question mark", QStringLiteral("h?x"), u, {}, {}, E::invalidHost},
        {"host with an at sign", QStringLiteral("evil@h"), u, {}, {}, E::invalidHost},
        {"host with a percent sign", QStringLiteral("h%2Fx"), u, {}, {}, E::invalidHost},
        {"host name with a colon", QStringLiteral("nas:x"), u, {}, {}, E::invalidHost},
        {"host with brackets inside", QStringLiteral("[::1]:22"), u, {}, {}, E::invalidHost},
        {"IPv6 with an empty zone", QStringLiteral("fe80::1%"), u, {}, {}, E::invalidHost},
        {"IPv6 with a slash in its zone", QStringLiteral("fe80::1%a/b"), u, {}, {}, E::invalidHost},
        {"names, addresses and other scripts", QStringLiteral("nas_01.example.com"), u, {}, {}, std::nullopt},
        {"IPv4", QStringLiteral("192.168.1.20"), u, {}, {}, std::nullopt},
        {"IPv4 inside IPv6", QStringLiteral("::ffff:192.168.1.20"), u, {}, {}, std::nullopt},
        {"international name", QStringLiteral("bücher.例子.中国"), u, {}, {}, std::nullopt},
        {"port zero", h, u, {}, {}, E::invalidPort, 0},
        {"port above 65535", h, u, {}, {}, E::invalidPort, 65536},
        {"negative port", h, u, {}, {}, E::invalidPort, -22},
        {"highest port", h, u, {}, {}, std::nullopt, 65535},
        {"lowest port", h, u, {}, {}, std::nullopt, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = SFTPBackendConfig::validationError(c.host, c.port, c.user, c.identity, c.knownHosts);
        EXPECT_EQ(error.has_value(), c.error.has_value());
        if (!error || !c.error)
            continue;
        EXPECT_EQ(error->kind(), *c.error);
        EXPECT_FALSE(error->description().isEmpty());
        try {
            SFTPBackendConfig(c.host, c.port, c.user, QStringLiteral("r"), A::sshKey, c.identity, c.knownHosts);
            ADD_FAILURE() << "constructed";
        } catch (const SFTPConfigError &thrown) {
            EXPECT_EQ(thrown, *error);
        }
    }
}

TEST(SFTPBackendConfigTest, ChangedFieldsCannotBuildACommand)
{
    SFTPBackendConfig config(QStringLiteral("nas"), 22, QStringLiteral("bob"), QStringLiteral("r"));
    config.host = QStringLiteral("-oProxyCommand=sh -c id");
    EXPECT_THROW(config.resticURI(), SFTPConfigError);
    EXPECT_THROW(config.extendedOptions(), SFTPConfigError);
    EXPECT_THROW(config.validate(), SFTPConfigError);
}

QJsonValue parseSftpJson(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

TEST(SFTPBackendConfigTest, JsonDefaultsAndRoundTrip)
{
    const SFTPBackendConfig minimal =
        SFTPBackendConfig::fromJson(parseSftpJson(R"({"host":" [::1] ","username":"u","remotePath":" repo ","port":null})"));
    EXPECT_EQ(minimal.host, QStringLiteral("::1"));
    EXPECT_EQ(minimal.port, 22);
    EXPECT_EQ(minimal.remotePath, QStringLiteral(" repo ")); // kept as stored
    EXPECT_EQ(minimal.resticURI(), QStringLiteral("sftp://u@[::1]:22/repo"));
    EXPECT_EQ(minimal.authMethod, A::sshKey);
    EXPECT_EQ(minimal.identityFilePath, std::nullopt);
    EXPECT_EQ(minimal.knownHostsFilePath, std::nullopt);
    EXPECT_EQ(minimal.connections, 5);

    const QJsonObject written = minimal.toJson();
    EXPECT_FALSE(written.contains(QStringLiteral("identityFilePath")));
    EXPECT_FALSE(written.contains(QStringLiteral("knownHostsFilePath")));
    EXPECT_EQ(written.value(QStringLiteral("authMethod")), QJsonValue(QStringLiteral("ssh_key")));
    EXPECT_EQ(SFTPBackendConfig::fromJson(written), minimal);
    // Keys on their way to a known-hosts file are never stored in the workspace.
    SFTPBackendConfig pinning = minimal;
    pinning.pinnedHostKeys = {QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIN4A")};
    EXPECT_EQ(pinning.toJson(), written);

    const SFTPBackendConfig full = SFTPBackendConfig::fromJson(parseSftpJson(
        R"({"host":"h","port":70000,"username":"u","remotePath":"/r","authMethod":"password",)"
        R"("identityFilePath":" ~/id ","knownHostsFilePath":"","connections":0})"));
    EXPECT_EQ(full.port, 70000);
    EXPECT_EQ(full.authMethod, A::password);
    EXPECT_EQ(full.identityFilePath, path(QStringLiteral(" ~/id ")));
    EXPECT_EQ(full.knownHostsFilePath, path(QString()));
    EXPECT_EQ(full.connections, 0);
    EXPECT_EQ(SFTPBackendConfig::fromJson(full.toJson()), full);
}

// A host kept in the workspace file is normalised when it is read; what is written back must
// read as the same host, or a file loaded and saved changes.
TEST(SFTPBackendConfigTest, AStoredHostReadsTheSameAfterItWasWrittenAgain)
{
    const struct
    {
        const char *stored;
        const char *kept;
    } cases[] = {
        {"[fe80::1]", "fe80::1"},
        {"[\tfe80::1]", "fe80::1"},
        {" [ nas.local ] ", "nas.local"},
        {"[[fe80::1]]", "[[fe80::1]]"},
        {"[a]b]", "[a]b]"},
        {"[", "["},
        {"[]", ""},
        {"[ ]", ""},
    };
    for (const auto &c : cases) {
        const SFTPBackendConfig read = SFTPBackendConfig::fromJson(QJsonObject{
            {QStringLiteral("host"), QString::fromUtf8(c.stored)},
            {QStringLiteral("username"), QStringLiteral("u")},
            {QStringLiteral("remotePath"), QStringLiteral("/r")},
        });
        EXPECT_EQ(read.host, QString::fromUtf8(c.kept)) << c.stored;
        EXPECT_EQ(SFTPBackendConfig::fromJson(read.toJson()), read) << c.stored;
    }
}

TEST(SFTPBackendConfigTest, JsonRejectsMalformedObjects)
{
    using K = BackendFormatError::Kind;
    struct Case
    {
        const char *json;
        K kind;
        const char *key;
    };
    const Case cases[] = {
        {R"({"username":"u","remotePath":"r"})", K::keyNotFound, "host"},
        {R"({"host":"h","remotePath":"r"})", K::keyNotFound, "username"},
        {R"({"host":"h","username":"u"})", K::keyNotFound, "remotePath"},
        {R"({"host":"h","username":"u","remotePath":"r","authMethod":"SSH_KEY"})", K::dataCorrupted, "authMethod"},
        {R"({"host":"h","username":"u","remotePath":"r","port":"22"})", K::typeMismatch, "port"},
        {R"({"host":"h","username":"u","remotePath":"r","identityFilePath":3})", K::typeMismatch, "identityFilePath"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        try {
            SFTPBackendConfig::fromJson(parseSftpJson(c.json));
            ADD_FAILURE() << "decoded";
        } catch (const BackendFormatError &error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.keyPath(), QStringList{QString::fromUtf8(c.key)});
        }
    }
}

TEST(SFTPBackendConfigTest, JsonKeepsUnsafeDetailsThatNoCommandCanUse)
{
    // Refused on reading, one such location would keep the whole workspace file from loading.
    struct Case
    {
        const char *json;
        SFTPConfigError::Kind expected;
    };
    const Case cases[] = {
        {R"({"host":"-oProxyCommand=x","username":"u","remotePath":"r"})", SFTPConfigError::Kind::unsafeHost},
        {R"({"host":"nas local","username":"u","remotePath":"r"})", SFTPConfigError::Kind::unsafeHost},
        {R"({"host":"h","username":"-F/tmp/cfg","remotePath":"r"})", SFTPConfigError::Kind::unsafeUsername},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const SFTPBackendConfig config = SFTPBackendConfig::fromJson(parseSftpJson(c.json));
        EXPECT_EQ(SFTPBackendConfig::fromJson(config.toJson()), config);
        for (const auto &use : {std::function<void()>([&] { config.resticURI(); }),
                                std::function<void()>([&] { config.extendedOptions(); })}) {
            try {
                use();
                ADD_FAILURE() << "used";
            } catch (const SFTPConfigError &error) {
                EXPECT_EQ(error.kind(), c.expected);
            }
        }
    }
}

} // namespace
} // namespace halvet
