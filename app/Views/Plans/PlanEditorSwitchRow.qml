import QtQuick
import QtQuick.Layouts
import Halvet

// One switch row of the plan editor's cards: title over subtitle, an optional help button after
// the title, a flexible space and the row's control (the row's own children).
RowLayout {
    id: root

    property string title: ""
    property string subtitle: ""
    property string helpTopic: ""
    default property alias controls: controlRow.data

    spacing: 10
    Layout.fillWidth: true
    Layout.margins: 12

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        RowLayout {
            spacing: 6
            TextLabel { text: root.title; color: Theme.primary; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
            HelpPopoverButton { visible: root.helpTopic.length > 0; topic: root.helpTopic }
        }
        TextLabel {
            objectName: root.objectName.length > 0 ? root.objectName + "Subtitle" : ""
            text: root.subtitle
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
    RowLayout {
        id: controlRow
        Layout.alignment: Qt.AlignVCenter
    }
}
