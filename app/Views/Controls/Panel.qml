import QtQuick
import QtQuick.Templates as T
import Halvet

// A plain container with padding around its content, on the window background unless its owner
// draws another.
T.Pane {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    padding: 9

    background: Rectangle {
        color: Theme.windowBackground
    }
}
