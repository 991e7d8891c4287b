import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvet

// The round "?" beside a title: the topic's title as its tool tip, and a click opens a popover
// below it with the topic's title, explanation and technical note.
BareButton {
    id: root

    required property string topic

    implicitWidth: 17
    implicitHeight: 17
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    onClicked: helpState.toggle()

    HoverTip { text: helpState.tooltip; visible: root.hovered && !helpState.presented }

    HelpPopoverButtonState {
        id: helpState
        topic: root.topic
        localeName: root.locale.name
    }

    contentItem: TextLabel {
        text: "?"
        color: Theme.secondary
        font.pixelSize: Theme.subheadlineSize
        font.weight: Theme.semiboldWeight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: width / 2
        color: Theme.controlBackground
        border.width: 1
        border.color: Theme.alpha(Theme.secondary, 0.35)
    }

    // The popover is made when it first shows, then kept.
    Loader {
        readonly property bool presented: helpState.presented

        active: false
        onPresentedChanged: if (presented) active = true
        sourceComponent: Popover {
            objectName: "helpPopover"
            parent: root
            visible: helpState.presented
            onClosed: helpState.dismiss()
            // It takes the keys while it shows, so that Escape closes it, not the sheet or the
            // window under it.
            focus: true
            closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
            id: popover
            x: Math.round((root.width - width) / 2)
            y: root.height + 8
            width: 320
            padding: 14
            margins: 8

            background: Rectangle {
                id: panel
                radius: 10
                color: Theme.controlBackground
                border.width: 1
                border.color: Theme.separator

                // The arrow on the top edge, under the "?" it belongs to, wherever the window's
                // edge has moved the popover.
                readonly property real arrowX: popover.opened
                    ? Math.max(radius + 8, Math.min(width - radius - 8, root.mapToItem(panel, root.width / 2, 0).x))
                    : width / 2
                Rectangle {
                    objectName: "helpPopoverArrow"
                    z: -1
                    width: 10
                    height: 10
                    rotation: 45
                    x: panel.arrowX - width / 2
                    y: -height / 2
                    color: panel.color
                    border.width: 1
                    border.color: panel.border.color
                }
                // The panel's edge does not run across the arrow's foot.
                Rectangle {
                    width: 12
                    height: 1
                    x: panel.arrowX - width / 2
                    y: 0
                    color: panel.color
                }
            }

            contentItem: ColumnLayout {
                spacing: 8

                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true

                    TextLabel {
                        text: helpState.title
                        color: Theme.primary
                        font.pixelSize: Theme.bodySize
                        font.weight: Theme.semiboldWeight
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                    }
                    SymbolButton {
                        symbol: "xmark"
                        size: Theme.subheadlineSize
                        tint: Theme.secondary
                        Layout.leftMargin: 8
                        Layout.alignment: Qt.AlignTop
                        onClicked: helpState.dismiss()
                    }
                }

                TextLabel {
                    objectName: "helpBody"
                    text: helpState.body
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }

                TextLabel {
                    objectName: "technicalNote"
                    visible: helpState.showsTechnicalNote
                    text: helpState.technicalNote
                    color: Theme.secondary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: Theme.subheadlineSize
                    wrapMode: Text.Wrap
                    padding: 8
                    Layout.fillWidth: true
                    background: Rectangle {
                        radius: 8
                        color: Theme.alpha(Theme.primary, 0.05)
                    }
                }
            }
        }
    }
}
