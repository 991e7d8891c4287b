import QtQuick
import QtQuick.Templates as T
import Halvet

// A panel that pops up beside the control it belongs to, such as a help text.
T.Popup {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 14

    background: PopupPanel {
        radius: 10
    }
}
