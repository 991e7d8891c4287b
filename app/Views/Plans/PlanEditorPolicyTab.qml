import QtQuick
import QtQuick.Layouts
import Halvet

// The plan editor's schedule and policy: the schedule and retention pickers, and the switches
// for the wake catch-up and the system guards.
ColumnLayout {
    id: root

    required property PlanEditorPolicyTabState tabState

    spacing: 14

    RowLayout {
        spacing: 12
        Layout.fillWidth: true

        Card {
            radius: 10
            padding: 12
            borderOpacity: 0.08
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            ColumnLayout {
                anchors.fill: parent
                spacing: 6
                TextLabel { text: root.tabState.scheduleTitle; color: Theme.primary; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                DropDown {
                    objectName: "schedule"
                    model: root.tabState.scheduleLabels
                    currentIndex: root.tabState.scheduleIndex
                    Layout.fillWidth: true
                    onActivated: (index) => root.tabState.scheduleIndex = index
                }
            }
        }
        Card {
            radius: 10
            padding: 12
            borderOpacity: 0.08
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            ColumnLayout {
                anchors.fill: parent
                spacing: 6
                RowLayout {
                    spacing: 6
                    TextLabel { text: root.tabState.retentionTitle; color: Theme.primary; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                    HelpPopoverButton { topic: root.tabState.retentionHelpTopic }
                }
                DropDown {
                    objectName: "retention"
                    model: root.tabState.retentionLabels
                    currentIndex: root.tabState.retentionIndex
                    Layout.fillWidth: true
                    onActivated: (index) => root.tabState.retentionIndex = index
                }
            }
        }
    }

    TextLabel {
        objectName: "retentionNote"
        text: root.tabState.retentionNote
        color: Theme.secondary
        font.pixelSize: Theme.subheadlineSize
        wrapMode: Text.Wrap
        balanced: true
        Layout.fillWidth: true
    }

    Card {
        padding: 0
        borderOpacity: 0.08
        Layout.fillWidth: true
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            Repeater {
                model: root.tabState.guardRows
                ColumnLayout {
                    id: guardRow
                    required property int index
                    required property var modelData
                    spacing: 0
                    Layout.fillWidth: true
                    Divider { visible: guardRow.index > 0 }
                    PlanEditorSwitchRow {
                        title: guardRow.modelData.title
                        subtitle: guardRow.modelData.subtitle
                        ToggleSwitch {
                            objectName: "guard" + guardRow.index
                            checked: root.tabState.guardValues[guardRow.index] === true
                            onToggled: root.tabState.setGuard(guardRow.index, checked)
                        }
                    }
                }
            }
        }
    }
}
