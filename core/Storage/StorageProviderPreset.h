#pragma once

#include "Localization/AppLanguage.h"
#include "Storage/S3RegionOption.h"

#include <QList>
#include <QString>
#include <optional>

namespace halvet {

// The provider a storage location is made from: a local folder or drive, one of seven kinds of
// S3-compatible object storage, or an SFTP server. Stored as its raw value; the raw value is also
// its identity.
enum class StorageProviderPreset {
    local,        // "local"
    cloudflareR2, // "cloudflare_r2"
    backblazeB2,  // "backblaze_b2"
    awsS3,        // "aws_s3"
    aliyunOSS,    // "aliyun_oss"
    tencentCOS,   // "tencent_cos"
    rustFS,       // "rustfs"
    customS3,     // "custom_s3"
    sftp,         // "sftp"
};

// The nine presets in declaration order.
const QList<StorageProviderPreset> &allStorageProviderPresets();
// The eight presets offered as tiles, in tile order (customS3 is not among them).
const QList<StorageProviderPreset> &primaryEightPresets();

QString rawValue(StorageProviderPreset preset);
// Exact, case-sensitive match; nullopt for any other text.
std::optional<StorageProviderPreset> storageProviderPresetFromRaw(const QString &raw);

// English name.
QString displayName(StorageProviderPreset preset);
QString displayName(StorageProviderPreset preset, AppLanguage language);
// One-line description of the tile.
QString subtitle(StorageProviderPreset preset, AppLanguage language);

// The symbol name of the preset's icon ("externaldrive.fill", "icloud.fill", "server.rack",
// "network").
QString systemImage(StorageProviderPreset preset);
// The freedesktop icon name the screens show for the preset.
QString iconName(StorageProviderPreset preset);

QString defaultRegion(StorageProviderPreset preset);
// The seven object-storage presets (stored as an S3 backend).
bool isS3Family(StorageProviderPreset preset);
// Backblaze B2, Amazon S3, Aliyun OSS and Tencent COS: their endpoint follows from the region.
bool isRegionDrivenEndpoint(StorageProviderPreset preset);

// Form labels and example texts of the provider form.
QString bucketPlaceholder(StorageProviderPreset preset);
QString endpointTemplatePlaceholder(StorageProviderPreset preset);
QString accessKeyIDLabel(StorageProviderPreset preset);
QString secretAccessKeyLabel(StorageProviderPreset preset);
QString bucketPlaceholderText(StorageProviderPreset preset, AppLanguage language);
QString regionPlaceholder(StorageProviderPreset preset, AppLanguage language);
QString accessKeyIDPlaceholder(StorageProviderPreset preset, AppLanguage language);
// The same text in both languages.
QString secretAccessKeyPlaceholder(StorageProviderPreset preset, AppLanguage language);

// The region menu of the preset; empty for presets without one.
const QList<S3RegionOption> &commonRegions(StorageProviderPreset preset);

} // namespace halvet
