import QtQuick
import QtQuick.Templates as T
import Halvet

// A check box: a rounded square, filled with the accent colour and ticked when checked, and its
// text beside it.
T.CheckBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 3
    spacing: 8
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5

    indicator: Rectangle {
        implicitWidth: 18
        implicitHeight: 18
        x: control.text.length > 0 ? control.leftPadding : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 4
        color: control.checkState !== Qt.Unchecked ? Theme.accentFill
             : control.hovered ? Theme.alpha(Theme.primary, 0.08) : Theme.textBackground
        border.width: control.checkState !== Qt.Unchecked ? 0 : 1
        border.color: Theme.controlBorder

        SymbolImage {
            anchors.centerIn: parent
            visible: control.checkState === Qt.Checked
            symbol: "checkmark"
            tint: Theme.accentForeground
            size: 12
        }
        Rectangle {
            anchors.centerIn: parent
            visible: control.checkState === Qt.PartiallyChecked
            width: 10
            height: 2
            color: Theme.accentForeground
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
