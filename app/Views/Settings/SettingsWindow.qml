import QtQuick
import QtQuick.Controls
import Halvet

// The settings window ("settings"), titled in the current language: the settings view over the
// container's states, at least 700 by 500 points.
AppWindow {
    id: window

    required property RootContainerState root
    required property SettingsWindowContainer settings

    objectName: "settings"
    title: root.settingsWindowTitle
    localeName: root.localeName
    width: 780
    height: 590
    minimumWidth: 700
    minimumHeight: 500

    SettingsWindowView {
        anchors.fill: parent
        windowState: window.settings.windowState
        generalState: window.settings.generalState
        cacheState: window.settings.cacheState
        aboutState: window.settings.aboutState
        textSheetState: window.settings.textSheetState
        updater: window.settings.updater
    }
    SettingsSharedSheet {
        container: window.settings
    }
}
