import QtQuick
import QtQuick.Layouts
import Halvet

// One row of a settings group: a title over a caption, a flexible space and the row's control
// (the row's own children follow the texts).
RowLayout {
    id: root

    property string title: ""
    property string caption: ""
    property color captionColor: Theme.secondary
    property int captionWeight: Font.Normal
    property real verticalInset: 9

    Layout.fillWidth: true
    Layout.leftMargin: 12
    Layout.rightMargin: 12
    Layout.topMargin: verticalInset
    Layout.bottomMargin: verticalInset
    spacing: 8

    // A column as tall as the lines it draws: a column layout kept the height a wrapped
    // caption had at another width.
    Column {
        spacing: 1
        Layout.fillWidth: true
        Layout.preferredWidth: titleLabel.implicitWidth
        TextLabel {
            id: titleLabel
            text: root.title
            color: Theme.primary
            font.pixelSize: Theme.bodySize
            font.weight: Font.Medium
            elide: Text.ElideRight
            width: parent.width
        }
        TextLabel {
            objectName: root.objectName.length > 0 ? root.objectName + "Caption" : ""
            visible: root.caption.length > 0
            text: root.caption
            color: root.captionColor
            font.pixelSize: Theme.calloutSize
            font.weight: root.captionWeight
            // A narrow window wraps the caption rather than cut it.
            wrapMode: Text.Wrap
            balanced: true
            width: parent.width
        }
    }
}
