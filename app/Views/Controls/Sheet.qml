import QtQuick
import QtQuick.Templates as T
import Halvet

// A modal sheet over its window: centred, dimming the window behind it, sized by its owner.
// Escape asks the sheet to close through `dismissRequested`; the sheet's owner decides.
T.Popup {
    id: root

    signal dismissRequested()

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: T.Popup.NoAutoClose

    T.Overlay.modal: Rectangle {
        color: Theme.alpha("black", Theme.dark ? 0.35 : 0.18)
    }

    Shortcut {
        sequence: StandardKey.Cancel
        enabled: root.visible
        onActivated: root.dismissRequested()
    }

    background: Item {
        // A soft shadow from a few widening translucent outlines: the software renderer draws no
        // blur.
        Repeater {
            model: 4
            Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -(index + 1) * 2
                anchors.topMargin: -(index + 1) * 2 + 3
                radius: 10 + (index + 1) * 2
                color: "transparent"
                border.width: 2
                border.color: Theme.alpha("black", (Theme.dark ? 0.16 : 0.06) / (index + 1))
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Theme.windowBackground
            border.width: 1
            border.color: Theme.separator
        }
    }
}
