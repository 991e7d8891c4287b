import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Halvet

// A confirmation over its window: a title, a message (and a warning under it), a cancel button and a destructive action
// (or a plain one, `destructive` false), and between them, when `otherText` is set, a plain
// button for another way out. Closing it any way reports `closed`; only the action reports
// `confirmed`, only the other button `otherChosen`. Every alert of the application has this look
// (the quit alert's too): the title in semibold, the message below it, the buttons at the
// trailing edge. The default button, the one Return presses, is the filled one: Cancel before a
// destructive action, which is bordered with a red label; the action of a plain alert.
T.Dialog {
    id: root

    property string message: ""
    // Drawn in place of the message when set: {text, code} per line, a code line (a key's
    // fingerprint) whole on a line of its own in the monospaced face.
    property var lines: []
    // A consequence the user may not expect, on a line of its own under the message in the
    // warning colour; none while empty.
    property string warning: ""
    property string cancelText: ""
    property string confirmText: ""
    property string otherText: ""
    property bool destructive: true

    signal confirmed()
    signal otherChosen()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true // Escape reaches it
    // Wider when its buttons need it.
    width: Math.max(400, buttonRow.implicitWidth)
    padding: 20
    topPadding: 8
    closePolicy: T.Popup.CloseOnEscape

    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))

    T.Overlay.modal: Rectangle {
        color: Theme.alpha("black", Theme.dark ? 0.35 : 0.18)
    }

    background: PopupPanel {
        radius: 12
        color: Theme.windowBackground
    }

    header: TextLabel {
        text: root.title
        color: Theme.primary
        font.pixelSize: Theme.title3Size
        font.weight: Theme.semiboldWeight
        wrapMode: Text.Wrap
        padding: 20
        bottomPadding: 0
    }

    // A positioner, not a layout: the lines come and go with the question.
    contentItem: Column {
        spacing: 6

        TextLabel {
            objectName: "alertMessage"
            visible: root.lines.length === 0
            width: parent.width
            text: LineBalance.keepingPathsWhole(root.message)
            color: Theme.secondary
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
            balanced: true
        }
        TextLabel {
            objectName: "alertWarning"
            visible: text.length > 0
            width: parent.width
            text: LineBalance.keepingPathsWhole(root.warning)
            color: Theme.orange
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
            balanced: true
        }
        Repeater {
            model: root.lines
            TextLabel {
                required property var modelData
                objectName: modelData.code ? "alertCodeLine" : "alertLine"
                width: parent ? parent.width : 0
                text: modelData.text
                color: modelData.code ? Theme.primary : Theme.secondary
                font.family: modelData.code ? Theme.monospaceFamily : root.font.family
                font.pixelSize: modelData.code ? Theme.subheadlineSize : Theme.bodySize
                wrapMode: modelData.code ? Text.NoWrap : Text.Wrap
                balanced: !modelData.code
            }
        }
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
        id: buttonRow
        spacing: 8
        Item { Layout.fillWidth: true; Layout.leftMargin: 20 }
        PushButton {
            objectName: "alertCancel"
            text: root.cancelText
            kind: root.destructive ? "prominent" : "bordered"
            Layout.bottomMargin: 20
            onClicked: root.close()
        }
        PushButton {
            objectName: "alertOther"
            visible: root.otherText.length > 0
            text: root.otherText
            Layout.bottomMargin: 20
            onClicked: {
                root.close()
                root.otherChosen()
            }
        }
        PushButton {
            objectName: "alertConfirm"
            visible: root.confirmText.length > 0
            text: root.confirmText
            kind: root.destructive ? "bordered" : "prominent"
            destructive: root.destructive
            Layout.rightMargin: 20
            Layout.bottomMargin: 20
            onClicked: {
                root.close()
                root.confirmed()
            }
        }
    }
}
