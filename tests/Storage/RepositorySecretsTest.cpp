/*
 * Covers the secrets of one repository as stored JSON and as a list of sensitive values.
 * Throughout, a field that is absent has to stay distinct from one that is empty: toJson() leaves
 * out the first and writes the second, and fromJson() brings both back as they were.
 */
#include "Storage/RepositorySecrets.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(RepositorySecretsTest, WritesCompactJSONWithoutAbsentFields)
{
    const RepositorySecrets bare{QStringLiteral("pw"), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(bare.toJson(), QByteArray(R"({"repositoryPassword":"pw"})"));

    // The session token is empty but present, so its key has to show up in the JSON.
    const RepositorySecrets full{QStringLiteral("pw"), QStringLiteral("AK"), QStringLiteral("SK"), QString(),
                                 QStringLiteral("ssh")};
    const QJsonObject object = QJsonDocument::fromJson(full.toJson()).object();
    // QJsonObject sorts its keys, so this list says nothing about the order in the written text.
    EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("repositoryPassword"), QStringLiteral("s3AccessKeyID"),
                                          QStringLiteral("s3SecretAccessKey"), QStringLiteral("s3SessionToken"),
                                          QStringLiteral("sftpPassword")}));
    EXPECT_FALSE(full.toJson().contains('\n'));
    EXPECT_EQ(RepositorySecrets::fromJson(full.toJson()), full);
}

TEST(RepositorySecretsTest, ReadsNullAsAbsentAndRejectsWrongTypes)
{
    const auto withNull = RepositorySecrets::fromJson(R"({"s3SessionToken":null,"extra":1,"repositoryPassword":"x"})");
    ASSERT_TRUE(withNull.has_value());
    EXPECT_EQ(withNull->s3SessionToken, std::nullopt);
    EXPECT_EQ(withNull->toJson(), QByteArray(R"({"repositoryPassword":"x"})"));

    // One bad field refuses the whole set: an sftpPassword of 5 is not read as absent. Failure is
    // reported as nullopt, not by an exception as with the backend's fromJson.
    for (const QByteArray &unreadable : {QByteArray(R"({"sftpPassword":"x"})"), QByteArray(R"({"repositoryPassword":null})"),
                                         QByteArray(R"({"repositoryPassword":"x","sftpPassword":5})"),
                                         QByteArray(R"(["repositoryPassword"])"), QByteArray("not json")})
        EXPECT_EQ(RepositorySecrets::fromJson(unreadable), std::nullopt) << unreadable.toStdString();
}

TEST(RepositorySecretsTest, SensitiveValuesSkipShortValuesAndTheAccessKeyID)
{
    const RepositorySecrets secrets{QStringLiteral("abcd"), QStringLiteral("AKIAVERYLONGACCESSKEYID"),
                                    QStringLiteral("abc"), QStringLiteral("token-token"), QStringLiteral("abcd")};
    // Four characters are the least that counts, so "abcd" stays and the secret key "abc" goes.
    // Equal values are not merged: "abcd" is listed for both passwords.
    EXPECT_EQ(secrets.sensitiveValues(),
              (QStringList{QStringLiteral("abcd"), QStringLiteral("token-token"), QStringLiteral("abcd")}));
    // Characters as a person counts them: four emoji are four characters, not eight code units.
    const RepositorySecrets emoji{QStringLiteral("e\u0301e\u0301e\u0301"), std::nullopt, std::nullopt, std::nullopt,
                                  QStringLiteral("🔑🔑🔑🔑")};
    // The password is three letters with a combining accent, six code units but three characters,
    // so it is left out.
    EXPECT_EQ(emoji.sensitiveValues(), QStringList{QStringLiteral("🔑🔑🔑🔑")});
}

TEST(RepositorySecretsTest, AbsentAndEmptyDiffer)
{
    RepositorySecrets absent{QStringLiteral("pw"), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    RepositorySecrets empty = absent;
    empty.sftpPassword = QString();
    EXPECT_NE(absent, empty);
}

} // namespace
} // namespace halvet
