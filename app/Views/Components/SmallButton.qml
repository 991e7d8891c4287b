import QtQuick
import QtQuick.Controls
import Halvet

// A bordered button in the small control size. The style barely marks a disabled button, so
// it is faded.
Button {
    focusPolicy: Qt.TabFocus // a click leaves the keyboard focus where it was
    font.pixelSize: Theme.calloutSize
    topPadding: 3
    bottomPadding: 3
    leftPadding: 9
    rightPadding: 9
    opacity: enabled ? 1 : 0.5
}
