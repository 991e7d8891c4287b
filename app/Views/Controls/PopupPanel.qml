import QtQuick
import Halvet

// The background of a pop-up (menu, list, tooltip, popover): a rounded panel with a thin outline
// and a soft shadow made of a few widening translucent outlines (the software renderer draws no
// blur).
Rectangle {
    radius: 8
    color: Theme.controlBackground
    border.width: 1
    border.color: Theme.alpha(Theme.primary, 0.15)

    Repeater {
        model: 3
        Rectangle {
            required property int index
            z: -1
            anchors.fill: parent
            anchors.margins: -(index + 1)
            anchors.topMargin: -(index + 1) + 2
            radius: parent.radius + index + 1
            color: "transparent"
            border.width: 1
            border.color: Theme.alpha("black", (Theme.dark ? 0.3 : 0.1) / (index + 1))
        }
    }
}
