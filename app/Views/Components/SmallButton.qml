import QtQuick
import QtQuick.Controls
import Halvet

// A bordered button in the small control size.
Button {
    font.pixelSize: Theme.calloutSize
    topPadding: 3
    bottomPadding: 3
    leftPadding: 9
    rightPadding: 9
    // The style draws a disabled button's text in its enabled colour.
    opacity: enabled ? 1 : 0.45
}
