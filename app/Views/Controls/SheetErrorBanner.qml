import QtQuick
import Halvet

// A sheet's own message on a tinted rounded box: its error in red by default, or a hint in
// another state colour; hidden while there is none.
TextLabel {
    id: root

    property string message: ""
    property color tint: Theme.red
    property real fillOpacity: 0.1

    visible: message.length > 0
    text: message
    color: tint
    font.pixelSize: Theme.calloutSize
    wrapMode: Text.Wrap
    balanced: true
    padding: 10
    background: Rectangle { radius: 8; color: Theme.alpha(root.tint, root.fillOpacity) }
}
