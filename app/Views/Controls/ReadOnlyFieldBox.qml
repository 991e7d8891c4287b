import QtQuick
import Halvet

// A value that follows from other fields (an endpoint, a region): selectable, one line cut at its
// end, which keeps the scheme and the host's start in view, the placeholder in the tertiary colour
// while the value is blank. It is as tall as a text field, its line centred, so that a row of
// fields and boxes keeps one baseline for its labels.
Rectangle {
    id: root

    property string value: ""
    property string placeholder: ""
    readonly property bool blank: value.trim().length === 0
    // The width that shows the whole value (or the placeholder while it is blank).
    readonly property real wholeWidth: Math.ceil(root.blank ? placeholderWidth.advanceWidth : elided.advanceWidth)
                                       + box.leftPadding + box.rightPadding + 2 * border.width

    // A text field's height (TextEntry's background).
    implicitHeight: Math.max(30, box.implicitHeight)
    implicitWidth: 120
    radius: 6
    color: Theme.alpha(Theme.primary, 0.04)
    border.width: 1
    border.color: Theme.alpha(Theme.primary, 0.09)

    TextEdit {
        id: box
        anchors.fill: parent
        leftPadding: 8
        rightPadding: 8
        topPadding: 5
        bottomPadding: 5
        readOnly: true
        selectByMouse: !root.blank
        text: root.blank ? root.placeholder : elided.elidedText
        color: root.blank ? Theme.tertiary : Theme.secondary
        selectedTextColor: Theme.controlColors.highlightedText
        selectionColor: Theme.controlColors.highlight
        font.family: Theme.monospaceFamily
        font.pixelSize: Theme.calloutSize
        wrapMode: TextEdit.NoWrap
        verticalAlignment: TextEdit.AlignVCenter
        clip: true
    }

    TextMetrics {
        id: elided
        font: box.font
        text: root.value.trim()
        elide: Text.ElideRight
        elideWidth: Math.max(0, root.width - 16)
    }

    TextMetrics {
        id: placeholderWidth
        font: box.font
        text: root.placeholder
    }
}
