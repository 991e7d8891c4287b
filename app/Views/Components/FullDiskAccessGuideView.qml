import QtQuick
import QtQuick.Layouts
import Halvet

// The file-access guide: as a sheet (header, guide, footer; 620 points wide) or embedded in the
// first-run wizard (the guide alone). It re-checks every second while it is on screen.
SheetScaffold {
    id: root

    required property FullDiskAccessGuideViewState guideState
    property bool asModalSheet: true

    hasHeader: asModalSheet
    hasFooter: asModalSheet

    Component.onCompleted: guideState.active = true
    Component.onDestruction: guideState.active = false
    Binding { target: root.guideState; property: "windowVisibility"; value: root.Window.visibility }

    // The header and the footer are made only for the sheet: the wizard never shows them.
    header: Loader {
        active: root.asModalSheet
        sourceComponent: SheetHeader {
            symbol: "folder.fill"
            symbolTint: root.guideState.stateColor
            title: root.guideState.title
            closable: root.guideState.hasCloseAction
            onCloseRequested: root.guideState.close()
        }
    }

    content: ColumnLayout {
        spacing: 14

        Card {
            padding: 16
            Layout.fillWidth: true

            // A column, not a layout: its wrapped texts take their height from the card's width
            // in one pass.
            contentItem: Column {
                id: guideColumn
                spacing: 10

                TextLabel {
                    width: guideColumn.width
                    text: root.guideState.whyTitle
                    color: Theme.primary
                    font.pixelSize: Theme.bodySize
                    font.weight: Theme.semiboldWeight
                    wrapMode: Text.Wrap
                }
                TextLabel {
                    width: guideColumn.width
                    text: root.guideState.explanation
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                    balanced: true
                }
                // The steps, the first with the sandbox command below it, whole on one line
                // with its Copy button.
                TextLabel {
                    width: guideColumn.width
                    text: root.guideState.firstStep
                    color: Theme.primary
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                }
                CopyableCommand {
                    x: 14
                    width: guideColumn.width - 14
                    command: root.guideState.sandboxCommand
                    copyText: root.guideState.copyCommandText
                    onCopyRequested: root.guideState.copyCommand()
                }
                TextLabel {
                    width: guideColumn.width
                    text: root.guideState.secondStep
                    color: Theme.primary
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                }
                PushButton {
                    objectName: "revealHomeFolder"
                    text: root.guideState.revealText
                    onClicked: root.guideState.reveal()
                }
            }
        }

        Rectangle {
            radius: 10
            color: root.guideState.statusLineFill
            border.width: 1
            border.color: root.guideState.statusLineBorder
            implicitHeight: statusRow.implicitHeight + 20
            Layout.fillWidth: true

            RowLayout {
                id: statusRow
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 10

                StatusDot {
                    diameter: 9
                    color: root.guideState.stateColor
                }
                TextLabel {
                    objectName: "fdaStatusText"
                    text: root.guideState.statusText
                    color: root.guideState.statusTextColor
                    font.pixelSize: Theme.calloutSize
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                PushButton {
                    text: root.guideState.recheckText
                    font.pixelSize: Theme.subheadlineSize
                    onClicked: root.guideState.recheck()
                }
            }
        }
    }

    footer: Loader {
        active: root.asModalSheet
        sourceComponent: RowLayout {
            TextLabel {
                text: root.guideState.footerNote
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            ProminentButton {
                objectName: "fdaDone"
                text: root.guideState.doneText
                onClicked: root.guideState.done()
            }
            // Return is Done.
            Shortcut {
                sequences: ["Return", "Enter"]
                enabled: root.asModalSheet && root.visible
                onActivated: root.guideState.done()
            }
        }
    }
}
