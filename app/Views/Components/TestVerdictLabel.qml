import QtQuick
import Halvet

// A connection test's verdict: green for a success, red otherwise, wrapped to show the whole
// text, aligned to the trailing edge unless told otherwise; hidden while there is none.
TextLabel {
    property string message: ""
    property bool success: false

    visible: message.length > 0
    text: message
    color: success ? Theme.green : Theme.red
    font.pixelSize: Theme.calloutSize
    font.weight: Font.Medium
    horizontalAlignment: Text.AlignRight
    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
}
