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
    property bool captionWraps: false

    Layout.fillWidth: true
    Layout.leftMargin: 12
    Layout.rightMargin: 12
    Layout.topMargin: verticalInset
    Layout.bottomMargin: verticalInset
    spacing: 8

    ColumnLayout {
        spacing: 1
        Layout.fillWidth: true
        TextLabel {
            text: root.title
            color: Theme.primary
            font.pixelSize: Theme.bodySize
            font.weight: Font.Medium
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        TextLabel {
            objectName: root.objectName.length > 0 ? root.objectName + "Caption" : ""
            visible: root.caption.length > 0
            text: root.caption
            color: root.captionColor
            font.pixelSize: Theme.calloutSize
            font.weight: root.captionWeight
            wrapMode: root.captionWraps ? Text.Wrap : Text.NoWrap
            elide: root.captionWraps ? Text.ElideNone : Text.ElideRight
            Layout.fillWidth: true
        }
    }
}
