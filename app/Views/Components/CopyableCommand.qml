import QtQuick
import Halvet

// A command to run in a terminal: monospace on one line, never broken, scrolling sideways where
// it is wider than its box, selectable, with a Copy button beside it.
Item {
    id: root

    required property string command
    required property string copyText

    signal copyRequested()

    implicitWidth: copyButton.implicitWidth + 8 + 120
    implicitHeight: Math.max(box.implicitHeight, copyButton.implicitHeight)

    Rectangle {
        id: box
        anchors.left: parent.left
        anchors.right: copyButton.left
        anchors.rightMargin: 8
        anchors.top: parent.top
        radius: 6
        color: Theme.alpha(Theme.primary, 0.04)
        border.width: 1
        border.color: Theme.alpha(Theme.primary, 0.09)
        implicitHeight: commandText.implicitHeight
        height: implicitHeight

        ScrollArea {
            id: scroll
            anchors.fill: parent
            clip: true
            contentWidth: commandText.implicitWidth
            contentHeight: availableHeight

            TextEdit {
                id: commandText
                objectName: "commandText"
                text: root.command
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.NoWrap
                color: Theme.primary
                selectedTextColor: Theme.controlColors.highlightedText
                selectionColor: Theme.controlColors.highlight
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.calloutSize
                leftPadding: 8
                rightPadding: 8
                topPadding: 5
                // Room for the scroll bar below the line where it is wider than the box.
                bottomPadding: scroll.contentWidth > box.width ? 11 : 5
            }
        }
    }

    SmallButton {
        id: copyButton
        objectName: "copyCommandButton"
        anchors.right: parent.right
        anchors.top: parent.top
        text: root.copyText
        onClicked: root.copyRequested()
    }
}
