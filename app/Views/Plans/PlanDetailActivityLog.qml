import QtQuick
import QtQuick.Layouts
import Halvet

// The plan page's activity-log card: a header that expands it, with the count and Export Logs…,
// and the newest entries while expanded.
Card {
    id: root

    required property PlanDetailActivityLogState logState

    padding: 0
    Layout.fillWidth: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10

            BareButton {
                objectName: "logDisclosure"
                Layout.fillWidth: true
                onClicked: {
                    logBody.animating = true
                    animationEnd.restart()
                    root.logState.toggle()
                }
                contentItem: RowLayout {
                    spacing: 8
                    SymbolImage { symbol: root.logState.chevronSymbol; tint: Theme.secondary; size: Theme.subheadlineSize }
                    SymbolImage { symbol: "terminal"; tint: Theme.secondary; size: Theme.calloutSize + 2 }
                    TextLabel { text: root.logState.title; color: Theme.primary; font.pixelSize: Theme.calloutSize; font.weight: Theme.semiboldWeight; elide: Text.ElideRight }
                    TextLabel {
                        text: root.logState.countText
                        color: Theme.secondary
                        font.pixelSize: Theme.subheadlineSize
                        font.family: Theme.digitsFamily
                        leftPadding: 7; rightPadding: 7; topPadding: 1; bottomPadding: 1
                        background: Rectangle { radius: height / 2; color: Theme.alpha(Theme.primary, 0.06) }
                    }
                    Item { Layout.fillWidth: true }
                }
            }
            SmallButton {
                objectName: "exportLogs"
                text: root.logState.exportText
                font.weight: Font.Medium
                icon.source: Theme.symbolSource("square.and.arrow.up", Theme.primary)
                icon.width: 12
                icon.height: 12
                icon.color: "transparent"
                onClicked: root.logState.exportLogs()
            }
        }

        // The entries open and close in a short eased animation of the card's height; entries
        // that arrive while the log is open show at once.
        Item {
            id: logBody
            objectName: "logBody"
            property bool animating: false
            visible: implicitHeight > 0
            clip: true
            implicitHeight: root.logState.isExpanded ? body.implicitHeight : 0
            Layout.fillWidth: true
            Behavior on implicitHeight {
                enabled: logBody.animating
                NumberAnimation { duration: 160; easing.type: Easing.InOutQuad }
            }
            Timer { id: animationEnd; interval: 200; onTriggered: logBody.animating = false }

            ColumnLayout {
                id: body
                width: parent.width
                spacing: 0

                Divider {}
                TextLabel {
                    visible: root.logState.rows.length === 0
                    text: root.logState.emptyText
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    padding: 14
                    Layout.fillWidth: true
                }
                ColumnLayout {
                    visible: root.logState.rows.length > 0
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.margins: 14
                    Repeater {
                        model: root.logState.rowModel
                        RowLayout {
                            id: entry
                            required property var modelData
                            spacing: 10
                            Layout.fillWidth: true
                            TextLabel {
                                text: entry.modelData.time
                                color: Theme.secondary
                                font.pixelSize: Theme.subheadlineSize
                                font.family: Theme.digitsFamily
                                Layout.preferredWidth: 72
                                Layout.alignment: Qt.AlignTop
                            }
                            TextEdit {
                                text: entry.modelData.message
                                color: entry.modelData.color
                                readOnly: true
                                selectByMouse: true
                                font.pixelSize: Theme.calloutSize
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }
        }
    }
}
