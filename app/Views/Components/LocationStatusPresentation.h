#pragma once

#include "Localization/AppLanguage.h"
#include "Views/Style/StatusTint.h"
#include "ViewModels/LocationConnectionStatus.h"

#include <QString>

namespace halvet {

// How a storage location's status reads in the lists that show it (the sidebar and the tray
// popover): its dot, its text and the text's colour. The sidebar shows a connected location's last
// snapshot instead of "Ready".
struct LocationStatusPresentation
{
    StatusTint dot = StatusTint::green;
    QString text;
    StatusTint textTint = StatusTint::secondary;

    static LocationStatusPresentation of(const LocationConnectionStatus &status, AppLanguage language);
};

} // namespace halvet
