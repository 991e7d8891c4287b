import QtQuick
import QtQuick.Templates as T
import Halvet

// A progress bar: a thin rounded track filled with the accent colour, or a sliding segment when
// the amount is not known.
T.ProgressBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    contentItem: Item {
        implicitWidth: 120
        implicitHeight: 6
        clip: true

        Rectangle {
            visible: !control.indeterminate
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 3
            color: Theme.accentFill
        }

        Rectangle {
            id: segment
            visible: control.indeterminate
            width: parent.width / 3
            height: parent.height
            radius: 3
            color: Theme.accentFill

            NumberAnimation on x {
                running: control.indeterminate && control.visible
                from: -segment.width
                to: control.availableWidth
                duration: 1200
                loops: Animation.Infinite
            }
        }
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 6
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.availableWidth
        height: 6
        radius: 3
        color: Theme.alpha(Theme.primary, 0.12)
    }
}
