import QtQuick
import QtQuick.Layouts
import Halvet

// The titled card every settings page groups its rows in.
ColumnLayout {
    id: root

    property string title: ""
    default property alias rows: body.data

    spacing: 6
    Layout.fillWidth: true

    TextLabel {
        text: root.title
        color: Theme.secondary
        font.pixelSize: Theme.subheadlineSize
        font.weight: Theme.semiboldWeight
        leftPadding: 4
        rightPadding: 4
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight
        radius: 12
        color: Theme.alpha(Theme.primary, 0.03)
        border.width: 1
        border.color: Theme.alpha(Theme.primary, 0.08)

        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
        }
    }
}
