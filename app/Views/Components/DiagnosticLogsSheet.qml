import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvet

// The redacted diagnostic log: all entries or only warnings and errors, to read, copy, export or
// find on disk.
SheetScaffold {
    id: root

    required property DiagnosticLogsSheetState sheetState

    header: SheetHeader {
        spacing: 12
        title: root.sheetState.title
        subtitle: root.sheetState.subtitle
        onCloseRequested: root.sheetState.close()

        TabStrip {
            id: filter
            objectName: "logFilter"
            currentIndex: root.sheetState.errorsOnly ? 1 : 0
            onCurrentIndexChanged: root.sheetState.errorsOnly = currentIndex === 1
            // The tabs share the strip equally: wide enough for the longer label in both languages.
            Layout.preferredWidth: 320

            TabStripButton { text: root.sheetState.allEntriesText; font.pixelSize: Theme.calloutSize }
            TabStripButton { text: root.sheetState.warningsAndErrorsText; font.pixelSize: Theme.calloutSize }
        }
    }

    content: ColumnLayout {
        spacing: 12

        Rectangle {
            radius: 8
            color: Theme.alpha(Theme.green, 0.08)
            implicitHeight: notice.implicitHeight + 18
            Layout.fillWidth: true

            RowLayout {
                id: notice
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8

                SymbolImage {
                    symbol: "checkmark.shield.fill"
                    tint: Theme.green
                    size: Theme.calloutSize + 3
                }
                TextLabel {
                    text: root.sheetState.redactionNotice
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrollArea {
                id: reportScroll
                anchors.fill: parent
                T.ScrollBar.horizontal.policy: T.ScrollBar.AlwaysOff
                T.ScrollBar.vertical.policy: T.ScrollBar.AlwaysOn

                background: Rectangle {
                    radius: 10
                    color: Theme.textBackground
                    border.width: 1
                    border.color: Theme.alpha(Theme.primary, 0.12)
                }

                TextBox {
                    objectName: "logReport"
                    text: root.sheetState.reportText
                    readOnly: true
                    selectByMouse: true
                    selectByKeyboard: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.family: Theme.monospaceFamily
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primary
                    padding: 12
                    background: null
                }
            }

            RowLayout {
                objectName: "logLoading"
                visible: root.sheetState.loading
                anchors.centerIn: parent
                spacing: 8

                Spinner {
                    running: parent.visible
                    implicitWidth: 16
                    implicitHeight: 16
                    padding: 0
                }
                TextLabel {
                    text: root.sheetState.loadingText
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                }
            }
        }
    }

    footer: RowLayout {
        spacing: 10

        PushButton {
            text: root.sheetState.revealText
            onClicked: root.sheetState.revealLogFile()
        }
        Item { Layout.fillWidth: true }
        PushButton {
            objectName: "copyLogs"
            text: root.sheetState.copyText
            onClicked: root.sheetState.copyReport()
        }
        ProminentButton {
            visible: root.sheetState.exportAvailable
            text: root.sheetState.exportText
            onClicked: root.sheetState.exportReport()
        }
        PushButton {
            objectName: "closeLogs"
            text: root.sheetState.closeText
            onClicked: root.sheetState.close()
        }
    }
}
