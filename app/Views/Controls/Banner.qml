import QtQuick
import QtQuick.Layouts
import Halvet

// A notice across the page or sheet: a symbol and text on a background tinted with the state
// colour; the banner's children are its action buttons at the trailing edge.
Panel {
    id: root

    property string symbol: ""
    property color tint: Theme.orange
    property string title: ""
    property string message: ""
    default property alias actions: actionRow.data

    padding: 12

    background: Rectangle {
        radius: 10
        color: Theme.alpha(root.tint, 0.1)
        border.width: 1
        border.color: Theme.alpha(root.tint, 0.3)
    }

    contentItem: RowLayout {
        spacing: 10

        SymbolImage {
            visible: root.symbol.length > 0
            symbol: root.symbol
            tint: root.tint
            size: Theme.title3Size
            Layout.alignment: Qt.AlignTop
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            TextLabel {
                visible: text.length > 0
                text: root.title
                color: Theme.primary
                font.pixelSize: Theme.bodySize
                font.weight: Theme.semiboldWeight
                wrapMode: Text.Wrap
                balanced: true
                Layout.fillWidth: true
            }
            TextLabel {
                visible: text.length > 0
                text: root.message
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                balanced: true
                Layout.fillWidth: true
            }
        }

        RowLayout {
            id: actionRow
            spacing: 8
        }
    }
}
