import QtQuick
import QtQuick.Layouts
import Halvet

// A section's title with an optional borderless action at the trailing edge ("+ New").
RowLayout {
    id: root

    required property string title
    property string actionText: ""
    property bool actionEnabled: true
    // Why the action is disabled, shown while the pointer rests on it.
    property string actionBlockedReason: ""

    signal actionTriggered()

    spacing: 6

    TextLabel {
        text: root.title
        color: Theme.secondary
        font.pixelSize: Theme.subheadlineSize
        font.weight: Theme.semiboldWeight
        elide: Text.ElideRight
        Layout.fillWidth: true
    }

    PushButton {
        objectName: "sectionAction"
        visible: root.actionText.length > 0
        enabled: root.actionEnabled
        text: root.actionText
        kind: "plain"
        font.pixelSize: Theme.calloutSize
        font.weight: Font.Medium
        Accessible.description: root.actionBlockedReason
        onClicked: root.actionTriggered()

        // A disabled button takes no hover of its own.
        HoverHandler { id: actionHover }
        HoverTip {
            text: root.actionBlockedReason
            visible: actionHover.hovered && !root.actionEnabled && text.length > 0
        }
    }
}
