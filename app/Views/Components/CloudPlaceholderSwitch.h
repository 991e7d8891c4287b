#pragma once

#include "Localization/AppLanguage.h"

#include <QString>

namespace halvet {

// The switch that skips cloud placeholder files, wherever a plan's exclusions are set. restic
// skips such files only on Windows and macOS, and Linux has none: the switch shows the stored
// value (which stays as it is), cannot be changed, and its caption says why.
struct CloudPlaceholderSwitch
{
    static constexpr bool isEnabled = false;

    static QString caption(AppLanguage language);
};

} // namespace halvet
