import QtQuick
import QtQuick.Templates as T
import Halvet

// The push button of every screen. `kind` is its style: "bordered" (a subtle filled button with
// an outline), "prominent" (the default action, filled with the accent colour) or "plain" (text
// only until hovered). `destructive` gives it the destructive role: red text, or a red fill
// when prominent. `small` is the small control size.
T.Button {
    id: control

    property string kind: "bordered"
    property bool destructive: false
    property bool small: false

    readonly property bool prominent: kind === "prominent" || highlighted
    readonly property bool plain: kind === "plain" || flat
    // The colour of the text and symbol; a screen may give a quieter one.
    property color foreground: prominent ? Theme.accentForeground
                             : destructive ? Theme.red
                             : Theme.primary

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    font.pixelSize: small ? Theme.calloutSize : Theme.bodySize
    topPadding: small ? 3 : 6
    bottomPadding: small ? 3 : 6
    // A button with only a symbol is about square; a plain button, with no frame to keep off its
    // label, is narrower.
    readonly property bool symbolOnly: text.length === 0 && icon.source.toString().length > 0
    leftPadding: symbolOnly ? topPadding + 2 : small || plain ? 8 : 12
    rightPadding: symbolOnly ? topPadding + 2 : small || plain ? 8 : 12
    spacing: 6
    hoverEnabled: true
    // A click leaves the keyboard focus where it was, so a screen's own keys keep working; Tab
    // still reaches the button.
    focusPolicy: Qt.TabFocus
    // The fill alone would not tell a disabled button from an enabled one.
    opacity: enabled ? 1 : 0.5

    icon.width: small ? 12 : 14
    icon.height: small ? 12 : 14
    icon.color: foreground

    contentItem: ButtonLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        iconSource: control.icon.source
        iconWidth: control.icon.width
        iconHeight: control.icon.height
        iconColor: control.icon.color
        text: control.text
        font: control.font
        color: control.foreground
    }

    background: Rectangle {
        implicitWidth: control.symbolOnly ? 0 : control.small ? 48 : 64
        implicitHeight: control.small ? 28 : 30
        radius: 6
        color: control.prominent
               ? (control.destructive ? Theme.destructiveFill : Theme.accentFill)
               : control.plain ? "transparent" : Theme.buttonFill
        border.width: control.prominent || control.plain ? 0 : 1
        border.color: Theme.controlBorder

        // Hover lightens and pressing darkens whatever lies below.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.down || control.checked ? Theme.alpha("black", control.prominent ? 0.2 : 0.1)
                 : control.hovered ? (control.prominent ? Theme.alpha("white", 0.1)
                                                        : Theme.alpha(Theme.primary, 0.07))
                 : "transparent"
        }

        FocusRing {
            visible: control.visualFocus
        }
    }
}
