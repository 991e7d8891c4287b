import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvet

// The snapshots of the browsed location, newest first, with their count and a refresh button.
ColumnLayout {
    id: root

    required property SnapshotListPaneState listState

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 10
        Layout.bottomMargin: 10

        TextLabel {
            text: root.listState.titleText
            color: Theme.secondary
            font.pixelSize: Theme.subheadlineSize
            font.weight: Theme.semiboldWeight
        }
        Item { Layout.fillWidth: true }
        TextLabel {
            text: root.listState.countText
            color: Theme.secondary
            font.pixelSize: Theme.subheadlineSize
        }
        SymbolButton {
            objectName: "refreshSnapshots"
            symbol: "arrow.clockwise"
            size: Theme.bodySize
            onClicked: root.listState.refresh()
        }
    }

    Divider {}

    ListView {
        id: list
        objectName: "snapshotList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: root.listState.rows
        topMargin: 6
        bottomMargin: 6
        keyNavigationEnabled: false // the screen's arrow keys move the file selection
        T.ScrollBar.vertical: OverlayScrollBar {}

        delegate: ListRow {
            id: row

            required property string snapshotID
            required property string timeText
            required property string shortID
            required property string filesText
            required property bool selected

            width: ListView.view.width
            leftPadding: 16
            rightPadding: 16
            topPadding: 3
            bottomPadding: 3
            focusPolicy: Qt.NoFocus
            onClicked: {
                list.forceActiveFocus(Qt.MouseFocusReason)
                root.listState.pick(row.snapshotID)
            }

            background: Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                radius: 6
                color: row.selected ? Theme.alpha(Theme.accent, 0.18) : (row.hovered ? Theme.alpha(Theme.primary, 0.05) : "transparent")
            }

            contentItem: ColumnLayout {
                spacing: 3

                RowLayout {
                    Layout.fillWidth: true
                    TextLabel {
                        text: row.timeText
                        color: Theme.primary
                        font.pixelSize: Theme.calloutSize
                        font.weight: Theme.semiboldWeight
                    }
                    Item { Layout.fillWidth: true }
                    TextLabel {
                        text: row.shortID
                        // The secondary colour is too faint on the selection's tint.
                        color: row.selected ? Theme.primary : Theme.secondary
                        font.pixelSize: Theme.subheadlineSize
                        font.family: Theme.monospaceFamily
                    }
                }
                TextLabel {
                    visible: row.filesText.length > 0
                    text: row.filesText
                    color: row.selected ? Theme.primary : Theme.secondary
                    font.pixelSize: Theme.subheadlineSize
                }
            }
        }
    }
}
