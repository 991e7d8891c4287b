import QtQuick
import QtQuick.Templates as T
import Halvet

// A one-line text field: the text background inside a rounded outline, which turns to the
// accent colour while the field has focus.
T.TextField {
    id: control

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)

    font.pixelSize: Theme.bodySize
    topPadding: 6
    bottomPadding: 6
    leftPadding: 9
    rightPadding: 9
    selectByMouse: true
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5

    color: Theme.primary
    selectionColor: Theme.accentFill
    selectedTextColor: Theme.accentForeground
    placeholderTextColor: Theme.tertiary
    verticalAlignment: TextInput.AlignVCenter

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

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 30
        radius: 6
        color: control.readOnly ? Theme.alpha(Theme.primary, 0.04) : Theme.textBackground
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.accent
                    : control.hovered ? Theme.alpha(Theme.primary, 0.7) : Theme.controlBorder
    }
}
