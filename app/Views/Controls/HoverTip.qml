import QtQuick
import QtQuick.Templates as T
import Halvet

// A tooltip: a small rounded panel with a short text, shown after the pointer has rested over
// its parent a moment. Bind `visible` to the parent's hover state.
T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    delay: 600
    margins: 6
    topPadding: 5
    bottomPadding: 5
    leftPadding: 8
    rightPadding: 8
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: Theme.calloutSize
        wrapMode: Text.Wrap
        color: Theme.primary
    }

    background: PopupPanel {
        radius: 6
    }
}
