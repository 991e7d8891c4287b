#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace halvet {

// How restic addresses the bucket of an S3 repository; the raw value is passed unchanged as the
// "s3.bucket-lookup" option and stored in the workspace file.
enum class S3BucketLookupStyle {
    automatic, // "auto" (a C++ keyword, hence the longer name)
    dns,       // "dns": virtual-hosted, the bucket in the host name
    path,      // "path": the bucket as the first path component
};

// automatic, dns, path.
const QList<S3BucketLookupStyle> &allS3BucketLookupStyles();

QString rawValue(S3BucketLookupStyle style);
// nullopt for any text other than "auto", "dns" and "path" (exact match).
std::optional<S3BucketLookupStyle> s3BucketLookupStyleFromRaw(const QString &raw);

} // namespace halvet
