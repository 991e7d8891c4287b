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
    // "<plan id>/<location id>" of each plan whose retention in a location left snapshots made
    // before plans marked theirs, once the log has said why.
    static QString toldUnmarkedLeftPlanLocations() { return QStringLiteral("halvet.toldUnmarkedLeftPlanLocations"); }
};

} // namespace halvet
