/*
 * Builds a region's menu label, such as "Frankfurt (eu-central-1)".
 */
#include "S3RegionOption.h"

namespace halvet {

QString S3RegionOption::displayLabel(AppLanguage language) const
{
    return localized(language, nameZh, nameEn) + QStringLiteral(" (") + id + QLatin1Char(')');
}

} // namespace halvet
