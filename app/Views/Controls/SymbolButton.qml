import QtQuick
import Halvet

// A plain button that shows only a symbol, such as the close symbol of a sheet's header.
BareButton {
    id: root

    required property string symbol
    property color tint: Theme.secondary
    property real size: Theme.title3Size

    implicitWidth: size + leftPadding + rightPadding
    implicitHeight: size + topPadding + bottomPadding
    padding: 2
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    opacity: pressed ? 0.6 : 1

    contentItem: SymbolImage {
        symbol: root.symbol
        tint: root.tint
        size: root.size
    }
}
