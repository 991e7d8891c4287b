#pragma once

#include "Localization/AppLanguage.h"
#include "Storage/StorageProviderPreset.h"

#include <QVariantList>

namespace halvet {

// The provider tiles of the location forms: {preset, name, selected} per preset of the primary
// eight (and the subtitle when asked for); the custom S3 preset shows under the RustFS tile.
class ProviderTiles
{
public:
    static QVariantList list(StorageProviderPreset current, AppLanguage language, bool withSubtitles);
};

} // namespace halvet
