/*
 * Turns the primary presets into maps for the provider tiles, in the order primaryEightPresets()
 * gives them.
 */
#include "ProviderTiles.h"

#include <QVariantMap>

namespace halvet {

QVariantList ProviderTiles::list(StorageProviderPreset current, AppLanguage language, bool withSubtitles)
{
    using P = StorageProviderPreset;
    QVariantList tiles;
    for (P preset : primaryEightPresets()) {
        QVariantMap tile{
            {QStringLiteral("preset"), rawValue(preset)},
            {QStringLiteral("name"), displayName(preset, language)},
            {QStringLiteral("selected"), current == preset || (preset == P::rustFS && current == P::customS3)},
        };
        // Without subtitles the key is absent, not empty, so a reader must allow for its absence.
        if (withSubtitles)
            tile.insert(QStringLiteral("subtitle"), subtitle(preset, language));
        tiles.append(tile);
    }
    return tiles;
}

} // namespace halvet
