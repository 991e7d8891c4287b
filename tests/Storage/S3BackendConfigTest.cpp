/*
 * Checks how an S3 location is cleaned up, stored and turned into restic's address and options.
 * The full constructor trims, clamps and fills gaps from a pasted endpoint, whereas fields set
 * directly or read from JSON keep their raw values, so resticURI() has to cope with those itself.
 * The provider functions supply the endpoint, region and lookup style that suit each service.
 * askingWhetherBucketExists() derives a changed copy of a config, or nothing when no change is
 * needed.
 */
#include "Storage/BackendFormatError.h"
#include "Storage/S3BackendConfig.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using P = StorageProviderPreset;
using L = S3BucketLookupStyle;

// Goes through the full constructor, so trimming, filling and clamping apply. Tests that need raw
// values set the fields one by one or decode JSON instead.
S3BackendConfig make(P preset, const QString &endpoint, const QString &region, const QString &bucket = QStringLiteral("b"),
                     const QString &prefix = {}, int connections = 5)
{
    return S3BackendConfig(preset, endpoint, region, bucket, prefix, L::automatic, connections);
}

TEST(S3BackendConfigTest, PastedRegionReplacesTheTypedOneOnlyForRegionDrivenProviders)
{
    const QString pasted = QStringLiteral("https://b.s3.eu-west-1.amazonaws.com");
    // For the AWS preset the region in the pasted host wins over the typed one, while a custom
    // provider keeps what was typed.
    EXPECT_EQ(make(P::awsS3, pasted, QStringLiteral("us-east-1")).region, QStringLiteral("eu-west-1"));
    EXPECT_EQ(make(P::customS3, pasted, QStringLiteral("us-east-1")).region, QStringLiteral("us-east-1"));
    // Blanks count as no region, so the one in the host fills the gap even for a custom provider.
    EXPECT_EQ(make(P::customS3, pasted, QStringLiteral("  ")).region, QStringLiteral("eu-west-1"));
    // An acceleration host names no region: the typed one stays.
    EXPECT_EQ(make(P::awsS3, QStringLiteral("b.s3-accelerate.amazonaws.com"), QStringLiteral(" us-east-2 ")).region,
              QStringLiteral("us-east-2"));
}

TEST(S3BackendConfigTest, ConstructorTrimsAndFillsFromTheEndpoint)
{
    // A typed bucket and prefix win over "Inferred" and "deep/er" in the address, yet the path is
    // cut from the endpoint all the same. Outer blanks and slashes go; the blank inside "My
    // Bucket" stays.
    const S3BackendConfig typed = make(P::customS3, QStringLiteral(" http://minio.local:9000/Inferred/deep/er/ "),
                                       QString(), QStringLiteral(" /My Bucket/ "), QStringLiteral("/typed/prefix/"));
    EXPECT_EQ(typed.endpointURL, QStringLiteral("http://minio.local:9000"));
    EXPECT_EQ(typed.bucket, QStringLiteral("My Bucket"));
    EXPECT_EQ(typed.prefix, QStringLiteral("typed/prefix"));

    // With no bucket typed, the first segment of the path becomes the bucket and the rest the
    // prefix. The typed prefix " / " trims down to nothing, so it counts as not given.
    const S3BackendConfig inferred = make(P::customS3, QStringLiteral("http://minio.local:9000/Inferred/deep/er/"),
                                          QString(), QString(), QStringLiteral(" / "));
    EXPECT_EQ(inferred.bucket, QStringLiteral("Inferred"));
    EXPECT_EQ(inferred.prefix, QStringLiteral("deep/er"));

    // Only "/" and spaces are trimmed from a bucket.
    EXPECT_EQ(make(P::customS3, QString(), QString(), QStringLiteral("\tb")).bucket, QStringLiteral("\tb"));
}

TEST(S3BackendConfigTest, ConstructorClampsConnections)
{
    // Pairs of given and stored counts. The range is 1 to 32 with both ends included, and a value
    // outside moves to the nearer end: -5 becomes 1, 33 becomes 32.
    const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {5, 5}, {32, 32}, {33, 32}, {100, 32}};
    for (const auto &[given, stored] : cases)
        EXPECT_EQ(make(P::customS3, QString(), QString(), QStringLiteral("b"), QString(), given).connections, stored) << given;
}

TEST(S3BackendConfigTest, ConvenienceConstructors)
{
    struct Case
    {
        const char *name;
        S3BackendConfig config;
        P preset;
        const char *endpoint;
        const char *region;
        L lookup;
    };
    const QString account = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Where a provider has a fixed host pattern, the account or region is trimmed and put into it:
    // " cn-north-1 " gives "s3.cn-north-1.amazonaws.com.cn", with the ending that AWS uses in
    // China. R2 and RustFS are given no region here and get "auto" and "us-east-1". The lookup
    // style comes with the provider as well.
    const Case cases[] = {
        {"R2", S3BackendConfig::cloudflareR2(QStringLiteral(" ") + account + QStringLiteral(" "), QStringLiteral("b")),
         P::cloudflareR2, "https://0123456789abcdef0123456789abcdef.r2.cloudflarestorage.com", "auto", L::automatic},
        {"B2", S3BackendConfig::backblazeB2(QStringLiteral("us-west-004"), QStringLiteral("b")), P::backblazeB2,
         "https://s3.us-west-004.backblazeb2.com", "us-west-004", L::automatic},
        {"S3 China", S3BackendConfig::awsS3(QStringLiteral(" cn-north-1 "), QStringLiteral("b")), P::awsS3,
         "https://s3.cn-north-1.amazonaws.com.cn", "cn-north-1", L::dns},
        // The endpoint names the region with its "oss-" prefix, and it replaces the typed one.
        {"OSS", S3BackendConfig::aliyunOSS(QStringLiteral("cn-hangzhou"), QStringLiteral("b")), P::aliyunOSS,
         "https://oss-cn-hangzhou.aliyuncs.com", "oss-cn-hangzhou", L::dns},
        {"COS", S3BackendConfig::tencentCOS(QStringLiteral("ap-guangzhou"), QStringLiteral("b")), P::tencentCOS,
         "https://cos.ap-guangzhou.myqcloud.com", "ap-guangzhou", L::dns},
        {"RustFS", S3BackendConfig::rustFS(QStringLiteral("http://127.0.0.1:9000/"), QStringLiteral("b")), P::rustFS,
         "http://127.0.0.1:9000", "us-east-1", L::path},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.config.preset, c.preset);
        EXPECT_EQ(c.config.endpointURL, QString::fromUtf8(c.endpoint));
        EXPECT_EQ(c.config.region, QString::fromUtf8(c.region));
        EXPECT_EQ(c.config.bucketLookup, c.lookup);
        // None of the calls above passes a count, so 5 is the default they share.
        EXPECT_EQ(c.config.connections, 5);
        EXPECT_EQ(c.config.bucket, QStringLiteral("b"));
    }
}

TEST(S3BackendConfigTest, ResticAddressAndOptions)
{
    S3BackendConfig config;
    config.endpointURL = QStringLiteral("minio.local:9000//"); // as a hand-edited file may hold it
    config.bucket = QStringLiteral("b");
    config.bucketLookup = L::path;
    config.connections = 5;
    EXPECT_EQ(config.resticURI(), QStringLiteral("s3:https://minio.local:9000/b"));
    // The region is still empty here, so there is no "s3.region" option; the list further down has
    // one once it is set.
    EXPECT_EQ(config.extendedOptions(), (QStringList{QStringLiteral("s3.bucket-lookup=path"), QStringLiteral("s3.connections=5")}));

    config.endpointURL = QStringLiteral("http://minio.local:9000");
    config.prefix = QStringLiteral("mac/home");
    config.region = QStringLiteral("auto");
    config.bucketLookup = L::automatic;
    config.connections = 12;
    EXPECT_EQ(config.resticURI(), QStringLiteral("s3:http://minio.local:9000/b/mac/home"));
    // restic decodes the path of this address: what it would cut off or decode is escaped.
    config.prefix = QStringLiteral("mac/repo#1?x/%2e%2e/Fotos ü");
    // "#" becomes %23, "?" becomes %3F and "%" becomes %25, so "%2e%2e" turns into "%252e%252e"
    // and decodes back to the text typed instead of to "..". Slashes, the blank and "ü" stay as
    // they are.
    EXPECT_EQ(config.resticURI(), QStringLiteral("s3:http://minio.local:9000/b/mac/repo%231%3Fx/%252e%252e/Fotos ü"));
    config.prefix = QStringLiteral("mac/home");
    EXPECT_EQ(config.extendedOptions(), (QStringList{QStringLiteral("s3.bucket-lookup=auto"), QStringLiteral("s3.connections=12"),
                                                     QStringLiteral("s3.region=auto")}));
}

// restic's client asks whether a bucket exists only without a region, given or named by an
// Amazon host; the question drops both and keeps the rest.
TEST(S3BackendConfigTest, AskingWhetherTheBucketExists)
{
    struct Case
    {
        const char *endpoint;
        const char *region;
        std::optional<QString> askedEndpoint; // none: restic asks already
    };
    // The first two rows have neither a region nor an Amazon host that names one, so there is
    // nothing to drop. An Amazon host loses its region in the dotted, dashed, dual-stack and
    // mixed-case forms alike and keeps its scheme. Any other host stays as it was, even the
    // Backblaze one with a region in its name, and no scheme is added to it; there just the region
    // field is cleared.
    const Case cases[] = {
        {"https://127.0.0.1:9000", "", std::nullopt},
        {"https://s3.amazonaws.com", "", std::nullopt},
        {"https://127.0.0.1:9000", "us-east-1", QStringLiteral("https://127.0.0.1:9000")},
        {"https://s3.us-west-2.amazonaws.com", "us-west-2", QStringLiteral("https://s3.amazonaws.com")},
        {"https://S3-eu-west-1.AmazonAWS.com", "", QStringLiteral("https://s3.amazonaws.com")},
        {"http://s3.dualstack.us-east-2.amazonaws.com", "", QStringLiteral("http://s3.amazonaws.com")},
        {"s3.us-west-004.backblazeb2.com", "us-west-004", QStringLiteral("s3.us-west-004.backblazeb2.com")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.endpoint);
        S3BackendConfig config;
        config.endpointURL = QString::fromLatin1(c.endpoint);
        config.region = QString::fromLatin1(c.region);
        // Bucket, prefix and lookup are filled in so that the whole-object comparison below
        // notices if one of them gets lost.
        config.bucket = QStringLiteral("b");
        config.prefix = QStringLiteral("p");
        config.bucketLookup = L::dns;
        const std::optional<S3BackendConfig> asking = config.askingWhetherBucketExists();
        // Stops the test when just one side has a value, so both are safe to dereference after the
        // check below.
        ASSERT_EQ(asking.has_value(), c.askedEndpoint.has_value());
        if (!asking)
            continue;
        S3BackendConfig expected = config;
        expected.endpointURL = *c.askedEndpoint;
        expected.region.clear();
        EXPECT_EQ(*asking, expected);
    }
}

QJsonValue parse(const char *json)
{
    // Text that doesn't parse gives an empty object, so a typing slip in a row would show up as a
    // missing key, not as a parse error.
    return QJsonDocument::fromJson(json).object();
}

TEST(S3BackendConfigTest, JsonKeepsStoredValuesAndRoundTrips)
{
    // Decoding keeps blanks, slashes and the count of 100, where the constructor would trim and
    // clamp to 32. Loading and saving a config therefore leaves its stored values unchanged.
    const S3BackendConfig decoded = S3BackendConfig::fromJson(parse(
        R"({"preset":"aws_s3","endpointURL":" s3.amazonaws.com/ ","region":"","bucket":" b/ ","prefix":"/p",)"
        R"("bucketLookup":"dns","connections":100})"));
    EXPECT_EQ(decoded.preset, P::awsS3);
    EXPECT_EQ(decoded.endpointURL, QStringLiteral(" s3.amazonaws.com/ "));
    EXPECT_EQ(decoded.bucket, QStringLiteral(" b/ "));
    EXPECT_EQ(decoded.prefix, QStringLiteral("/p"));
    EXPECT_EQ(decoded.bucketLookup, L::dns);
    EXPECT_EQ(decoded.connections, 100);

    const QJsonObject written = decoded.toJson();
    // All seven fields are written, the empty region too, since a field left out would be refused
    // on the next load.
    EXPECT_EQ(written.keys().size(), 7);
    EXPECT_EQ(written.value(QStringLiteral("connections")), QJsonValue(100));
    EXPECT_EQ(written.value(QStringLiteral("bucketLookup")), QJsonValue(QStringLiteral("dns")));
    EXPECT_EQ(S3BackendConfig::fromJson(written), decoded);
}

TEST(S3BackendConfigTest, JsonRejectsMalformedObjects)
{
    using K = BackendFormatError::Kind;
    struct Case
    {
        const char *json;
        K kind;
        const char *key;
    };
    // Each row has a single fault, so the result doesn't hang on the order in which fields are
    // checked. Names of presets and lookups are matched with their case: "Aws_S3" and "DNS" are
    // corrupt data. A count has to be a whole number, so both "5" and 2.5 are type mismatches. A
    // null is told apart from a missing key.
    const Case cases[] = {
        {R"({"endpointURL":"","region":"","bucket":"","prefix":"","bucketLookup":"dns","connections":5})", K::keyNotFound, "preset"},
        {R"({"preset":"Aws_S3","endpointURL":"","region":"","bucket":"","prefix":"","bucketLookup":"dns","connections":5})",
         K::dataCorrupted, "preset"},
        {R"({"preset":"aws_s3","endpointURL":"","region":"","bucket":"","prefix":"","bucketLookup":"DNS","connections":5})",
         K::dataCorrupted, "bucketLookup"},
        {R"({"preset":"aws_s3","endpointURL":"","region":"","bucket":"","prefix":"","bucketLookup":"dns","connections":"5"})",
         K::typeMismatch, "connections"},
        {R"({"preset":"aws_s3","endpointURL":"","region":"","bucket":"","prefix":"","bucketLookup":"dns","connections":2.5})",
         K::typeMismatch, "connections"},
        {R"({"preset":"aws_s3","endpointURL":"","region":null,"bucket":"","prefix":"","bucketLookup":"dns","connections":5})",
         K::valueNotFound, "region"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        try {
            S3BackendConfig::fromJson(parse(c.json));
            ADD_FAILURE() << "decoded";
        } catch (const BackendFormatError &error) {
            EXPECT_EQ(error.kind(), c.kind);
            // A config decoded by itself reports just its own key, without the "s3" and "_0" that
            // enclose it in a backend's JSON.
            EXPECT_EQ(error.keyPath(), QStringList{QString::fromUtf8(c.key)});
        }
    }
}

} // namespace
} // namespace halvet
