#pragma once

#include <QColor>

namespace halvet {

struct ThemePalette;

// The meaning of a status colour; the theme turns it into the colour of the current appearance.
enum class StatusTint {
    accent,
    green,
    orange,
    red,
    gray,
    primary,
    secondary,
    dimmedSecondary, // the secondary colour on a row or card drawn dimmed
};

QColor statusColor(StatusTint tint, const ThemePalette &palette);

} // namespace halvet
