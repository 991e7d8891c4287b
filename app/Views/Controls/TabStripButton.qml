import QtQuick
import QtQuick.Templates as T
import Halvet

// One tab of a TabStrip.
T.TabButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    topPadding: 4
    bottomPadding: 4
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: true

    // The label as the push buttons draw it.
    contentItem: ButtonLabel {
        text: control.text
        font: control.font
        color: Theme.primary
        display: control.display
        iconSource: control.icon.source
        iconWidth: control.icon.width
        iconHeight: control.icon.height
        iconColor: control.icon.color
    }

    background: Rectangle {
        implicitHeight: 24
        radius: 5
        color: control.checked ? Theme.buttonFill
             : control.hovered ? Theme.alpha(Theme.primary, 0.06) : "transparent"
        border.width: control.checked ? 1 : 0
        border.color: Theme.alpha(Theme.primary, 0.15)

        FocusRing {
            visible: control.visualFocus
            controlRadius: parent.radius
        }
    }
}
