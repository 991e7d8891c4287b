import QtQuick
import QtQuick.Templates as T
import Halvet

// A text area of several lines, editable or only selectable. It draws no frame of its own: it
// usually fills a ScrollArea whose owner draws the frame.
T.TextArea {
    id: control

    implicitWidth: Math.max(contentWidth + leftPadding + rightPadding,
                            implicitBackgroundWidth + leftInset + rightInset,
                            placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(contentHeight + topPadding + bottomPadding,
                             implicitBackgroundHeight + topInset + bottomInset,
                             placeholder.implicitHeight + topPadding + bottomPadding)

    padding: 8
    font.pixelSize: Theme.bodySize
    color: Theme.primary
    selectionColor: Theme.accentFill
    selectedTextColor: Theme.accentForeground
    placeholderTextColor: Theme.tertiary
    selectByMouse: true

    // The placeholder, a plain text where the control's own text would start.
    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)

        text: control.placeholderText
        textFormat: Text.PlainText
        horizontalAlignment: control.effectiveHorizontalAlignment
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        visible: !control.length && !control.preeditText
        elide: Text.ElideRight
        renderType: control.renderType
    }
}
