import QtQuick
import QtQuick.Layouts
import Halvet

// A connection test's verdict: green for a success, red otherwise, on at most two lines, aligned
// to the trailing edge unless told otherwise. It keeps the room of two lines whether a verdict
// shows or not, so that the fields below stay where they are when one comes or goes; a longer
// verdict ends in "…" and shows whole in a tip under the pointer. A verdict of two lines is
// balanced: no word is left alone on the last one, and a path starts a line of its own.
TextLabel {
    id: root

    property string message: ""
    property bool success: false

    text: message
    color: success ? Theme.green : Theme.red
    font.pixelSize: Theme.calloutSize
    font.weight: Font.Medium
    horizontalAlignment: Text.AlignRight
    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    maximumLineCount: 2
    elide: Text.ElideRight
    Layout.preferredHeight: twoLines.implicitHeight
    balanced: true

    // The height of two lines of the shown language.
    TextLabel {
        id: twoLines
        visible: false
        text: Theme.lineSample + "\n" + Theme.lineSample
        font: root.font
    }
    HoverHandler { id: hover }
    HoverTip {
        objectName: "testVerdictTip"
        visible: hover.hovered && root.truncated
        text: root.message
    }
}
