import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Halvet

// The plan page's policy strip: schedule, system guards and retention, each with Edit.
Card {
    id: root

    required property PlanDetailPolicyStripState stripState

    Layout.fillWidth: true

    RowLayout {
        anchors.fill: parent
        spacing: 14

        Repeater {
            model: root.stripState.columns
            RowLayout {
                id: column
                required property int index
                required property var modelData
                spacing: 14
                Layout.fillWidth: true
                Layout.preferredWidth: 1

                Rectangle { visible: column.index > 0; color: Theme.separator; implicitWidth: 1; Layout.fillHeight: true }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    RowLayout {
                        spacing: 6
                        TextLabel { text: column.modelData.title; color: Theme.secondary; font.pixelSize: Theme.subheadlineSize }
                        HelpPopoverButton { visible: column.modelData.helpTopic.length > 0; topic: column.modelData.helpTopic }
                        Item { Layout.fillWidth: true }
                        PushButton {
                            objectName: "editPolicy" + column.index
                            text: root.stripState.editText
                            kind: "plain"
                            font.pixelSize: Theme.calloutSize
                            topPadding: 0; bottomPadding: 0
                            onClicked: root.stripState.edit()
                        }
                    }
                    TextLabel {
                        text: column.modelData.value
                        color: Theme.primary
                        font.pixelSize: Theme.bodySize
                        font.weight: Font.Medium
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
