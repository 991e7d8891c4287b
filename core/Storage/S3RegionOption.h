#pragma once

#include "Localization/AppLanguage.h"

#include <QString>

namespace halvet {

// One entry of a provider's region menu.
struct S3RegionOption
{
    QString id;     // the region code passed to the provider and to restic
    QString nameZh; // Chinese name
    QString nameEn; // English name

    // The localized name followed by " (<id>)".
    QString displayLabel(AppLanguage language) const;

    bool operator==(const S3RegionOption &) const = default;
};

} // namespace halvet
