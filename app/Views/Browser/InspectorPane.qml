import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvet

// The selected node: its header and details, the folder's restore button, or a file's version
// history with preview and restore per version and for the browsed snapshot.
ColumnLayout {
    id: root

    required property InspectorPaneState inspectorState

    spacing: 14

    TextLabel {
        visible: !root.inspectorState.hasSelection
        text: root.inspectorState.placeholderText
        color: Theme.secondary
        font.pixelSize: Theme.captionSize
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Layout.fillHeight: true
    }

    Rectangle {
        visible: root.inspectorState.hasSelection
        Layout.fillWidth: true
        implicitHeight: 110
        radius: 10
        color: Theme.alpha(Theme.primary, 0.03)

        ColumnLayout {
            anchors.centerIn: parent
            spacing: 8
            SymbolImage {
                objectName: "inspectorSymbol"
                symbol: root.inspectorState.headerSymbol
                tint: Theme.accent
                size: Theme.largeTitleSize + 8
                Layout.alignment: Qt.AlignHCenter
            }
            TextLabel {
                text: root.inspectorState.headerCaption
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }

    ColumnLayout {
        visible: root.inspectorState.hasSelection
        spacing: 4
        Layout.fillWidth: true

        TextLabel {
            text: root.inspectorState.nameText
            color: Theme.primary
            font.pixelSize: Theme.bodySize
            font.weight: Theme.semiboldWeight
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            Layout.fillWidth: true
        }
        TextLabel {
            visible: text.length > 0
            text: root.inspectorState.sizeText
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
        }
        TextLabel {
            visible: text.length > 0
            text: root.inspectorState.modifiedText
            color: Theme.secondary
            font.pixelSize: Theme.subheadlineSize
        }
        TextLabel {
            text: root.inspectorState.pathText
            color: Theme.secondary
            font.pixelSize: Theme.subheadlineSize
            font.family: Theme.monospaceFamily
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 3
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }

    // A folder: its restore button at the foot.
    Item {
        visible: root.inspectorState.hasSelection && root.inspectorState.isFolder
        Layout.fillHeight: true
    }
    ProminentButton {
        objectName: "restoreFolder"
        visible: root.inspectorState.hasSelection && root.inspectorState.isFolder
        enabled: root.inspectorState.restoreEnabled
        text: root.inspectorState.restoreFolderText
        font.pixelSize: Theme.calloutSize
        Layout.alignment: Qt.AlignHCenter
        onClicked: root.inspectorState.restoreFolder()
    }

    // Anything else: the version history and the action buttons.
    Divider { visible: root.inspectorState.hasSelection && !root.inspectorState.isFolder }
    ColumnLayout {
        visible: root.inspectorState.hasSelection && !root.inspectorState.isFolder
        spacing: 6
        Layout.fillWidth: true
        Layout.fillHeight: true

        RowLayout {
            Layout.fillWidth: true
            TextLabel {
                text: root.inspectorState.versionTitle
                color: Theme.secondary
                font.pixelSize: Theme.subheadlineSize
                font.weight: Theme.semiboldWeight
            }
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "compare"
                kind: "plain"
                padding: 2
                text: root.inspectorState.compareText
                enabled: root.inspectorState.compareEnabled
                opacity: enabled ? 1 : 0.45 // a flat button's text alone does not look disabled
                font.pixelSize: Theme.calloutSize
                onClicked: root.inspectorState.compare()
            }
        }
        RowLayout {
            visible: root.inspectorState.versionContent === "scanning"
            spacing: 6
            Spinner {
                running: parent.visible
                implicitWidth: 16
                implicitHeight: 16
            }
            TextLabel {
                text: root.inspectorState.scanningText
                color: Theme.secondary
                font.pixelSize: Theme.subheadlineSize
            }
        }
        TextLabel {
            visible: root.inspectorState.versionContent === "hint"
            text: root.inspectorState.hintText
            color: Theme.secondary
            font.pixelSize: Theme.subheadlineSize
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        ListView {
            objectName: "versions"
            visible: root.inspectorState.versionContent === "list"
            Layout.fillWidth: true
            // The height the pane leaves free, scrolling where its rows need more.
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: root.inspectorState.versionRows
            T.ScrollBar.vertical: OverlayScrollBar { policy: T.ScrollBar.AsNeeded }

            delegate: Rectangle {
                id: version

                required property var modelData
                required property int index

                width: ListView.view.width
                implicitHeight: versionRow.implicitHeight + 12
                radius: 6
                color: Theme.alpha(Theme.primary, 0.03)

                RowLayout {
                    id: versionRow
                    anchors.fill: parent
                    anchors.margins: 6
                    spacing: 6

                    ColumnLayout {
                        spacing: 1
                        RowLayout {
                            spacing: 4
                            TextLabel {
                                text: version.modelData.shortID
                                color: Theme.primary
                                font.pixelSize: Theme.subheadlineSize
                                font.family: Theme.monospaceFamily
                                font.weight: Theme.semiboldWeight
                            }
                            // A status pill's capsule and tint, which read at 4.5:1 on the row.
                            StatusPill {
                                objectName: "diffTag"
                                visible: version.modelData.modified
                                text: root.inspectorState.diffText
                                tint: Theme.orange
                                font.weight: Font.Normal
                                leftPadding: 4
                                rightPadding: 4
                                topPadding: 0
                                bottomPadding: 0
                            }
                        }
                        TextLabel {
                            text: version.modelData.timeText
                            color: Theme.secondary
                            font.pixelSize: Theme.subheadlineSize
                        }
                    }
                    Item { Layout.fillWidth: true }
                    SymbolButton {
                        visible: version.modelData.canPreview
                        symbol: "eye"
                        tint: Theme.accent
                        size: Theme.bodySize
                        onClicked: root.inspectorState.previewVersion(version.index)
                    }
                    SymbolButton {
                        symbol: "arrow.down.doc"
                        tint: Theme.accent
                        size: Theme.bodySize
                        enabled: root.inspectorState.restoreEnabled
                        opacity: enabled ? 1 : 0.4
                        onClicked: root.inspectorState.restoreVersion(version.index)
                    }
                }
            }
        }
    }
    // Without a list, the hint or the progress stays at the top.
    Item {
        visible: root.inspectorState.hasSelection && !root.inspectorState.isFolder
                 && root.inspectorState.versionContent !== "list"
        Layout.fillHeight: true
    }
    ColumnLayout {
        visible: root.inspectorState.hasSelection && !root.inspectorState.isFolder
        spacing: 8
        Layout.fillWidth: true

        PushButton {
            objectName: "preview"
            visible: root.inspectorState.showsPreview
            text: root.inspectorState.previewText
            icon.source: Theme.symbolSource("eye", Theme.primary)
            icon.width: Theme.calloutSize
            icon.height: Theme.calloutSize
            enabled: root.inspectorState.previewEnabled
            font.pixelSize: Theme.calloutSize
            Layout.fillWidth: true
            onClicked: root.inspectorState.preview()
        }
        ProminentButton {
            objectName: "restoreFile"
            text: root.inspectorState.restoreFileText
            enabled: root.inspectorState.restoreEnabled
            font.pixelSize: Theme.calloutSize
            Layout.alignment: Qt.AlignHCenter
            onClicked: root.inspectorState.restoreFile()
        }
    }
}
