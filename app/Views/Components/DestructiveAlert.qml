import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Halvet

// A confirmation over its window: a title, a message, a cancel button and a destructive action
// (or a plain one, `destructive` false). Closing it any way reports `closed`; only the action
// reports `confirmed`.
Dialog {
    id: root

    property string message: ""
    property string cancelText: ""
    property string confirmText: ""
    property bool destructive: true

    signal confirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true // Escape reaches it
    width: 380
    padding: 20
    closePolicy: Popup.CloseOnEscape

    Overlay.modal: Rectangle {
        color: Theme.alpha("black", Theme.dark ? 0.35 : 0.18)
    }

    background: Rectangle {
        radius: 10
        color: Theme.windowBackground
        border.width: 1
        border.color: Theme.separator
    }

    header: Label {
        text: root.title
        color: Theme.primary
        font.pixelSize: Theme.bodySize
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        padding: 20
        bottomPadding: 0
    }

    contentItem: Label {
        text: root.message
        color: Theme.secondary
        font.pixelSize: Theme.calloutSize
        wrapMode: Text.Wrap
    }

    // Return is the default button: the action of a plain alert, Cancel before a destructive one.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible
        onActivated: {
            root.close()
            if (!root.destructive && root.confirmText.length > 0)
                root.confirmed()
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "alertCancel"
            text: root.cancelText
            Layout.bottomMargin: 16
            onClicked: root.close()
        }
        Button {
            objectName: "alertConfirm"
            visible: root.confirmText.length > 0
            text: root.confirmText
            palette.buttonText: root.destructive ? Theme.red : Theme.accent
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            onClicked: {
                root.close()
                root.confirmed()
            }
        }
    }
}
