import QtQuick
import QtQuick.Layouts
import Halvet

// One of the application's symbol images, drawn in one colour.
Image {
    id: root

    property string symbol: ""
    property color tint: Theme.primary
    property real size: Theme.bodySize

    width: size
    height: size
    // Layouts size an item by its implicit size, which an image takes from its source.
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    source: symbol.length > 0 ? Theme.symbolSource(symbol, tint) : ""
    sourceSize: Qt.size(Math.ceil(size * 2), Math.ceil(size * 2))
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
}
