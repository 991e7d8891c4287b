#include "Storage/S3BackendConfig.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

std::optional<QString> none()
{
    return std::nullopt;
}

std::optional<QString> some(const char *text)
{
    return QString::fromUtf8(text);
}

struct NormalizationCase
{
    const char *name;
    const char *input;
    const char *currentBucket;
    const char *endpoint;
    std::optional<QString> bucket;
    std::optional<QString> region;
    std::optional<QString> prefix;
};

const QString r2Account = QStringLiteral("0123456789abcdef0123456789abcdef");

TEST(S3EndpointNormalizationTest, NormalisesPastedAddresses)
{
    const NormalizationCase cases[] = {
        // Scheme, trimming, path-style bucket and prefix.
        {"spaces, upper-case http, IPv4 with port, two path parts, trailing slash",
         "  HTTP://192.168.1.10:9000/Photos/Archive/ ", "", "http://192.168.1.10:9000", some("Photos"), none(),
         some("Archive")},
        {"path repeats the current bucket in another letter case", "http://192.168.1.10:9000/Photos/Archive",
         "photos", "http://192.168.1.10:9000", none(), none(), some("Archive")},
        {"path under another current bucket is all prefix", "http://192.168.1.10:9000/Photos/Archive", "other",
         "http://192.168.1.10:9000", none(), none(), some("Photos/Archive")},
        {"current bucket that trims to nothing still keeps the path as prefix", "minio.local/a/b", " / ",
         "https://minio.local", none(), none(), some("a/b")},
        {"no scheme means https", "192.168.1.10:9000", "", "https://192.168.1.10:9000", none(), none(), none()},
        {"user name before the host is dropped", "admin@192.168.1.10:9000", "", "https://192.168.1.10:9000", none(),
         none(), none()},
        {"user and password before the host are dropped", "https://key:secret@minio.example.com:9000/b", "",
         "https://minio.example.com:9000", some("b"), none(), none()},
        {"bracketed IPv6 with port stays whole", "[2001:db8::1]:9000", "", "https://[2001:db8::1]:9000", none(), none(),
         none()},
        {"empty", "", "", "", none(), none(), none()},
        {"spaces only", "   ", "", "", none(), none(), none()},
        {"slashes only", "///", "", "", none(), none(), none()},
        // Refused: control characters anywhere, a port that is no port.
        {"control character in the host", "minio\x01.local:9000/b", "", "", none(), none(), none()},
        {"line break inside", "minio.local:9000/b\nx", "", "", none(), none(), none()},
        {"delete character in the path", "https://minio.local/b/p\x7f", "", "", none(), none(), none()},
        {"next-line character", "minio.local\xc2\x85:9000", "", "", none(), none(), none()},
        {"port with letters", "minio.local:90a0/b", "", "", none(), none(), none()},
        {"empty port", "https://minio.local:/b", "", "", none(), none(), none()},
        {"port zero", "minio.local:0", "", "", none(), none(), none()},
        {"port above 65535", "minio.local:65536", "", "", none(), none(), none()},
        {"port with a sign", "minio.local:+80", "", "", none(), none(), none()},
        {"text after an IPv6 address", "[2001:db8::1]x", "", "", none(), none(), none()},
        {"IPv6 with a port of letters", "[2001:db8::1]:http", "", "", none(), none(), none()},
        {"highest port", "minio.local:65535/b", "", "https://minio.local:65535", some("b"), none(), none()},
        {"trailing line break is trimmed", "minio.local:9000/b\n", "", "https://minio.local:9000", some("b"), none(), none()},
        // Tencent COS.
        {"COS bucket host keeps the bucket's letter case, region lower case",
         "https://MyBucket-1250000000.cos.AP-Guangzhou.myqcloud.com", "", "https://cos.AP-Guangzhou.myqcloud.com",
         some("MyBucket-1250000000"), some("ap-guangzhou"), none()},
        {"COS service host on the second domain", "cos.ap-shanghai.tencentcos.cn", "",
         "https://cos.ap-shanghai.tencentcos.cn", none(), some("ap-shanghai"), none()},
        {"COS acceleration host has no region", "b-125.cos.accelerate.myqcloud.com/x", "",
         "https://cos.accelerate.myqcloud.com", some("b-125"), none(), some("x")},
        // Aliyun OSS.
        {"OSS internal host", "mybucket.oss-cn-hangzhou-internal.aliyuncs.com", "",
         "https://oss-cn-hangzhou-internal.aliyuncs.com", some("mybucket"), some("oss-cn-hangzhou"), none()},
        {"OSS bucket host through the s3 label", "mybucket.s3.oss-cn-beijing.aliyuncs.com", "",
         "https://oss-cn-beijing.aliyuncs.com", some("mybucket"), some("oss-cn-beijing"), none()},
        {"OSS s3 label alone is not a bucket", "s3.oss-cn-beijing.aliyuncs.com", "",
         "https://s3.oss-cn-beijing.aliyuncs.com", none(), some("oss-cn-beijing"), none()},
        {"OSS acceleration host has no region", "b1.oss-accelerate.aliyuncs.com", "",
         "https://oss-accelerate.aliyuncs.com", some("b1"), none(), none()},
        // Amazon S3.
        {"S3 dash form becomes the dot form; dotted bucket", "my.bucket.s3-eu-west-1.amazonaws.com", "",
         "https://s3.eu-west-1.amazonaws.com", some("my.bucket"), some("eu-west-1"), none()},
        {"S3 acceleration host", "MyBucket.s3-accelerate.amazonaws.com", "", "https://s3-accelerate.amazonaws.com",
         some("MyBucket"), none(), none()},
        {"S3 China domain", "b.s3.cn-north-1.amazonaws.com.cn", "", "https://s3.cn-north-1.amazonaws.com.cn", some("b"),
         some("cn-north-1"), none()},
        {"S3 regional host, path-style bucket and prefix", "s3.us-west-2.amazonaws.com/mybucket/backups/mac", "",
         "https://s3.us-west-2.amazonaws.com", some("mybucket"), some("us-west-2"), some("backups/mac")},
        {"S3 global host with a bucket", "b.s3.amazonaws.com", "", "https://s3.amazonaws.com", some("b"),
         some("us-east-1"), none()},
        {"S3 global host, path-style", "https://s3.amazonaws.com/b/p/q", "", "https://s3.amazonaws.com", some("b"),
         some("us-east-1"), some("p/q")},
        {"host bucket repeated in the path is dropped", "b.s3.us-west-2.amazonaws.com/B/x", "",
         "https://s3.us-west-2.amazonaws.com", some("b"), some("us-west-2"), some("x")},
        // Backblaze B2 and Cloudflare R2.
        {"B2 bucket host", "mybucket.s3.us-west-004.backblazeb2.com", "", "https://s3.us-west-004.backblazeb2.com",
         some("mybucket"), some("us-west-004"), none()},
        {"B2 service host", "s3.eu-central-003.backblazeb2.com", "", "https://s3.eu-central-003.backblazeb2.com", none(),
         some("eu-central-003"), none()},
        {"R2 bucket on an EU account host", "mybucket.0123456789abcdef0123456789abcdef.eu.r2.cloudflarestorage.com", "",
         "https://0123456789abcdef0123456789abcdef.eu.r2.cloudflarestorage.com", some("mybucket"), some("auto"), none()},
        // The typed bucket in front of another host.
        {"current bucket in front of a self-hosted endpoint", "backups.minio.example.com:9000", "Backups",
         "https://minio.example.com:9000", some("Backups"), none(), none()},
        {"current bucket in front of the bare R2 domain is left alone", "b.r2.cloudflarestorage.com", "b",
         "https://b.r2.cloudflarestorage.com", none(), none(), none()},
        {"current bucket in front of a single label is left alone", "b.localhost:9000", "b", "https://b.localhost:9000",
         none(), none(), none()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const S3NormalizedEndpoint result = S3BackendConfig::parseAndNormalizeEndpoint(
            QString::fromUtf8(c.input), QString::fromUtf8(c.currentBucket));
        EXPECT_EQ(result.endpointURL, QString::fromUtf8(c.endpoint));
        EXPECT_EQ(result.inferredBucket, c.bucket);
        EXPECT_EQ(result.inferredRegion, c.region);
        EXPECT_EQ(result.inferredPrefix, c.prefix);
    }
}

TEST(S3EndpointNormalizationTest, PseudoRegionTokens)
{
    for (const char *token : {"accelerate", "OSS-Accelerate", "s3-accelerate", "DualStack"})
        EXPECT_TRUE(S3BackendConfig::isPseudoRegionToken(QString::fromUtf8(token))) << token;
    for (const char *token : {"us-east-1", "auto", "", "accelerated"})
        EXPECT_FALSE(S3BackendConfig::isPseudoRegionToken(QString::fromUtf8(token))) << token;
}

TEST(S3EndpointNormalizationTest, ReadsTheR2AccountField)
{
    struct Case
    {
        const char *name;
        QString input;
        QString account;
        std::optional<QString> bucket;
        std::optional<QString> prefix;
    };
    const Case cases[] = {
        {"bare upper-case account id is kept as typed", r2Account.toUpper(), r2Account.toUpper(), none(), none()},
        {"empty", QStringLiteral("  / "), QString(), none(), none()},
        {"pasted bucket address with two path parts",
         QStringLiteral("HTTPS://mybucket.") + r2Account.toUpper() + QStringLiteral(".r2.cloudflarestorage.com/a/b/"),
         r2Account, some("mybucket"), some("a/b")},
        {"bucket repeated in the path", QStringLiteral("mybucket.") + r2Account + QStringLiteral(".r2.cloudflarestorage.com/MyBucket/x"),
         r2Account, some("mybucket"), some("x")},
        {"jurisdiction kept with the account", QStringLiteral("https://") + r2Account + QStringLiteral(".fedramp.r2.cloudflarestorage.com"),
         r2Account + QStringLiteral(".fedramp"), none(), none()},
        {"account address with a path-style bucket", QStringLiteral("https://") + r2Account + QStringLiteral(".r2.cloudflarestorage.com/bkt/p/q"),
         r2Account, some("bkt"), some("p/q")},
        {"other host is the account as typed, path ignored", QStringLiteral("https://Some.Host/x"), QStringLiteral("Some.Host"),
         none(), none()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = S3BackendConfig::extractR2AccountInfo(c.input);
        EXPECT_EQ(result.accountSpecifier, c.account);
        EXPECT_EQ(result.inferredBucket, c.bucket);
        EXPECT_EQ(result.inferredPrefix, c.prefix);
    }
}

TEST(S3EndpointNormalizationTest, SynthesisesProviderEndpoints)
{
    using P = StorageProviderPreset;
    struct Case
    {
        P preset;
        const char *region;
        QString account;
        const char *expected;
    };
    const Case cases[] = {
        {P::awsS3, " CN-Northwest-1 ", {}, "https://s3.cn-northwest-1.amazonaws.com.cn"},
        {P::awsS3, "us-west-2", {}, "https://s3.us-west-2.amazonaws.com"},
        {P::awsS3, "  ", {}, ""},
        {P::backblazeB2, "us-west-004", {}, "https://s3.us-west-004.backblazeb2.com"},
        {P::aliyunOSS, "cn-beijing", {}, "https://oss-cn-beijing.aliyuncs.com"},
        {P::aliyunOSS, "OSS-cn-beijing", {}, "https://oss-cn-beijing.aliyuncs.com"},
        {P::tencentCOS, "ap-chengdu", {}, "https://cos.ap-chengdu.myqcloud.com"},
        {P::customS3, "us-east-1", {}, ""},
        {P::rustFS, "us-east-1", {}, ""},
        {P::cloudflareR2, "auto", QStringLiteral("https://b.") + r2Account + QStringLiteral(".r2.cloudflarestorage.com/x"),
         "https://0123456789abcdef0123456789abcdef.r2.cloudflarestorage.com"},
        {P::cloudflareR2, "auto", QStringLiteral("  "), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.preset).toStdString() + " " + c.region);
        EXPECT_EQ(S3BackendConfig::synthesizedEndpointURL(c.preset, QString::fromUtf8(c.region), c.account),
                  QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace halvet
