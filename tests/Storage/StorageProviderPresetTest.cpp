/*
 * Fixes the tables behind the storage provider choices: stored names, provider families, region
 * menus and the texts of the form. The functions under test are looked up by preset, and some also
 * by language, so the tests compare results directly and need no setup or order. Counts are
 * checked beside chosen entries, so a preset or region that is added or removed shows up here even
 * if no single text changes.
 */
#include "Storage/S3BackendConfig.h"
#include "Storage/S3BucketLookupStyle.h"
#include "Storage/SFTPAuthMethod.h"
#include "Storage/StorageProviderPreset.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

using P = StorageProviderPreset;
const AppLanguage zh = AppLanguage::zhHans;
const AppLanguage en = AppLanguage::en;

TEST(StorageProviderPresetTest, RawValuesMatchExactly)
{
    // Going there and back for all presets shows that no two share a raw value.
    for (const P preset : allStorageProviderPresets())
        EXPECT_EQ(storageProviderPresetFromRaw(rawValue(preset)), preset);
    EXPECT_EQ(allStorageProviderPresets().size(), 9);
    EXPECT_EQ(storageProviderPresetFromRaw(QStringLiteral("custom_s3")), P::customS3);
    EXPECT_EQ(storageProviderPresetFromRaw(QStringLiteral("rustfs")), P::rustFS);
    // Raw values are matched with their exact case. The enumerator's spelling, as in rustFS, is
    // not accepted in place of the stored "rustfs".
    EXPECT_EQ(storageProviderPresetFromRaw(QStringLiteral("Cloudflare_R2")), std::nullopt);
    EXPECT_EQ(storageProviderPresetFromRaw(QStringLiteral("rustFS")), std::nullopt);

    // The stored word is "auto", although the enumerator is called automatic.
    EXPECT_EQ(s3BucketLookupStyleFromRaw(QStringLiteral("auto")), S3BucketLookupStyle::automatic);
    EXPECT_EQ(s3BucketLookupStyleFromRaw(QStringLiteral("DNS")), std::nullopt);
    EXPECT_EQ(allS3BucketLookupStyles(),
              (QList<S3BucketLookupStyle>{S3BucketLookupStyle::automatic, S3BucketLookupStyle::dns, S3BucketLookupStyle::path}));
    EXPECT_EQ(sftpAuthMethodFromRaw(QStringLiteral("ssh_key")), SFTPAuthMethod::sshKey);
    EXPECT_EQ(sftpAuthMethodFromRaw(QStringLiteral("sshKey")), std::nullopt);
}

TEST(StorageProviderPresetTest, FamiliesAndTiles)
{
    // The order counts too. The custom S3 preset is the one of the nine that has no tile here.
    const QList<P> tiles = primaryEightPresets();
    EXPECT_EQ(tiles, (QList<P>{P::cloudflareR2, P::aliyunOSS, P::tencentCOS, P::awsS3, P::backblazeB2, P::rustFS, P::sftp,
                               P::local}));
    int s3 = 0;
    int regionDriven = 0;
    for (const P preset : allStorageProviderPresets()) {
        // A bool adds 0 or 1, so both sums count presets.
        s3 += isS3Family(preset);
        regionDriven += isRegionDrivenEndpoint(preset);
        // A region-driven provider's endpoint follows from its default region.
        if (isRegionDrivenEndpoint(preset)) {
            EXPECT_FALSE(S3BackendConfig::synthesizedEndpointURL(preset, defaultRegion(preset), {}).isEmpty());
        }
    }
    // Nine presets without local and SFTP.
    EXPECT_EQ(s3, 7);
    EXPECT_EQ(regionDriven, 4);
    EXPECT_FALSE(isS3Family(P::local));
    EXPECT_FALSE(isS3Family(P::sftp));
    EXPECT_EQ(systemImage(P::customS3), QStringLiteral("icloud.fill"));
    EXPECT_EQ(systemImage(P::rustFS), QStringLiteral("server.rack"));
    // Both belong to the S3 family, yet they must stay distinguishable by their icon.
    EXPECT_NE(iconName(P::customS3), iconName(P::rustFS));
}

TEST(StorageProviderPresetTest, RegionMenus)
{
    EXPECT_TRUE(commonRegions(P::cloudflareR2).isEmpty());
    // An empty menu does not mean an empty region: the default is still filled in.
    EXPECT_EQ(defaultRegion(P::cloudflareR2), QStringLiteral("auto"));
    EXPECT_EQ(commonRegions(P::backblazeB2).size(), 5);
    EXPECT_EQ(commonRegions(P::awsS3).size(), 9);
    EXPECT_EQ(commonRegions(P::aliyunOSS).size(), 13);
    EXPECT_EQ(commonRegions(P::tencentCOS).size(), 12);
    // For these presets the first menu entry is also the default region. AWS is checked separately
    // below, by the id of its first entry.
    for (const P preset : {P::backblazeB2, P::aliyunOSS, P::tencentCOS})
        EXPECT_EQ(commonRegions(preset).first().id, defaultRegion(preset));
    EXPECT_EQ(commonRegions(P::awsS3).first().id, QStringLiteral("us-east-1"));
    // The label is the place name in the chosen language, followed by the region id in
    // parentheses. The id is the same in both languages.
    EXPECT_EQ(commonRegions(P::aliyunOSS).first().displayLabel(zh), QStringLiteral("华东1 杭州 (oss-cn-hangzhou)"));
    EXPECT_EQ(commonRegions(P::aliyunOSS).first().displayLabel(en), QStringLiteral("Hangzhou (oss-cn-hangzhou)"));
}

TEST(StorageProviderPresetTest, FormTexts)
{
    // SFTP has no bucket, so the text is empty in both languages and not a general hint.
    EXPECT_EQ(bucketPlaceholderText(P::sftp, zh), QString());
    EXPECT_EQ(bucketPlaceholderText(P::sftp, en), QString());
    EXPECT_EQ(bucketPlaceholderText(P::tencentCOS, zh), QStringLiteral("例如：my-backup-1250000000"));
    EXPECT_EQ(bucketPlaceholderText(P::tencentCOS, en), QStringLiteral("e.g. my-backup-1250000000"));
    EXPECT_EQ(regionPlaceholder(P::backblazeB2, zh), QStringLiteral("例如：us-west-004"));
    EXPECT_EQ(regionPlaceholder(P::cloudflareR2, zh), QStringLiteral("auto"));
    EXPECT_EQ(regionPlaceholder(P::local, en), QString());
    EXPECT_EQ(accessKeyIDPlaceholder(P::aliyunOSS, en), QStringLiteral("e.g. LTAI5t..."));
    // Unlike the Aliyun example above, this is the field's own name, with no "e.g." to translate.
    EXPECT_EQ(accessKeyIDPlaceholder(P::backblazeB2, zh), QStringLiteral("keyID"));
    EXPECT_EQ(secretAccessKeyPlaceholder(P::aliyunOSS, zh), secretAccessKeyPlaceholder(P::aliyunOSS, en));
    EXPECT_EQ(accessKeyIDLabel(P::tencentCOS), QStringLiteral("Access Key ID (SecretId)"));
    // Without a language argument the name is the Latin one, and Chinese has to be asked for.
    EXPECT_EQ(displayName(P::aliyunOSS), QStringLiteral("Aliyun OSS"));
    EXPECT_EQ(displayName(P::aliyunOSS, zh), QStringLiteral("阿里云 OSS"));
    EXPECT_EQ(displayName(P::customS3, en), QStringLiteral("Custom S3-Compatible"));
    EXPECT_EQ(subtitle(P::sftp, zh), QStringLiteral("群晖、极空间、TrueNAS、VPS"));
    EXPECT_TRUE(endpointTemplatePlaceholder(P::local).isEmpty());
    // Only the port is fixed here; the rest of the template may change without breaking the test.
    EXPECT_TRUE(endpointTemplatePlaceholder(P::rustFS).contains(QStringLiteral(":9000")));
}

} // namespace
} // namespace halvet
