import QtQuick
import QtQuick.Templates as T
import Halvet

// A row of a PopupMenu or of a DropDown's list: the accent fill under the pointer or the keyboard,
// and at its trailing edge the keys of its command, when it has some.
T.MenuItem {
    id: control

    // The command's keys as the desktop writes them ("Ctrl+,"); empty: none shown.
    property string shortcutText: ""

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    font.pixelSize: Theme.bodySize
    topPadding: 5
    bottomPadding: 5
    leftPadding: 10
    rightPadding: 10
    spacing: 6
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5

    icon.width: 14
    icon.height: 14

    readonly property bool lit: down || highlighted || hovered

    contentItem: Item {
        // The label's right padding leaves the keys their room.
        implicitWidth: label.implicitWidth
        implicitHeight: Math.max(label.implicitHeight, keys.visible ? keys.implicitHeight : 0)

        ButtonLabel {
            id: label
            readonly property real indicatorPadding: control.checkable && control.indicator ? control.indicator.width + control.spacing : 0
            anchors.fill: parent
            leftPadding: !control.mirrored ? indicatorPadding : 0
            rightPadding: (control.mirrored ? indicatorPadding : 0) + (keys.visible ? 24 + keys.implicitWidth : 0)
            spacing: control.spacing
            mirrored: control.mirrored
            display: control.display
            alignment: Qt.AlignLeft
            iconSource: control.icon.source
            iconWidth: control.icon.width
            iconHeight: control.icon.height
            iconColor: control.icon.color
            text: control.text
            font: control.font
            color: control.lit ? Theme.accentForeground : Theme.primary
        }

        TextLabel {
            id: keys
            objectName: "shortcutText"
            visible: control.shortcutText.length > 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: control.shortcutText
            font.pixelSize: control.font.pixelSize
            color: control.lit ? Theme.accentForeground : Theme.secondary
        }
    }

    indicator: SymbolImage {
        x: control.mirrored ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        visible: control.checkable && control.checked
        symbol: "checkmark"
        tint: control.lit ? Theme.accentForeground : Theme.primary
        size: 12
    }

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 26
        x: 4
        width: control.width - 8
        radius: 5
        color: control.lit ? Theme.accentFill : "transparent"
    }
}
