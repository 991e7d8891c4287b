#pragma once

#include "Localization/AppAppearance.h"

#include <QPalette>
#include <optional>

namespace halvet {

// The colours of the appearance setting: a fixed light or dark palette, or none to follow the
// desktop's.
class AppearancePalette
{
public:
    static std::optional<QPalette> forAppearance(AppAppearance appearance);
    static QPalette light();
    static QPalette dark();
};

} // namespace halvet
