import QtQuick
import Halvet

// The keyboard-focus ring around a control: two pixels of the accent colour just outside its
// background, shown only while the control has focus from the keyboard.
Rectangle {
    property real controlRadius: 6

    anchors.fill: parent
    anchors.margins: -3
    radius: controlRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
}
