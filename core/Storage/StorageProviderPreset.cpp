/*
 * Answers questions about a storage provider from one table that the compiler builds. rowOf()
 * holds the texts and flags, presetCount finds how many rows there are, and presetTable stores
 * them at the index of their enum value. The accessors go through row() and turn the UTF-8
 * literals into QString, picking a language where a text has two versions or an example prefix.
 * The tile order and the region menus are not part of the table; they are static lists inside
 * their functions and have to be kept in step by hand.
 */
#include "StorageProviderPreset.h"

#include <array>

namespace halvet {
namespace {

// Everything a preset says about itself. Texts are UTF-8; an example marked `examplePrefixed`
// gets "例如：" / "e.g. " in front.
struct PresetRow
{
    // The rows are filled by position, so a field added, removed or moved here has to change at
    // the same place in each row of rowOf(). Two neighbouring texts that are swapped still
    // compile.
    StorageProviderPreset preset{};
    // Null only in the empty row, which is how presetCount recognises the end of the presets.
    const char *raw = nullptr;
    const char *nameZh;
    const char *nameEn;
    const char *subtitleZh;
    const char *subtitleEn;
    const char *systemImage;
    const char *iconName; // freedesktop icon name
    const char *defaultRegion;
    bool isS3Family;
    // Goes with an endpointTemplate that has a <region> part; the other templates have none.
    bool isRegionDrivenEndpoint;
    const char *bucketPlaceholder;
    // Handed out as it stands: <region> and <ACCOUNT_ID> are shown to the user, not replaced here.
    const char *endpointTemplate;
    const char *accessKeyIDLabel;
    const char *secretAccessKeyLabel;
    const char *accessKeyIDPlaceholder;
    // True for texts that show how a key begins, such as "AKIA...", and false for those that name
    // the field, such as "keyID".
    bool accessKeyIDPlaceholderIsExample;
    const char *secretAccessKeyPlaceholder;
};

using P = StorageProviderPreset;

constexpr const char *cloud = "icloud.fill";
constexpr const char *cloudIcon = "folder-remote";
constexpr const char *selfHostedZh = "自托管开源 S3 对象存储";
constexpr const char *selfHostedEn = "Self-hosted S3 compatible";
// Serves as the label in most rows, and for rustFS and customS3 as the placeholder too.
constexpr const char *accessKeyID = "Access Key ID";
constexpr const char *secretAccessKey = "Secret Access Key";

// The row of a preset: a switch that names every preset and has no default, so a preset declared
// without a row is a compile error (-Wswitch, an error here in every build). Values that name no
// preset get the empty row.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr PresetRow rowOf(StorageProviderPreset preset)
{
    switch (preset) {
    // A local folder has no region, bucket or endpoint, so those texts are empty; the sftp row
    // does the same.
    case P::local:
        return {P::local, "local", "移动硬盘 / 本地目录", "External Drive / Local Folder", "支持外接硬盘或本地文件夹",
                "External SSD or local folder", "externaldrive.fill", "drive-removable-media", "", false, false, "", "",
                accessKeyID, secretAccessKey, "", false, ""};
    // The endpoint varies by account and not by region, so the region is "auto" and the
    // region-driven flag is false.
    case P::cloudflareR2:
        return {P::cloudflareR2, "cloudflare_r2", "Cloudflare R2", "Cloudflare R2", "免下行流量费云存储",
                "Zero-egress cloud object storage", cloud, cloudIcon, "auto", true, false, "halvet-laptop-backup",
                "https://<ACCOUNT_ID>.r2.cloudflarestorage.com", accessKeyID, secretAccessKey, "R2 Access Key ID", false,
                "R2 Secret Access Key"};
    case P::backblazeB2:
        return {P::backblazeB2, "backblaze_b2", "Backblaze B2", "Backblaze B2", "高性价比海外冷备", "Cost-effective S3-compatible",
                cloud, cloudIcon, "us-west-004", true, true, "halvet-cold-b2", "https://s3.<region>.backblazeb2.com",
                "Access Key ID (keyID)", "Secret Access Key (applicationKey)", "keyID", false, "applicationKey"};
    case P::awsS3:
        return {P::awsS3, "aws_s3", "Amazon S3", "Amazon S3", "AWS 全球标准对象存储", "AWS S3 Standard / Glacier", cloud, cloudIcon,
                "us-west-2", true, true, "halvet-offsite-usw2", "https://s3.<region>.amazonaws.com", accessKeyID,
                secretAccessKey, "AKIA...", true, "AWS Secret Access Key"};
    case P::aliyunOSS:
        return {P::aliyunOSS, "aliyun_oss", "阿里云 OSS", "Aliyun OSS", "国内低延迟对象存储", "Low-latency Aliyun OSS", cloud,
                cloudIcon, "oss-cn-hangzhou", true, true, "halvet-laptop-archive", "https://<region>.aliyuncs.com", accessKeyID,
                secretAccessKey, "LTAI5t...", true, "AccessKey Secret"};
    case P::tencentCOS:
        return {P::tencentCOS, "tencent_cos", "腾讯云 COS", "Tencent COS", "国内多地域对象存储", "Tencent Cloud COS", cloud, cloudIcon,
                "ap-guangzhou", true, true, "my-backup-1250000000", "https://cos.<region>.myqcloud.com",
                "Access Key ID (SecretId)", "Secret Access Key (SecretKey)", "AKID...", true, "SecretKey"};
    // Differs from customS3 in raw value, names, icons and endpoint example; the subtitles,
    // default region, labels and placeholders are the same.
    case P::rustFS:
        return {P::rustFS, "rustfs", "RustFS / 通用 S3", "RustFS / Custom S3", selfHostedZh, selfHostedEn, "server.rack",
                "network-server", "us-east-1", true, false, "laptop-backups", "https://rustfs.example.com:9000", accessKeyID,
                secretAccessKey, accessKeyID, false, secretAccessKey};
    case P::customS3:
        return {P::customS3, "custom_s3", "通用 S3", "Custom S3-Compatible", selfHostedZh, selfHostedEn, cloud, cloudIcon,
                "us-east-1", true, false, "laptop-backups", "https://s3.example.com:9000", accessKeyID, secretAccessKey,
                accessKeyID, false, secretAccessKey};
    case P::sftp:
        return {P::sftp, "sftp", "NAS / SFTP", "NAS / SFTP", "群晖、极空间、TrueNAS、VPS", "Synology, TrueNAS, SSH VPS", "network",
                "network-workgroup", "", false, false, "", "", accessKeyID, secretAccessKey, "", false, ""};
    }
    return {};
}
#pragma GCC diagnostic pop

// The presets are numbered from 0 without gaps: the rows up to the first value that names none.
constexpr size_t presetCount = [] {
    // With nine presets the values 0 to 8 have a raw text and 9 gets the empty row, so the count
    // is 9. Casting 9 is valid because a scoped enum has int beneath it. A gap in the numbering
    // would end the count there and drop the presets after it.
    size_t count = 0;
    while (rowOf(static_cast<StorageProviderPreset>(count)).raw)
        ++count;
    return count;
}();

// Being constexpr, the table is ready before any run-time initializer, so other static objects can
// use the accessors while they are being built.
constexpr std::array<PresetRow, presetCount> presetTable = [] {
    std::array<PresetRow, presetCount> table{};
    for (size_t i = 0; i < presetCount; ++i)
        table[i] = rowOf(static_cast<StorageProviderPreset>(i));
    return table;
}();

// Catches a row whose first field names another preset, as a copied case easily does. If the
// backblazeB2 row at index 2 said awsS3, which is 3, the comparison would fail and the build would
// stop. Lookups that return entry.preset depend on this.
constexpr bool eachRowNamesItsOwnPreset()
{
    for (size_t i = 0; i < presetTable.size(); ++i) {
        if (static_cast<size_t>(presetTable[i].preset) != i)
            return false;
    }
    return true;
}
static_assert(eachRowNamesItsOwnPreset());

// at() throws std::out_of_range for a value outside the enum instead of reading past the table; a
// negative value becomes a huge index and is refused too. The reference stays valid for the whole
// run.
const PresetRow &row(StorageProviderPreset preset)
{
    return presetTable.at(static_cast<size_t>(preset));
}

// The names and subtitles contain Chinese, so decoding them as Latin-1 would garble them.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// "例如：" (full-width colon) or "e.g. " in front of an example.
QString example(AppLanguage language, const QString &example)
{
    return localized(language, QStringLiteral("例如：") + example, QStringLiteral("e.g. ") + example);
}

} // namespace

// Filled from the table on the first call, so a new preset shows up here without a further edit.
const QList<StorageProviderPreset> &allStorageProviderPresets()
{
    static const QList<P> presets = [] {
        QList<P> list;
        for (const PresetRow &entry : presetTable)
            list.append(entry.preset);
        return list;
    }();
    return presets;
}

// Written out by hand because the tile order differs from the enum order; a new preset gets a tile
// only when it is added here.
const QList<StorageProviderPreset> &primaryEightPresets()
{
    static const QList<P> presets{P::cloudflareR2, P::aliyunOSS, P::tencentCOS, P::awsS3,
                                  P::backblazeB2,  P::rustFS,    P::sftp,       P::local};
    return presets;
}

// This text is what gets stored, so changing one in rowOf() leaves locations saved under the old
// text without a match.
QString rawValue(StorageProviderPreset preset)
{
    return text(row(preset).raw);
}

// The first matching row wins, so the raw texts have to stay distinct. They are plain ASCII, which
// is why a Latin-1 comparison is enough.
std::optional<StorageProviderPreset> storageProviderPresetFromRaw(const QString &raw)
{
    for (const PresetRow &entry : presetTable) {
        if (raw == QLatin1String(entry.raw))
            return entry.preset;
    }
    return std::nullopt;
}

QString displayName(StorageProviderPreset preset)
{
    return text(row(preset).nameEn);
}

QString displayName(StorageProviderPreset preset, AppLanguage language)
{
    return localized(language, text(row(preset).nameZh), text(row(preset).nameEn));
}

QString subtitle(StorageProviderPreset preset, AppLanguage language)
{
    return localized(language, text(row(preset).subtitleZh), text(row(preset).subtitleEn));
}

QString systemImage(StorageProviderPreset preset)
{
    return text(row(preset).systemImage);
}

QString iconName(StorageProviderPreset preset)
{
    return text(row(preset).iconName);
}

// Empty for local and sftp, "auto" for cloudflareR2.
QString defaultRegion(StorageProviderPreset preset)
{
    return text(row(preset).defaultRegion);
}

bool isS3Family(StorageProviderPreset preset)
{
    return row(preset).isS3Family;
}

bool isRegionDrivenEndpoint(StorageProviderPreset preset)
{
    return row(preset).isRegionDrivenEndpoint;
}

QString bucketPlaceholder(StorageProviderPreset preset)
{
    return text(row(preset).bucketPlaceholder);
}

QString endpointTemplatePlaceholder(StorageProviderPreset preset)
{
    return text(row(preset).endpointTemplate);
}

QString accessKeyIDLabel(StorageProviderPreset preset)
{
    return text(row(preset).accessKeyIDLabel);
}

QString secretAccessKeyLabel(StorageProviderPreset preset)
{
    return text(row(preset).secretAccessKeyLabel);
}

// Without the check for an empty text, local and sftp would show a lone "e.g. ". For awsS3 the
// English result is "e.g. halvet-offsite-usw2".
QString bucketPlaceholderText(StorageProviderPreset preset, AppLanguage language)
{
    const QString placeholder = bucketPlaceholder(preset);
    return placeholder.isEmpty() ? QString() : example(language, placeholder);
}

QString regionPlaceholder(StorageProviderPreset preset, AppLanguage language)
{
    // The region-driven providers show an example; the others their bare default region.
    const QString region = defaultRegion(preset);
    // In English awsS3 gives "e.g. us-west-2" and cloudflareR2 gives "auto". No check for an empty
    // text is needed, since the four region-driven rows all have a default region.
    return isRegionDrivenEndpoint(preset) ? example(language, region) : region;
}

// In English awsS3 gives "e.g. AKIA..." and backblazeB2 just "keyID". The flag is false for local
// and sftp, so their empty text gets no prefix.
QString accessKeyIDPlaceholder(StorageProviderPreset preset, AppLanguage language)
{
    const QString placeholder = text(row(preset).accessKeyIDPlaceholder);
    return row(preset).accessKeyIDPlaceholderIsExample ? example(language, placeholder) : placeholder;
}

QString secretAccessKeyPlaceholder(StorageProviderPreset preset, AppLanguage /*language*/)
{
    return text(row(preset).secretAccessKeyPlaceholder);
}

// The lists are static because a reference to them is returned. All of them are built on the first
// call, whichever preset is asked for.
const QList<S3RegionOption> &commonRegions(StorageProviderPreset preset)
{
    // Gives presets without a menu something lasting to refer to.
    static const QList<S3RegionOption> none;
    // An entry is the region id, then the Chinese and the English name. The id has to fit the
    // <region> part of the preset's endpoint template.
    static const QList<S3RegionOption> backblaze{
        {QStringLiteral("us-west-004"), QStringLiteral("US West 004"), QStringLiteral("US West 004")},
        {QStringLiteral("us-west-002"), QStringLiteral("US West 002"), QStringLiteral("US West 002")},
        {QStringLiteral("us-east-005"), QStringLiteral("US East 005"), QStringLiteral("US East 005")},
        {QStringLiteral("eu-central-003"), QStringLiteral("EU Central 003"), QStringLiteral("EU Central 003")},
        {QStringLiteral("ca-east-006"), QStringLiteral("Canada East 006"), QStringLiteral("Canada East 006")},
    };
    // The default region, us-west-2, is the second entry, so the first entry of a menu cannot be
    // taken for the default.
    static const QList<S3RegionOption> aws{
        {QStringLiteral("us-east-1"), QStringLiteral("美东 弗吉尼亚"), QStringLiteral("US East N. Virginia")},
        {QStringLiteral("us-west-2"), QStringLiteral("美西 俄勒冈"), QStringLiteral("US West Oregon")},
        {QStringLiteral("ap-northeast-1"), QStringLiteral("亚太 东京"), QStringLiteral("Asia Pacific Tokyo")},
        {QStringLiteral("ap-southeast-1"), QStringLiteral("亚太 新加坡"), QStringLiteral("Asia Pacific Singapore")},
        {QStringLiteral("ap-east-1"), QStringLiteral("亚太 香港"), QStringLiteral("Asia Pacific Hong Kong")},
        {QStringLiteral("eu-central-1"), QStringLiteral("欧洲 法兰克福"), QStringLiteral("Europe Frankfurt")},
        {QStringLiteral("eu-west-1"), QStringLiteral("欧洲 爱尔兰"), QStringLiteral("Europe Ireland")},
        {QStringLiteral("cn-north-1"), QStringLiteral("中国 北京"), QStringLiteral("China Beijing")},
        {QStringLiteral("cn-northwest-1"), QStringLiteral("中国 宁夏"), QStringLiteral("China Ningxia")},
    };
    // These ids keep their "oss-" prefix, as the template relies on it.
    static const QList<S3RegionOption> aliyun{
        {QStringLiteral("oss-cn-hangzhou"), QStringLiteral("华东1 杭州"), QStringLiteral("Hangzhou")},
        {QStringLiteral("oss-cn-shanghai"), QStringLiteral("华东2 上海"), QStringLiteral("Shanghai")},
        {QStringLiteral("oss-cn-nanjing"), QStringLiteral("华东5 南京"), QStringLiteral("Nanjing")},
        {QStringLiteral("oss-cn-qingdao"), QStringLiteral("华北1 青岛"), QStringLiteral("Qingdao")},
        {QStringLiteral("oss-cn-beijing"), QStringLiteral("华北2 北京"), QStringLiteral("Beijing")},
        {QStringLiteral("oss-cn-shenzhen"), QStringLiteral("华南1 深圳"), QStringLiteral("Shenzhen")},
        {QStringLiteral("oss-cn-guangzhou"), QStringLiteral("华南3 广州"), QStringLiteral("Guangzhou")},
        {QStringLiteral("oss-cn-chengdu"), QStringLiteral("西南1 成都"), QStringLiteral("Chengdu")},
        {QStringLiteral("oss-cn-hongkong"), QStringLiteral("中国香港"), QStringLiteral("Hong Kong")},
        {QStringLiteral("oss-ap-southeast-1"), QStringLiteral("新加坡"), QStringLiteral("Singapore")},
        {QStringLiteral("oss-ap-northeast-1"), QStringLiteral("日本 东京"), QStringLiteral("Tokyo")},
        {QStringLiteral("oss-us-west-1"), QStringLiteral("美国 硅谷"), QStringLiteral("Silicon Valley")},
        {QStringLiteral("oss-eu-central-1"), QStringLiteral("德国 法兰克福"), QStringLiteral("Frankfurt")},
    };
    // Bare ids without "cos.", which the template already contains.
    static const QList<S3RegionOption> tencent{
        {QStringLiteral("ap-guangzhou"), QStringLiteral("广州"), QStringLiteral("Guangzhou")},
        {QStringLiteral("ap-shanghai"), QStringLiteral("上海"), QStringLiteral("Shanghai")},
        {QStringLiteral("ap-beijing"), QStringLiteral("北京"), QStringLiteral("Beijing")},
        {QStringLiteral("ap-nanjing"), QStringLiteral("南京"), QStringLiteral("Nanjing")},
        {QStringLiteral("ap-chengdu"), QStringLiteral("成都"), QStringLiteral("Chengdu")},
        {QStringLiteral("ap-chongqing"), QStringLiteral("重庆"), QStringLiteral("Chongqing")},
        {QStringLiteral("ap-hongkong"), QStringLiteral("中国香港"), QStringLiteral("Hong Kong")},
        {QStringLiteral("ap-singapore"), QStringLiteral("新加坡"), QStringLiteral("Singapore")},
        {QStringLiteral("ap-tokyo"), QStringLiteral("东京"), QStringLiteral("Tokyo")},
        {QStringLiteral("na-siliconvalley"), QStringLiteral("硅谷"), QStringLiteral("Silicon Valley")},
        {QStringLiteral("na-ashburn"), QStringLiteral("弗吉尼亚"), QStringLiteral("Virginia")},
        {QStringLiteral("eu-frankfurt"), QStringLiteral("法兰克福"), QStringLiteral("Frankfurt")},
    };
    // Unlike the switch in rowOf(), this one has a default, so the compiler does not point out a
    // new preset: it gets an empty menu until a case is added. The four cases are the
    // region-driven presets.
    switch (preset) {
    case StorageProviderPreset::backblazeB2:
        return backblaze;
    case StorageProviderPreset::awsS3:
        return aws;
    case StorageProviderPreset::aliyunOSS:
        return aliyun;
    case StorageProviderPreset::tencentCOS:
        return tencent;
    default:
        return none;
    }
}

} // namespace halvet
