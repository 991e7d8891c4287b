import QtQuick
import QtQuick.Templates as T
import Halvet

// An on/off switch: a pill-shaped track, filled with the accent colour when on, and a round
// knob that slides to the on side. A text, when given, follows the track.
T.Switch {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 2
    spacing: 8
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5

    // The knob slides when the user turns the switch (a click, a drag, the space bar); a value
    // that arrives by itself (the form opening, a setting read back) shows at once.
    onPressed: knob.slides = true
    onReleased: knob.slides = false
    onCanceled: knob.slides = false

    indicator: Rectangle {
        implicitWidth: 40
        implicitHeight: 22
        x: control.text.length > 0 ? control.leftPadding : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.accentFill : Theme.alpha(Theme.primary, control.hovered ? 0.2 : 0.14)
        border.width: control.checked ? 0 : 1
        border.color: Theme.controlBorder

        Rectangle {
            id: knob

            property bool slides: false

            objectName: "knob"
            width: parent.height - 4
            height: width
            radius: width / 2
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            color: control.down ? Qt.darker("white", 1.06) : "white"
            border.width: 1
            border.color: Theme.alpha("black", 0.15)

            Behavior on x {
                enabled: knob.slides && !control.down
                NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
            }
        }

        FocusRing {
            visible: control.visualFocus
            controlRadius: parent.radius
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: Theme.primary
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        visible: text.length > 0
    }
}
