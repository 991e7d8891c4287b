#pragma once

#include "Services/SoftwareUpdater.h"
#include "Views/Settings/SettingsAboutPageState.h"
#include "Views/Settings/SettingsCachePageState.h"
#include "Views/Settings/SettingsGeneralPageState.h"
#include "Views/Settings/SettingsTextSheetState.h"
#include "Views/Settings/SettingsWindowState.h"
#include "Views/Settings/ThirdPartyNotices.h"

#include <QVariantMap>

class QQuickWindow;

namespace halvet::test {

class ViewHarness;

// The settings window's states filled with a typical user's values, in the harness's language and
// appearance, for view tests and screenshots.
struct SettingsWindowFixture
{
    explicit SettingsWindowFixture(AppLanguage language, AppAppearance appearance = AppAppearance::system);

    // A restic whose details are all known, as the about page shows them.
    static EngineBinaryInfo engineInfo();

    void selectPage(SettingsTab tab);
    void pauseFor(int seconds);
    // The window's content in an application window, with the states above.
    QQuickWindow *load(ViewHarness &harness);

    SettingsWindowState window;
    SettingsGeneralPageState general;
    SettingsCachePageState cache;
    SettingsAboutPageState about;
    SettingsTextSheetState textSheet;
    SoftwareUpdater updater;
};

} // namespace halvet::test
