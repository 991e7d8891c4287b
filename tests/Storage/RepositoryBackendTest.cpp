/*
 * Pins down how a repository location, be it a local folder, an S3 bucket or an SFTP host, turns
 * into what restic is given: an address, "-o" arguments and environment variables. A backend is
 * built through local(), s3() or sftp(), then asked for these, checked against sets of secrets,
 * and carried to JSON and back. Malformed JSON has to end in a BackendFormatError that names the
 * place of the fault. The last test asks, against a fixed mount table, whether the drive or folder
 * behind a path is there.
 */
#include "Storage/BackendFormatError.h"
#include "Storage/RepositoryBackend.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using P = StorageProviderPreset;

S3BackendConfig s3Config(const QString &region = {})
{
    return S3BackendConfig(P::customS3, QStringLiteral("http://127.0.0.1:9000"), region, QStringLiteral("b"), {},
                           S3BucketLookupStyle::path, 5);
}

// Leaves the key and known-hosts paths out; the test of option quoting needs them and builds its
// own config.
SFTPBackendConfig sftpConfig(SFTPAuthMethod method)
{
    return SFTPBackendConfig(QStringLiteral("nas"), 22, QStringLiteral("bob"), QStringLiteral("r"), method);
}

// An argument left out or given as {} is absent, whereas QString() is a value that is present but
// empty. The rows below rely on that difference.
RepositorySecrets secrets(const QString &password, std::optional<QString> accessKey = {}, std::optional<QString> secretKey = {},
                          std::optional<QString> token = {}, std::optional<QString> sftpPassword = {})
{
    return RepositorySecrets{password, accessKey, secretKey, token, sftpPassword};
}

TEST(RepositoryBackendTest, LocalBackend)
{
    const RepositoryBackend backend = RepositoryBackend::local(QStringLiteral("~/Backups/repo"));
    EXPECT_EQ(backend.kind(), RepositoryBackend::Kind::local);
    // The "~" is expanded in the address for restic, whereas the JSON test below finds it stored
    // as typed.
    EXPECT_EQ(backend.resticURI(), QDir::homePath() + QStringLiteral("/Backups/repo"));
    EXPECT_TRUE(backend.extendedOptions().isEmpty());
    EXPECT_TRUE(backend.resticOptionArguments().isEmpty());
    // S3 keys are passed in on purpose: a local backend must not export them even when they are at
    // hand.
    EXPECT_TRUE(backend.runtimeEnvironment(secrets(QStringLiteral("pw"), QStringLiteral("AK"), QStringLiteral("SK"))).isEmpty());
    EXPECT_EQ(backend.preset(), P::local);
    // Not trimmed.
    EXPECT_EQ(RepositoryBackend::local(QStringLiteral(" /x ")).resticURI(), QStringLiteral(" /x "));
    // Equality with the plain path shows that the URL's blank comes out as a blank and not as
    // "%20".
    EXPECT_EQ(RepositoryBackend::local(QUrl::fromLocalFile(QStringLiteral("/media/a b/repo"))),
              RepositoryBackend::local(QStringLiteral("/media/a b/repo")));
}

TEST(RepositoryBackendTest, S3Environment)
{
    struct Case
    {
        const char *name;
        QString region;
        RepositorySecrets secrets;
        // Compared as a whole map, so a surplus variable fails a row just as a missing one does.
        QMap<QString, QString> expected;
    };
    const QString ak = QStringLiteral("AKIAEXAMPLE");
    const QString sk = QStringLiteral("secret/key");
    // An empty value yields no variable, as the empty token and the empty region show. Blanks are
    // not empty: an access key of three spaces is exported as it stands.
    const Case cases[] = {
        {"keys, empty token, no region", {}, secrets(QStringLiteral("pw"), ak, sk, QString()),
         {{QStringLiteral("AWS_ACCESS_KEY_ID"), ak}, {QStringLiteral("AWS_SECRET_ACCESS_KEY"), sk}}},
        {"region auto and a session token", QStringLiteral("auto"), secrets(QStringLiteral("pw"), ak, sk, QStringLiteral("tok")),
         {{QStringLiteral("AWS_ACCESS_KEY_ID"), ak},
          {QStringLiteral("AWS_SECRET_ACCESS_KEY"), sk},
          {QStringLiteral("AWS_SESSION_TOKEN"), QStringLiteral("tok")},
          {QStringLiteral("AWS_DEFAULT_REGION"), QStringLiteral("auto")}}},
        {"values passed untrimmed", {}, secrets(QStringLiteral("pw"), QStringLiteral("   "), {}),
         {{QStringLiteral("AWS_ACCESS_KEY_ID"), QStringLiteral("   ")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QMap<QString, QString> environment = RepositoryBackend::s3(s3Config(c.region)).runtimeEnvironment(c.secrets);
        EXPECT_EQ(environment, c.expected);
        // The repository password is not part of this map. Whoever starts restic has to add it, as
        // initRepository in ResticAddressFolderTest does with RESTIC_PASSWORD.
        EXPECT_FALSE(environment.values().contains(QStringLiteral("pw")));
    }
    // SFTP gets no variables even for a password login, so a caller can't count on this map to
    // carry the SFTP password.
    EXPECT_TRUE(RepositoryBackend::sftp(sftpConfig(SFTPAuthMethod::password))
                    .runtimeEnvironment(secrets(QStringLiteral("pw"), ak, sk, {}, QStringLiteral("x")))
                    .isEmpty());
}

TEST(RepositoryBackendTest, CredentialCompleteness)
{
    const RepositoryBackend local = RepositoryBackend::local(QStringLiteral("/r"));
    const RepositoryBackend s3 = RepositoryBackend::s3(s3Config());
    const RepositoryBackend keyLogin = RepositoryBackend::sftp(sftpConfig(SFTPAuthMethod::sshKey));
    const RepositoryBackend passwordLogin = RepositoryBackend::sftp(sftpConfig(SFTPAuthMethod::password));
    const QString pw = QStringLiteral("pw");
    struct Case
    {
        const char *name;
        // A reference, so the backends declared above have to outlive the table.
        const RepositoryBackend &backend;
        std::optional<RepositorySecrets> secrets;
        bool complete;
    };
    // The repository password is needed for a local folder, S3 and SFTP alike, and blanks, tabs or
    // newlines don't count as one. S3 needs both keys on top, SFTP its own password for a password
    // login only. This check is stricter than runtimeEnvironment, which exports a key of blanks
    // unchanged.
    const Case cases[] = {
        {"no secrets", local, std::nullopt, false},
        {"blank password, local", local, secrets(QStringLiteral(" \n")), false},
        {"blank password, S3 with keys", s3, secrets(QStringLiteral("  "), QStringLiteral("a"), QStringLiteral("s")), false},
        {"blank password, SFTP key login", keyLogin, secrets(QStringLiteral("\t")), false},
        {"local with a password", local, secrets(pw), true},
        {"S3 with both keys", s3, secrets(pw, QStringLiteral("a"), QStringLiteral("s")), true},
        {"S3 without a secret key", s3, secrets(pw, QStringLiteral("a")), false},
        {"S3 with a blank access key", s3, secrets(pw, QStringLiteral("   "), QStringLiteral("s")), false},
        {"S3 needs no session token", s3, secrets(pw, QStringLiteral("a"), QStringLiteral("s"), QString()), true},
        {"SFTP key login with only a password", keyLogin, secrets(pw), true},
        {"SFTP password login with a blank SFTP password", passwordLogin, secrets(pw, {}, {}, {}, QStringLiteral("  ")), false},
        {"SFTP password login without an SFTP password", passwordLogin, secrets(pw), false},
        {"SFTP password login with an SFTP password", passwordLogin, secrets(pw, {}, {}, {}, QStringLiteral("x")), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.backend.areCredentialsComplete(c.secrets), c.complete) << c.name;
}

TEST(RepositoryBackendTest, PresetAndAddresses)
{
    const S3BackendConfig custom = s3Config();
    EXPECT_EQ(RepositoryBackend::s3(custom).preset(), P::customS3);
    EXPECT_EQ(RepositoryBackend::sftp(sftpConfig(SFTPAuthMethod::password)).preset(), P::sftp);
    // With an empty prefix the address ends at the bucket, without a closing slash.
    EXPECT_EQ(RepositoryBackend::s3(custom).resticURI(), QStringLiteral("s3:http://127.0.0.1:9000/b"));
    EXPECT_EQ(RepositoryBackend::sftp(sftpConfig(SFTPAuthMethod::sshKey)).resticURI(), QStringLiteral("sftp://bob@nas:22/r"));
    EXPECT_EQ(RepositoryBackend::s3(custom).extendedOptions(), custom.extendedOptions());
}

TEST(RepositoryBackendTest, OptionArgumentsAreCsvQuoted)
{
    // Restic splits an "-o" value as CSV, so a comma inside an unquoted value would start a second
    // option. Each value is quoted, even where it holds no comma.
    EXPECT_EQ(RepositoryBackend::s3(s3Config()).resticOptionArguments(),
              (QStringList{QStringLiteral("-o"), QStringLiteral("\"s3.bucket-lookup=path\""), QStringLiteral("-o"),
                           QStringLiteral("\"s3.connections=5\"")}));

    // The key path holds a comma, which CSV would split at, and the known-hosts path a blank,
    // which ssh would take as the gap between two file names.
    const RepositoryBackend sftp = RepositoryBackend::sftp(SFTPBackendConfig(
        QStringLiteral("nas"), 22, QStringLiteral("bob"), QStringLiteral("r"), SFTPAuthMethod::sshKey,
        QStringLiteral("/k/a,b"), QStringLiteral("/kh/x y")));
    const QStringList options = sftp.extendedOptions();
    const QStringList arguments = sftp.resticOptionArguments();
    // Two options make four arguments, so option i has its "-o" at 2i and its value at 2i + 1.
    // Stopping here on any other size keeps the at() calls below within range.
    ASSERT_EQ(arguments.size(), 4);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(arguments.at(2 * i), QStringLiteral("-o"));
        // CSV writes a quote inside a quoted field twice: a"b becomes "a""b".
        QString expected = options.at(i);
        expected.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        EXPECT_EQ(arguments.at(2 * i + 1), QStringLiteral("\"") + expected + QStringLiteral("\""));
    }
    // Spelled out once by hand, as the loop only compares the arguments with the backend's own
    // options. The single quotes for ssh stay single, and just the double quotes around the path
    // are doubled.
    EXPECT_TRUE(arguments.at(3).contains(QStringLiteral("'UserKnownHostsFile=\"\"/kh/x y\"\"'")));
}

TEST(RepositoryBackendTest, JsonShape)
{
    const RepositoryBackend local = RepositoryBackend::local(QStringLiteral("~/r"));
    EXPECT_EQ(QJsonDocument(local.toJson()).toJson(QJsonDocument::Compact), QByteArray(R"({"local":{"path":"~/r"}})"));

    const RepositoryBackend s3 = RepositoryBackend::s3(s3Config(QStringLiteral("auto")));
    const QJsonObject written = s3.toJson();
    EXPECT_EQ(written.keys(), QStringList{QStringLiteral("s3")});
    // The S3 config sits one level down, under "_0", and so does the SFTP one, while "local" holds
    // its "path" directly. fromJson looks for the same keys, so a change here would make stored
    // locations unreadable.
    EXPECT_EQ(written.value(QStringLiteral("s3")).toObject().keys(), QStringList{QStringLiteral("_0")});
    EXPECT_EQ(written.value(QStringLiteral("s3")).toObject().value(QStringLiteral("_0")).toObject(), s3Config(QStringLiteral("auto")).toJson());

    const RepositoryBackend sftp = RepositoryBackend::sftp(sftpConfig(SFTPAuthMethod::password));
    for (const RepositoryBackend &backend : {local, s3, sftp})
        EXPECT_EQ(RepositoryBackend::fromJson(backend.toJson()), backend);

    // An unknown key beside a known one is ignored. Two known ones, "local" and "s3", are refused
    // in the next test, as is an object with none.
    const QJsonObject withExtra = QJsonDocument::fromJson(R"({"local":{"path":"/r"},"other":1})").object();
    EXPECT_EQ(RepositoryBackend::fromJson(withExtra), RepositoryBackend::local(QStringLiteral("/r")));
}

TEST(RepositoryBackendTest, JsonRejectsMalformedObjects)
{
    using K = BackendFormatError::Kind;
    struct Case
    {
        const char *json;
        K kind;
        // The keys from the root down to the fault; empty when the root object itself is wrong.
        QStringList path;
        const char *description; // empty: any
    };
    const Case cases[] = {
        {R"({})", K::typeMismatch, {}, "Invalid number of keys found, expected one."},
        {R"({"local":{"path":"/r"},"s3":{"_0":{}}})", K::typeMismatch, {}, "Invalid number of keys found, expected one."},
        {R"({"local":{}})", K::keyNotFound, {QStringLiteral("local"), QStringLiteral("path")}, ""},
        {R"({"s3":{}})", K::keyNotFound, {QStringLiteral("s3"), QStringLiteral("_0")}, ""},
        {R"({"sftp":{"_0":{"username":"u","remotePath":"r"}}})", K::keyNotFound,
         {QStringLiteral("sftp"), QStringLiteral("_0"), QStringLiteral("host")}, ""},
        {R"({"local":"/r"})", K::typeMismatch, {QStringLiteral("local")}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        try {
            // The decoded value is dropped, since getting past this call already means that
            // malformed JSON was accepted.
            RepositoryBackend::fromJson(QJsonDocument::fromJson(c.json).object());
            ADD_FAILURE() << "decoded";
        } catch (const BackendFormatError &error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.keyPath(), c.path);
            if (*c.description) {
                EXPECT_EQ(error.description(), QString::fromUtf8(c.description));
            }
        }
    }
}

TEST(RepositoryBackendTest, RemovableDrivesCountOnlyWhileMounted)
{
    // Text in the form of Linux's mountinfo: the fifth field is the mount point, with a blank
    // written as \040. "USB\040STICK" therefore has to match "USB STICK" in the paths below. A
    // fixed table keeps the rows free of the drives that are really plugged in.
    const MountTable mounts = MountTable::fromMountInfo(
        "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "90 28 8:17 / /media/alice/Backup rw - ext4 /dev/sdb1 rw\n"
        "91 28 8:33 / /run/media/bob/USB\\040STICK rw - vfat /dev/sdc1 rw\n"
        "92 28 8:49 / /media/Archive rw - ext4 /dev/sdd1 rw\n");
    QTemporaryDir existing;
    ASSERT_TRUE(existing.isValid());
    struct Case
    {
        QString path;
        bool present;
    };
    // Below /media and /run/media a mount point other than "/" has to cover the path. A folder not
    // yet created on the mounted Backup drive counts as present, while "/media/alice/Other" does
    // not. Elsewhere the folder itself has to exist, which is why the temporary folder passes and
    // its "missing" child fails. Blanks around a path are ignored and "~" stands for the home
    // folder.
    const Case cases[] = {
        {QStringLiteral("/media/alice/Backup/restic/not-yet-created"), true},
        {QStringLiteral("  /media/alice/Backup  "), true},
        {QStringLiteral("/media/alice/Other/restic"), false}, // a folder left behind or a missing drive
        {QStringLiteral("/media/alice"), false},
        {QStringLiteral("/media/"), false},
        {QStringLiteral("/media"), true}, // an ordinary folder that exists
        {QStringLiteral("/media/Archive/restic"), true},
        {QStringLiteral("/run/media/bob/USB STICK/restic"), true},
        {QStringLiteral("/run/media/bob/"), false},
        {QStringLiteral("/run/media/bob/Other"), false},
        {QStringLiteral("  ~/  "), true},
        {existing.path(), true},
        {existing.path() + QStringLiteral("/missing"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RepositoryBackend::isMountedVolumePresent(c.path, mounts), c.present) << c.path.toStdString();
}

} // namespace
} // namespace halvet
