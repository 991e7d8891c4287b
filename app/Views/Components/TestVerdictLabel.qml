import QtQuick
import QtQuick.Layouts
import Halvet

// A connection test's verdict: green for a success, red otherwise, on at most two lines, aligned
// to the trailing edge unless told otherwise. It keeps the room of two lines whether a verdict
// shows or not, so that the fields below stay where they are when one comes or goes; a longer
// verdict ends in "…" and shows whole in a tip under the pointer. A verdict of two lines has lines
// of about one length, so no word is left alone on the last one.
TextLabel {
    id: root

    property string message: ""
    property bool success: false

    // The lines the verdict takes at the width it has, and the width that spreads two of them
    // evenly, with some room for the words that do not end where a line would.
    readonly property real room: Math.max(0, width)
    readonly property int lines: room > 0 ? Math.max(1, Math.ceil(oneLine.advanceWidth / room)) : 1
    readonly property real evenWidth: Math.min(room, Math.ceil(oneLine.advanceWidth / lines) + 2 * font.pixelSize)

    text: message
    color: success ? Theme.green : Theme.red
    font.pixelSize: Theme.calloutSize
    font.weight: Font.Medium
    horizontalAlignment: Text.AlignRight
    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    maximumLineCount: 2
    elide: Text.ElideRight
    Layout.preferredHeight: twoLines.implicitHeight
    // Two lines wrap in the even width, on the side they are aligned to; a verdict too long for
    // two lines keeps the whole width for what it shows before the "…".
    readonly property real spare: lines === 2 ? room - evenWidth : 0
    leftPadding: horizontalAlignment === Text.AlignRight ? spare : 0
    rightPadding: horizontalAlignment === Text.AlignRight ? 0 : spare

    TextMetrics {
        id: oneLine
        text: root.message
        font: root.font
    }
    // The height of two lines, whatever their script.
    TextLabel {
        id: twoLines
        visible: false
        text: "Ag日\nAg日"
        font: root.font
    }
    HoverHandler { id: hover }
    HoverTip {
        objectName: "testVerdictTip"
        visible: hover.hovered && root.truncated
        text: root.message
    }
}
