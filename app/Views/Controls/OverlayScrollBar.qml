import QtQuick
import QtQuick.Templates as T
import Halvet

// A slim scroll bar over the edge of its view: a rounded thumb that widens under the pointer.
T.ScrollBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 2
    hoverEnabled: true
    visible: control.policy !== T.ScrollBar.AlwaysOff
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height

    contentItem: Rectangle {
        implicitWidth: control.hovered || control.pressed ? 8 : 6
        implicitHeight: control.hovered || control.pressed ? 8 : 6
        radius: width / 2
        color: Theme.alpha(Theme.primary, control.pressed ? 0.55 : control.hovered ? 0.45 : control.active ? 0.35 : 0.25)
        // Shown whenever there is more to see than the view holds, so a box cut mid-line or a
        // sheet that goes on below its footer says so; darker while in use.
        opacity: control.size < 1.0 ? 1 : 0

        // A fade while in use; a view that comes to hold all of its content (a layout, a
        // resize) loses its bar at once, so no frame shows a bar with nothing to scroll.
        Behavior on opacity {
            enabled: control.active
            NumberAnimation { duration: 200 }
        }
    }
}
