import QtQuick
import QtQuick.Layouts
import Halvet

// The provider tiles of the add-location sheet, four to a row: the badge and the provider's
// name; the selected tile edged in the accent colour.
GridLayout {
    id: root

    property var tiles: []

    signal picked(string preset)

    columns: 4
    columnSpacing: 8
    rowSpacing: 8

    Repeater {
        model: root.tiles

        BareButton {
            id: tile

            required property var modelData

            objectName: "tile-" + modelData.preset
            Layout.fillWidth: true
            // Tiles of one row as tall as its tallest (names of two scripts differ in height).
            Layout.fillHeight: true
            Layout.minimumWidth: 10
            Layout.preferredWidth: 1
            onClicked: root.picked(modelData.preset)

            contentItem: ColumnLayout {
                spacing: 6
                ProviderBadgeView {
                    preset: tile.modelData.preset
                    size: "small"
                }
                TextLabel {
                    text: tile.modelData.name
                    color: Theme.primary
                    font.pixelSize: Theme.calloutSize
                    font.weight: Theme.semiboldWeight
                    wrapMode: Text.Wrap
                    balanced: true
                    Layout.fillWidth: true
                }
                TextLabel {
                    visible: text.length > 0
                    text: tile.modelData.subtitle ?? ""
                    color: Theme.secondary
                    font.pixelSize: Theme.subheadlineSize
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
            }
            padding: 10
            background: Rectangle {
                radius: 10
                color: Theme.alpha(Theme.primary, 0.03)
                border.width: tile.modelData.selected ? 2 : 1
                border.color: tile.modelData.selected ? Theme.accent : Theme.alpha(Theme.primary, 0.1)
            }
        }
    }
}
