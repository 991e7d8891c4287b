#include "StorageProviderPreset.h"

namespace halvet {
namespace {

// "例如：" (full-width colon) or "e.g. " in front of an example.
QString example(AppLanguage language, const QString &text)
{
    return localized(language, QStringLiteral("例如：") + text, QStringLiteral("e.g. ") + text);
}

} // namespace

const QList<StorageProviderPreset> &allStorageProviderPresets()
{
    using P = StorageProviderPreset;
    static const QList<P> presets{P::local,      P::cloudflareR2, P::backblazeB2, P::awsS3, P::aliyunOSS,
                                  P::tencentCOS, P::rustFS,       P::customS3,    P::sftp};
    return presets;
}

const QList<StorageProviderPreset> &primaryEightPresets()
{
    using P = StorageProviderPreset;
    static const QList<P> presets{P::cloudflareR2, P::aliyunOSS, P::tencentCOS, P::awsS3,
                                  P::backblazeB2,  P::rustFS,    P::sftp,       P::local};
    return presets;
}

QString rawValue(StorageProviderPreset preset)
{
    switch (preset) {
    case StorageProviderPreset::local:
        return QStringLiteral("local");
    case StorageProviderPreset::cloudflareR2:
        return QStringLiteral("cloudflare_r2");
    case StorageProviderPreset::backblazeB2:
        return QStringLiteral("backblaze_b2");
    case StorageProviderPreset::awsS3:
        return QStringLiteral("aws_s3");
    case StorageProviderPreset::aliyunOSS:
        return QStringLiteral("aliyun_oss");
    case StorageProviderPreset::tencentCOS:
        return QStringLiteral("tencent_cos");
    case StorageProviderPreset::rustFS:
        return QStringLiteral("rustfs");
    case StorageProviderPreset::customS3:
        return QStringLiteral("custom_s3");
    case StorageProviderPreset::sftp:
        return QStringLiteral("sftp");
    }
    return {};
}

std::optional<StorageProviderPreset> storageProviderPresetFromRaw(const QString &raw)
{
    for (const auto preset : allStorageProviderPresets()) {
        if (rawValue(preset) == raw)
            return preset;
    }
    return std::nullopt;
}

QString displayName(StorageProviderPreset preset)
{
    return displayName(preset, AppLanguage::en);
}

QString displayName(StorageProviderPreset preset, AppLanguage language)
{
    switch (preset) {
    case StorageProviderPreset::local:
        return localized(language, QStringLiteral("移动硬盘 / 本地目录"), QStringLiteral("External Drive / Local Folder"));
    case StorageProviderPreset::cloudflareR2:
        return QStringLiteral("Cloudflare R2");
    case StorageProviderPreset::backblazeB2:
        return QStringLiteral("Backblaze B2");
    case StorageProviderPreset::awsS3:
        return QStringLiteral("Amazon S3");
    case StorageProviderPreset::aliyunOSS:
        return localized(language, QStringLiteral("阿里云 OSS"), QStringLiteral("Aliyun OSS"));
    case StorageProviderPreset::tencentCOS:
        return localized(language, QStringLiteral("腾讯云 COS"), QStringLiteral("Tencent COS"));
    case StorageProviderPreset::rustFS:
        return localized(language, QStringLiteral("RustFS / 通用 S3"), QStringLiteral("RustFS / Custom S3"));
    case StorageProviderPreset::customS3:
        return localized(language, QStringLiteral("通用 S3"), QStringLiteral("Custom S3-Compatible"));
    case StorageProviderPreset::sftp:
        return QStringLiteral("NAS / SFTP");
    }
    return {};
}

QString subtitle(StorageProviderPreset preset, AppLanguage language)
{
    switch (preset) {
    case StorageProviderPreset::local:
        return localized(language, QStringLiteral("支持外接硬盘或本地文件夹"), QStringLiteral("External SSD or local folder"));
    case StorageProviderPreset::cloudflareR2:
        return localized(language, QStringLiteral("免下行流量费云存储"), QStringLiteral("Zero-egress cloud object storage"));
    case StorageProviderPreset::backblazeB2:
        return localized(language, QStringLiteral("高性价比海外冷备"), QStringLiteral("Cost-effective S3-compatible"));
    case StorageProviderPreset::awsS3:
        return localized(language, QStringLiteral("AWS 全球标准对象存储"), QStringLiteral("AWS S3 Standard / Glacier"));
    case StorageProviderPreset::aliyunOSS:
        return localized(language, QStringLiteral("国内低延迟对象存储"), QStringLiteral("Low-latency Aliyun OSS"));
    case StorageProviderPreset::tencentCOS:
        return localized(language, QStringLiteral("国内多地域对象存储"), QStringLiteral("Tencent Cloud COS"));
    case StorageProviderPreset::rustFS:
    case StorageProviderPreset::customS3:
        return localized(language, QStringLiteral("自托管开源 S3 对象存储"), QStringLiteral("Self-hosted S3 compatible"));
    case StorageProviderPreset::sftp:
        return localized(language, QStringLiteral("群晖、极空间、TrueNAS、VPS"), QStringLiteral("Synology, TrueNAS, SSH VPS"));
    }
    return {};
}

QString systemImage(StorageProviderPreset preset)
{
    switch (preset) {
    case StorageProviderPreset::local:
        return QStringLiteral("externaldrive.fill");
    case StorageProviderPreset::rustFS:
        return QStringLiteral("server.rack");
    case StorageProviderPreset::sftp:
        return QStringLiteral("network");
    case StorageProviderPreset::cloudflareR2:
    case StorageProviderPreset::backblazeB2:
    case StorageProviderPreset::awsS3:
    case StorageProviderPreset::aliyunOSS:
    case StorageProviderPreset::tencentCOS:
    case StorageProviderPreset::customS3:
        return QStringLiteral("icloud.fill");
    }
    return {};
}

QString iconName(StorageProviderPreset preset)
{
    switch (preset) {
    case StorageProviderPreset::local:
        return QStringLiteral("drive-removable-media");
    case StorageProviderPreset::rustFS:
        return QStringLiteral("network-server");
    case StorageProviderPreset::sftp:
        return QStringLiteral("network-workgroup");
    case StorageProviderPreset::cloudflareR2:
    case StorageProviderPreset::backblazeB2:
    case StorageProviderPreset::awsS3:
    case StorageProviderPreset::aliyunOSS:
    case StorageProviderPreset::tencentCOS:
    case StorageProviderPreset::customS3:
        return QStringLiteral("folder-remote");
    }
    return {};
}

QString defaultRegion(StorageProviderPreset preset)
{
    switch (preset) {
    case StorageProviderPreset::local:
    case StorageProviderPreset::sftp:
        return {};
    case StorageProviderPreset::cloudflareR2:
        return QStringLiteral("auto");
    case StorageProviderPreset::backblazeB2:
        return QStringLiteral("us-west-004");
    case StorageProviderPreset::awsS3:
        return QStringLiteral("us-west-2");
    case StorageProviderPreset::aliyunOSS:
        return QStringLiteral("oss-cn-hangzhou");
    case StorageProviderPreset::tencentCOS:
        return QStringLiteral("ap-guangzhou");
    case StorageProviderPreset::rustFS:
    case StorageProviderPreset::customS3:
        return QStringLiteral("us-east-1");
    }
    return {};
}

bool isS3Family(StorageProviderPreset preset)
{
    return preset != StorageProviderPreset::local && preset != StorageProviderPreset::sftp;
}

bool isRegionDrivenEndpoint(StorageProviderPreset preset)
{
    switch (preset) {
    case StorageProviderPreset::backblazeB2:
    case StorageProviderPreset::awsS3:
    case StorageProviderPreset::aliyunOSS:
    case StorageProviderPreset::tencentCOS:
        return true;
    default:
        return false;
    }
}

QString bucketPlaceholder(StorageProviderPreset preset)
{
    switch (preset) {
    case StorageProviderPreset::local:
    case StorageProviderPreset::sftp:
        return {};
    case StorageProviderPreset::cloudflareR2:
        return QStringLiteral("halvet-mac-backup");
    case StorageProviderPreset::backblazeB2:
        return QStringLiteral("halvet-cold-b2");
    case StorageProviderPreset::awsS3:
        return QStringLiteral("halvet-offsite-usw2");
    case StorageProviderPreset::aliyunOSS:
        return QStringLiteral("halvet-mac-archive");
    case StorageProviderPreset::tencentCOS:
        return QStringLiteral("my-backup-1250000000");
    case StorageProviderPreset::rustFS:
    case StorageProviderPreset::customS3:
        return QStringLiteral("mac-backups");
    }
    return {};
}

QString endpointTemplatePlaceholder(StorageProviderPreset preset)
{
    switch (preset) {
    case StorageProviderPreset::local:
    case StorageProviderPreset::sftp:
        return {};
    case StorageProviderPreset::cloudflareR2:
        return QStringLiteral("https://<ACCOUNT_ID>.r2.cloudflarestorage.com");
    case StorageProviderPreset::backblazeB2:
        return QStringLiteral("https://s3.<region>.backblazeb2.com");
    case StorageProviderPreset::awsS3:
        return QStringLiteral("https://s3.<region>.amazonaws.com");
    case StorageProviderPreset::aliyunOSS:
        return QStringLiteral("https://<region>.aliyuncs.com");
    case StorageProviderPreset::tencentCOS:
        return QStringLiteral("https://cos.<region>.myqcloud.com");
    case StorageProviderPreset::rustFS:
        return QStringLiteral("https://rustfs.example.com:9000");
    case StorageProviderPreset::customS3:
        return QStringLiteral("https://s3.example.com:9000");
    }
    return {};
}

QString accessKeyIDLabel(StorageProviderPreset preset)
{
    switch (preset) {
    case StorageProviderPreset::backblazeB2:
        return QStringLiteral("Access Key ID (keyID)");
    case StorageProviderPreset::tencentCOS:
        return QStringLiteral("Access Key ID (SecretId)");
    default:
        return QStringLiteral("Access Key ID");
    }
}

QString secretAccessKeyLabel(StorageProviderPreset preset)
{
    switch (preset) {
    case StorageProviderPreset::backblazeB2:
        return QStringLiteral("Secret Access Key (applicationKey)");
    case StorageProviderPreset::tencentCOS:
        return QStringLiteral("Secret Access Key (SecretKey)");
    default:
        return QStringLiteral("Secret Access Key");
    }
}

QString bucketPlaceholderText(StorageProviderPreset preset, AppLanguage language)
{
    const QString placeholder = bucketPlaceholder(preset);
    return placeholder.isEmpty() ? QString() : example(language, placeholder);
}

QString regionPlaceholder(StorageProviderPreset preset, AppLanguage language)
{
    switch (preset) {
    case StorageProviderPreset::local:
    case StorageProviderPreset::sftp:
        return {};
    case StorageProviderPreset::cloudflareR2:
    case StorageProviderPreset::rustFS:
    case StorageProviderPreset::customS3:
        return defaultRegion(preset);
    case StorageProviderPreset::backblazeB2:
    case StorageProviderPreset::awsS3:
    case StorageProviderPreset::aliyunOSS:
    case StorageProviderPreset::tencentCOS:
        return example(language, defaultRegion(preset));
    }
    return {};
}

QString accessKeyIDPlaceholder(StorageProviderPreset preset, AppLanguage language)
{
    switch (preset) {
    case StorageProviderPreset::local:
    case StorageProviderPreset::sftp:
        return {};
    case StorageProviderPreset::cloudflareR2:
        return QStringLiteral("R2 Access Key ID");
    case StorageProviderPreset::backblazeB2:
        return QStringLiteral("keyID");
    case StorageProviderPreset::awsS3:
        return example(language, QStringLiteral("AKIA..."));
    case StorageProviderPreset::aliyunOSS:
        return example(language, QStringLiteral("LTAI5t..."));
    case StorageProviderPreset::tencentCOS:
        return example(language, QStringLiteral("AKID..."));
    case StorageProviderPreset::rustFS:
    case StorageProviderPreset::customS3:
        return QStringLiteral("Access Key ID");
    }
    return {};
}

QString secretAccessKeyPlaceholder(StorageProviderPreset preset, AppLanguage /*language*/)
{
    switch (preset) {
    case StorageProviderPreset::local:
    case StorageProviderPreset::sftp:
        return {};
    case StorageProviderPreset::cloudflareR2:
        return QStringLiteral("R2 Secret Access Key");
    case StorageProviderPreset::backblazeB2:
        return QStringLiteral("applicationKey");
    case StorageProviderPreset::awsS3:
        return QStringLiteral("AWS Secret Access Key");
    case StorageProviderPreset::aliyunOSS:
        return QStringLiteral("AccessKey Secret");
    case StorageProviderPreset::tencentCOS:
        return QStringLiteral("SecretKey");
    case StorageProviderPreset::rustFS:
    case StorageProviderPreset::customS3:
        return QStringLiteral("Secret Access Key");
    }
    return {};
}

const QList<S3RegionOption> &commonRegions(StorageProviderPreset preset)
{
    static const QList<S3RegionOption> none;
    static const QList<S3RegionOption> backblaze{
        {QStringLiteral("us-west-004"), QStringLiteral("US West 004"), QStringLiteral("US West 004")},
        {QStringLiteral("us-west-002"), QStringLiteral("US West 002"), QStringLiteral("US West 002")},
        {QStringLiteral("us-east-005"), QStringLiteral("US East 005"), QStringLiteral("US East 005")},
        {QStringLiteral("eu-central-003"), QStringLiteral("EU Central 003"), QStringLiteral("EU Central 003")},
        {QStringLiteral("ca-east-006"), QStringLiteral("Canada East 006"), QStringLiteral("Canada East 006")},
    };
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
