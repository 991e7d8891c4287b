import QtQuick
import QtQuick.Layouts
import Halvet

// A sheet's header: an optional symbol, the title (title 3, semibold) with an optional subtitle,
// the header's own controls (its children) and the close symbol.
RowLayout {
    id: root

    property string symbol: ""
    property color symbolTint: Theme.secondary
    required property string title
    property string subtitle: ""
    property bool closable: true
    default property alias trailing: trailingRow.data

    signal closeRequested()

    spacing: 10

    SymbolImage {
        visible: root.symbol.length > 0
        symbol: root.symbol
        tint: root.symbolTint
        size: Theme.title3Size + 2
    }

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true

        TextLabel {
            text: root.title
            color: Theme.primary
            font.pixelSize: Theme.title3Size
            font.weight: Theme.semiboldWeight
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        TextLabel {
            visible: root.subtitle.length > 0
            text: root.subtitle
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    RowLayout {
        id: trailingRow
        spacing: root.spacing
    }

    SymbolButton {
        visible: root.closable
        objectName: "sheetCloseButton"
        symbol: "xmark.circle.fill"
        size: Theme.title3Size + 2
        onClicked: root.closeRequested()
    }
}
