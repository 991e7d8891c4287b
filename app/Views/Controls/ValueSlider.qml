import QtQuick
import QtQuick.Templates as T
import Halvet

// A horizontal slider: a thin rounded track, filled with the accent colour up to a round handle.
T.Slider {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitHandleWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitHandleHeight + topPadding + bottomPadding)

    padding: 4
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5

    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 160
        implicitHeight: 4
        width: control.availableWidth
        height: implicitHeight
        radius: 2
        color: Theme.alpha(Theme.primary, 0.2)

        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Theme.accentFill
        }
    }

    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 18
        implicitHeight: 18
        radius: 9
        color: control.pressed ? Qt.darker("white", 1.08) : "white"
        border.width: 1
        border.color: Theme.controlBorder

        FocusRing {
            visible: control.visualFocus
            controlRadius: parent.radius
        }
    }
}
