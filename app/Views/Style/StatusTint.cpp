/*
 * Looks up the palette's colour for a tint, so that row and card rules can name a meaning and
 * leave the colour to the theme.
 */
#include "StatusTint.h"

#include "ThemePalette.h"

namespace halvet {

QColor statusColor(StatusTint tint, const ThemePalette &palette)
{
    switch (tint) {
    case StatusTint::accent:
        return palette.accent;
    case StatusTint::green:
        return palette.green;
    case StatusTint::orange:
        return palette.orange;
    case StatusTint::red:
        return palette.red;
    case StatusTint::gray:
        return palette.gray;
    case StatusTint::primary:
        return palette.primary;
    case StatusTint::secondary:
        return palette.secondary;
    case StatusTint::dimmedSecondary:
        return palette.dimmedSecondary;
    }
    // Each enumerator has its case above; this answers a value outside them.
    return palette.primary;
}

} // namespace halvet
