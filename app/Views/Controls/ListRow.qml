import QtQuick
import QtQuick.Templates as T
import Halvet

// A row of a list: a rounded highlight under the pointer, and the accent tint when chosen
// (`highlighted`).
T.ItemDelegate {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 6
    leftPadding: 12
    rightPadding: 12
    spacing: 6
    hoverEnabled: true

    contentItem: ButtonLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        alignment: Qt.AlignLeft
        iconSource: control.icon.source
        iconWidth: control.icon.width
        iconHeight: control.icon.height
        iconColor: control.icon.color
        text: control.text
        font: control.font
        color: Theme.primary
    }

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 26
        radius: 6
        color: control.highlighted ? Theme.alpha(Theme.accent, 0.18)
             : control.hovered ? Theme.alpha(Theme.primary, 0.05) : "transparent"
    }
}
