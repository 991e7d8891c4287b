import QtQuick
import QtQuick.Layouts
import Halvet

// A section's title with an optional borderless action at the trailing edge ("+ New").
RowLayout {
    id: root

    required property string title
    property string actionText: ""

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
        visible: root.actionText.length > 0
        text: root.actionText
        kind: "plain"
        font.pixelSize: Theme.calloutSize
        font.weight: Font.Medium
        onClicked: root.actionTriggered()
    }
}
