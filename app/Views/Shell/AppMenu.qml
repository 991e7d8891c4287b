import QtQuick
import Halvet

// The main window's menu below the header's menu button: Settings, Check for Updates and Quit,
// the first and last with their keys.
PopupMenu {
    id: menu

    required property RootContainerState root
    required property Item button
    required property string settingsKeys
    required property string quitKeys

    objectName: "appMenu"
    parent: button
    y: button.height + 6
    x: button.width - width

    PopupMenuItem {
        objectName: "appMenuSettings"
        text: menu.root.settingsCommandText
        shortcutText: menu.settingsKeys
        onTriggered: menu.root.openSettings()
    }
    PopupMenuItem {
        objectName: "appMenuCheckForUpdates"
        text: menu.root.checkForUpdatesText
        enabled: menu.root.canCheckForUpdates
        onTriggered: menu.root.checkForUpdates()
    }
    PopupMenuSeparator {}
    PopupMenuItem {
        objectName: "appMenuQuit"
        text: menu.root.quitCommandText
        shortcutText: menu.quitKeys
        onTriggered: menu.root.quit()
    }
}
