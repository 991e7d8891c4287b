#include "Services/SortedPrettyJSONWriter.h"
#include "ViewModels/SanitizedLocation.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace halvet {
namespace {

QByteArray written(const QJsonValue &value)
{
    return SortedPrettyJSONWriter::write(value);
}

TEST(SortedPrettyJSONWriterTest, WritesTheLayoutOfThePrettySortedEncoder)
{
    const struct
    {
        const char *what;
        QJsonValue value;
        QByteArray expected;
    } cases[] = {
        {"empty array", QJsonArray(), "[\n\n]"},
        {"empty object", QJsonObject(), "{\n\n}"},
        {"flat object, keys sorted",
         QJsonObject{{QStringLiteral("uri"), QStringLiteral("/a")}, {QStringLiteral("id"), 1},
                     {QStringLiteral("Z"), true}, {QStringLiteral("secretInKeychain"), false}},
         "{\n  \"Z\" : true,\n  \"id\" : 1,\n  \"secretInKeychain\" : false,\n  \"uri\" : \"\\/a\"\n}"},
        {"nesting",
         QJsonArray{QJsonObject{{QStringLiteral("a"), QJsonArray{1, 2}}, {QStringLiteral("b"), QJsonArray()}},
                    QJsonValue()},
         "[\n  {\n    \"a\" : [\n      1,\n      2\n    ],\n    \"b\" : [\n\n    ]\n  },\n  null\n]"},
        {"escapes", QJsonValue(QStringLiteral("q\"b\\s/n\nt\tr\rf\fb\bc\x01" "e\x1f" "d\x7f")),
         "\"q\\\"b\\\\s\\/n\\nt\\tr\\rf\\fb\\bc\\u0001e\\u001fd\x7f\""},
        {"text beyond ASCII as it is", QJsonValue(QStringLiteral("数据 ü 😀")), "\"数据 ü 😀\""},
        {"numbers", QJsonArray{0, -12, 2.5, 1e21}, "[\n  0,\n  -12,\n  2.5,\n  1e+21\n]"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(written(testCase.value), testCase.expected) << testCase.what;
}

RepositoryProfile location(const char *id, const QString &name, const RepositoryBackend &backend)
{
    return RepositoryProfile(QUuid(QString::fromLatin1(id)), name, backend, QUuid::createUuid());
}

TEST(ConfigurationAuditTest, ListsEveryLocationWithoutSecretsInTheEncodersLayout)
{
    S3BackendConfig r2;
    r2.preset = StorageProviderPreset::cloudflareR2;
    // Credentials typed into the endpoint field must not reach the audit.
    r2.endpointURL = QStringLiteral("https://backup-user:hunter2-typed@0123456789abcdef.r2.cloudflarestorage.com");
    r2.bucket = QStringLiteral("halvet");
    const SFTPBackendConfig sftp(QStringLiteral("nas.local"), 2222, QStringLiteral("alice"),
                                 QStringLiteral("/srv/backups/halvet"));
    const QList<RepositoryProfile> locations{
        location("{6f1c2a8e-0b3d-4e5f-8a9b-1c2d3e4f5a6b}", QStringLiteral("Backup \"Drive\""),
                 RepositoryBackend::local(QStringLiteral("/media/alice/Backup Drive/halvet"))),
        location("{a1b2c3d4-e5f6-4789-abcd-ef0123456789}", QStringLiteral("R2 云"), RepositoryBackend::s3(r2)),
        location("{00000000-0000-4000-8000-00000000000f}", QStringLiteral("NAS"), RepositoryBackend::sftp(sftp)),
    };
    const QHash<QUuid, bool> completeness{{locations.at(0).id, true}, {locations.at(1).id, false}};

    QList<SanitizedLocation> sanitized;
    for (const RepositoryProfile &profile : locations)
        sanitized.append(SanitizedLocation::from(profile, completeness));
    const QString audit = SanitizedLocation::auditJSON(sanitized);

    EXPECT_EQ(audit,
              QStringLiteral(
                  "[\n"
                  "  {\n"
                  "    \"id\" : \"6F1C2A8E-0B3D-4E5F-8A9B-1C2D3E4F5A6B\",\n"
                  "    \"name\" : \"Backup \\\"Drive\\\"\",\n"
                  "    \"preset\" : \"local\",\n"
                  "    \"secretInKeychain\" : true,\n"
                  "    \"uri\" : \"\\/media\\/alice\\/Backup Drive\\/halvet\"\n"
                  "  },\n"
                  "  {\n"
                  "    \"id\" : \"A1B2C3D4-E5F6-4789-ABCD-EF0123456789\",\n"
                  "    \"name\" : \"R2 云\",\n"
                  "    \"preset\" : \"cloudflare_r2\",\n"
                  "    \"secretInKeychain\" : false,\n"
                  "    \"uri\" : \"s3:https:\\/\\/backup-user:••••••••@0123456789abcdef.r2.cloudflarestorage.com\\/halvet\"\n"
                  "  },\n"
                  "  {\n"
                  "    \"id\" : \"00000000-0000-4000-8000-00000000000F\",\n"
                  "    \"name\" : \"NAS\",\n"
                  "    \"preset\" : \"sftp\",\n"
                  "    \"secretInKeychain\" : false,\n"
                  "    \"uri\" : \"sftp:\\/\\/alice@nas.local:2222\\/\\/srv\\/backups\\/halvet\"\n"
                  "  }\n"
                  "]"));
    EXPECT_FALSE(audit.contains(QStringLiteral("hunter2")));
    EXPECT_EQ(SanitizedLocation::auditJSON({}), QStringLiteral("[\n\n]"));
}

} // namespace
} // namespace halvet
