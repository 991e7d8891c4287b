#pragma once

#include <QString>

namespace halvet {

// The keys of the view model's settings (in the application's settings store).
struct WorkbenchSettingKeys
{
    static QString appLanguage() { return QStringLiteral("halvet.appLanguage"); }
    static QString appAppearance() { return QStringLiteral("halvet.appAppearance"); }
    // Also read by the coordinator after each backup.
    static QString cacheCapGB() { return QStringLiteral("halvet.cacheCapGB"); }
    static QString notifyFailure() { return QStringLiteral("halvet.notifyFailure"); }
    static QString notifySuccess() { return QStringLiteral("halvet.notifySuccess"); }
    static QString dismissedFDABannerPlanIDs() { return QStringLiteral("halvet.dismissedFDABannerPlanIDs"); }
};

} // namespace halvet
