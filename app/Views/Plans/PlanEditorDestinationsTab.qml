import QtQuick
import QtQuick.Layouts
import Halvet

// The plan editor's destinations: every storage location with a switch, and "+ Add Location".
ColumnLayout {
    id: root

    required property PlanEditorDestinationsTabState tabState

    spacing: 12

    RowLayout {
        TextLabel {
            text: root.tabState.hintText
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "addLocation"
            text: root.tabState.addLocationText
            kind: "plain"
            font.pixelSize: Theme.calloutSize
            font.weight: Font.Medium
            onClicked: root.tabState.addLocation()
        }
    }

    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true

        Repeater {
            model: root.tabState.rows

            Card {
                id: row
                required property int index
                required property var modelData
                radius: 10
                borderOpacity: 0.08
                padding: 10
                Layout.fillWidth: true

                RowLayout {
                    anchors.fill: parent
                    spacing: 10
                    ProviderBadgeView { preset: row.modelData.preset; size: "medium" }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        RowLayout {
                            spacing: 6
                            TextLabel {
                                text: row.modelData.name
                                color: Theme.primary
                                font.pixelSize: Theme.bodySize
                                font.weight: Theme.semiboldWeight
                                elide: Text.ElideRight
                                Layout.fillWidth: row.modelData.credentialsNeeded ? false : true
                            }
                            StatusPill {
                                visible: row.modelData.credentialsNeeded
                                text: root.tabState.credentialsNeededText
                                tint: Theme.orange
                                font.pixelSize: Theme.captionSize
                                leftPadding: 6; rightPadding: 6; topPadding: 1; bottomPadding: 1
                            }
                            Item { Layout.fillWidth: row.modelData.credentialsNeeded }
                        }
                        TextLabel {
                            text: row.modelData.address
                            color: Theme.secondary
                            font.family: Theme.monospaceFamily
                            font.pixelSize: Theme.subheadlineSize
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                    }
                    ToggleSwitch {
                        objectName: "destination" + row.index
                        checked: root.tabState.selection[row.index] === true
                        onToggled: root.tabState.setDestination(row.modelData.id, checked)
                    }
                }
            }
        }
    }
}
