import QtQuick
import Halvet

// A connection test's verdict: green for a success, red otherwise, wrapped to show the whole
// text, aligned to the trailing edge unless told otherwise; hidden while there is none. A verdict
// of several lines has lines of about one length, so no word is left alone on the last one.
TextLabel {
    id: root

    property string message: ""
    property bool success: false

    // The lines the verdict takes at the width it has, and the width that spreads it evenly over
    // them, with some room for the words that do not end where a line would.
    readonly property real room: Math.max(0, width)
    readonly property int lines: room > 0 ? Math.max(1, Math.ceil(oneLine.advanceWidth / room)) : 1
    readonly property real evenWidth: Math.min(room, Math.ceil(oneLine.advanceWidth / lines) + 2 * font.pixelSize)

    visible: message.length > 0
    text: message
    color: success ? Theme.green : Theme.red
    font.pixelSize: Theme.calloutSize
    font.weight: Font.Medium
    horizontalAlignment: Text.AlignRight
    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    // The text wraps in the even width, on the side it is aligned to.
    readonly property real spare: lines > 1 ? room - evenWidth : 0
    leftPadding: horizontalAlignment === Text.AlignRight ? spare : 0
    rightPadding: horizontalAlignment === Text.AlignRight ? 0 : spare

    TextMetrics {
        id: oneLine
        text: root.message
        font: root.font
    }
}
