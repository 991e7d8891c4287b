import QtQuick
import Halvet

// The frameless window beside the tray icon that holds the popover.
AppWindow {
    id: window

    required property RootContainerState root
    required property MenuBarViewState popoverState

    objectName: "popover"
    title: "Halvet"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    localeName: root.localeName
    width: view.width
    height: view.implicitHeight
    color: Theme.controlBackground

    // Escape closes it, as a click elsewhere does.
    Shortcut {
        sequences: ["Escape"]
        onActivated: window.hide()
    }

    MenuBarView {
        id: view
        viewState: window.popoverState
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Theme.separator
    }
}
