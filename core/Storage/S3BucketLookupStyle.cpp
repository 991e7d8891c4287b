/*
 * Converts bucket lookup styles to and from their raw texts; parsing compares against rawValue for
 * each listed style, so a new style needs an entry in both the list and the switch.
 */
#include "S3BucketLookupStyle.h"

namespace halvet {

const QList<S3BucketLookupStyle> &allS3BucketLookupStyles()
{
    static const QList<S3BucketLookupStyle> styles{S3BucketLookupStyle::automatic, S3BucketLookupStyle::dns,
                                                   S3BucketLookupStyle::path};
    return styles;
}

QString rawValue(S3BucketLookupStyle style)
{
    switch (style) {
    case S3BucketLookupStyle::automatic:
        return QStringLiteral("auto");
    case S3BucketLookupStyle::dns:
        return QStringLiteral("dns");
    case S3BucketLookupStyle::path:
        return QStringLiteral("path");
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return {};
}

std::optional<S3BucketLookupStyle> s3BucketLookupStyleFromRaw(const QString &raw)
{
    for (const auto style : allS3BucketLookupStyles()) {
        if (rawValue(style) == raw)
            return style;
    }
    return std::nullopt;
}

} // namespace halvet
