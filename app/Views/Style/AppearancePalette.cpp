/*
 * Maps the appearance setting to a control palette built from ThemePalette, or to none for the
 * system setting.
 */
#include "AppearancePalette.h"

#include "Views/Style/ThemePalette.h"

namespace halvet {

std::optional<QPalette> AppearancePalette::forAppearance(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system:
        return std::nullopt;
    case AppAppearance::light:
        return light();
    case AppAppearance::dark:
        return dark();
    }
    // A value the switch does not name is treated like the system setting.
    return std::nullopt;
}

QPalette AppearancePalette::light()
{
    return ThemePalette::light().controlPalette(false);
}

QPalette AppearancePalette::dark()
{
    return ThemePalette::dark().controlPalette(true);
}

} // namespace halvet
