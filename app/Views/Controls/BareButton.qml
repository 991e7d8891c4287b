import QtQuick
import QtQuick.Templates as T
import Halvet

// A button that draws nothing of its own but the keyboard-focus ring: its owner gives it the
// content and background (a sidebar row, a tile, a step pill).
T.AbstractButton {
    id: control

    property real focusRadius: 6

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    hoverEnabled: true

    FocusRing {
        z: 1
        anchors.margins: -2
        controlRadius: control.focusRadius
        visible: control.visualFocus
    }
}
