import QtQuick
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
    width: 760
    height: 560
    minimumWidth: 700
    minimumHeight: 500

    Shortcut {
        sequence: window.root.quitShortcut
        onActivated: window.root.quit()
    }

    // Escape and Ctrl+W close the window. While a sheet is open, Escape is the sheet's.
    Shortcut {
        sequences: [StandardKey.Cancel, "Ctrl+W"]
        onActivated: window.close()
    }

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
