import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvet

// A read-only text sheet of the settings window (the open-source notices, the configuration
// audit): a title with a close symbol, the monospaced text wrapped in a scrolling area, and the
// copy and close buttons.
Sheet {
    id: root

    required property SettingsTextSheetState sheetState

    onDismissRequested: sheetState.close()

    SheetScaffold {
        anchors.fill: parent
        header: RowLayout {
            TextLabel {
                text: root.sheetState.title
                color: Theme.primary
                font.pixelSize: Theme.title3Size
                font.weight: Theme.semiboldWeight
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            SymbolButton {
                symbol: "xmark.circle.fill"
                onClicked: root.sheetState.close()
            }
        }
        content: Rectangle {
            radius: 10
            color: Theme.textBackground
            border.width: 1
            border.color: Theme.alpha(Theme.primary, 0.12)
            ScrollArea {
                id: scroller
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                T.ScrollBar.vertical.policy: T.ScrollBar.AlwaysOn
                T.ScrollBar.horizontal.policy: T.ScrollBar.AlwaysOff
                TextBox {
                    objectName: "sheetText"
                    text: root.sheetState.text
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    padding: 14
                    // The same margin from the scroll bar, whose lane is 12 px at its widest.
                    rightPadding: padding + 12
                    color: Theme.primary
                    font.pixelSize: Theme.calloutSize
                    font.family: Theme.monospaceFamily
                    background: null
                }
            }
        }
        footer: RowLayout {
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "copyButton"
                text: root.sheetState.copyText
                enabled: root.sheetState.canCopy
                onClicked: root.sheetState.copy()
            }
            ProminentButton {
                objectName: "closeButton"
                text: root.sheetState.closeText
                onClicked: root.sheetState.close()
            }
        }
    }
}
