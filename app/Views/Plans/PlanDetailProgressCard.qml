import QtQuick
import QtQuick.Layouts
import Halvet

// The live progress card of the plan's running backup.
Panel {
    id: root

    required property PlanDetailProgressCardState cardState

    padding: 14
    Layout.fillWidth: true
    background: Rectangle {
        radius: 12
        color: Theme.alpha(Theme.accent, 0.06)
        border.width: 1
        border.color: Theme.alpha(Theme.accent, 0.35)
    }

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Spinner {
                id: spinner
                running: root.visible
                implicitWidth: 16
                implicitHeight: 16
                padding: 0

                Connections {
                    target: root.cardState
                    function onChanged() { spinner.stepWithChange() }
                }
            }
            TextLabel { objectName: "progressTitle"; text: root.cardState.title; color: Theme.primary; font.pixelSize: Theme.bodySize; font.weight: Theme.semiboldWeight }
            Item { Layout.fillWidth: true }
            TextLabel {
                text: root.cardState.fileCounterText
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
            }
        }
        ProgressMeter { value: root.cardState.barValue; Layout.fillWidth: true }
        TextLabel {
            visible: text.length > 0
            text: root.cardState.currentFileText
            color: Theme.secondary
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.subheadlineSize
            elide: Text.ElideMiddle
            Layout.fillWidth: true
        }
        Divider { visible: root.cardState.rows.length > 0 }
        GridLayout {
            id: chipGrid
            // The tallest chip's height, which every chip takes.
            readonly property real chipHeight: {
                let tallest = 0
                for (let index = 0; index < chips.count; ++index) {
                    const chip = chips.itemAt(index)
                    if (chip)
                        tallest = Math.max(tallest, chip.implicitHeight)
                }
                return tallest
            }
            visible: root.cardState.rows.length > 0
            columns: Math.max(1, Math.floor((width + 8) / (220 + 8)))
            columnSpacing: 8
            rowSpacing: 8
            Layout.fillWidth: true

            Repeater {
                id: chips
                model: root.cardState.rowModel
                Panel {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "progressChip" + index
                    padding: 8
                    // Every chip as tall as the tallest and every column as wide as the others,
                    // whatever their texts ask for.
                    Layout.fillWidth: true
                    Layout.preferredHeight: chipGrid.chipHeight
                    Layout.minimumWidth: 220
                    Layout.preferredWidth: 220
                    background: Rectangle {
                        radius: 8
                        color: Theme.controlBackground
                        border.width: 1
                        border.color: Theme.alpha(Theme.primary, 0.08)
                    }
                    contentItem: ColumnLayout {
                        spacing: 4
                        RowLayout {
                            spacing: 8
                            ProviderBadgeView { preset: row.modelData.preset; size: "small" }
                            TextLabel { text: row.modelData.name; color: Theme.primary; font.pixelSize: Theme.calloutSize; font.weight: Font.Medium; elide: Text.ElideRight; Layout.fillWidth: true }
                            TextLabel { text: row.modelData.label; color: row.modelData.color; font.pixelSize: Theme.subheadlineSize }
                        }
                        TextLabel {
                            objectName: "destinationNotice"
                            visible: text.length > 0
                            text: row.modelData.notice
                            color: row.modelData.noticeColor
                            font.family: row.modelData.noticeMonospaced ? Theme.monospaceFamily : Qt.application.font.family
                            font.pixelSize: Theme.subheadlineSize
                            wrapMode: Text.Wrap
                            // Wraps within the row's width instead of widening its column.
                            Layout.preferredWidth: 1
                            Layout.fillWidth: true
                        }
                        // The name and state stay at the top of a chip taller than its texts.
                        Item { Layout.fillHeight: true }
                    }
                }
            }
        }
    }
}
