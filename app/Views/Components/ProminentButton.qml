import QtQuick
import QtQuick.Controls
import Halvet

// The bordered-prominent button: the default action of a sheet or card, filled with the accent
// colour. The style's own highlighted button washes the accent out to a pale gradient under
// white text, so the fill is drawn here.
Button {
    id: control

    // A click leaves the keyboard focus where it was (the screen's own keys keep working); Tab
    // still reaches the button.
    focusPolicy: Qt.TabFocus
    palette.buttonText: "white"
    palette.highlightedText: "white"
    // The accent fill alone would not tell a disabled button from an enabled one.
    opacity: enabled ? 1 : 0.45

    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 24
        radius: 4
        color: control.down ? Qt.darker(Theme.accent, 1.2)
             : control.hovered ? Qt.lighter(Theme.accent, 1.08)
             : Theme.accent
        border.color: Qt.darker(Theme.accent, 1.25)
        border.width: 1
    }
}
