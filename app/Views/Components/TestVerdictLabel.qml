import QtQuick
import QtQuick.Controls
import Halvet

// A connection test's verdict: green for a success, red otherwise, at most two lines, aligned
// to the trailing edge; hidden while there is none.
TextLabel {
    property string message: ""
    property bool success: false

    visible: message.length > 0
    text: message
    color: success ? Theme.green : Theme.red
    font.pixelSize: Theme.calloutSize
    font.weight: Font.Medium
    horizontalAlignment: Text.AlignRight
    wrapMode: Text.Wrap
    maximumLineCount: 2
    elide: Text.ElideRight
}
