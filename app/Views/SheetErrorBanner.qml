import QtQuick
import QtQuick.Controls
import Halvet

// A sheet's own error, in red on a red-tinted rounded box; hidden while there is none.
Label {
    property string message: ""

    visible: message.length > 0
    text: message
    color: Theme.red
    font.pixelSize: Theme.calloutSize
    wrapMode: Text.Wrap
    padding: 10
    background: Rectangle { radius: 8; color: Theme.alpha(Theme.red, 0.1) }
}
