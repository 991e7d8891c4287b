import QtQuick
import QtQuick.Layouts
import Halvet

// The plan editor's sources: pickers, the list of paths and the typed path.
ColumnLayout {
    id: root

    required property PlanEditorSourcesTabState tabState

    spacing: 12

    RowLayout {
        spacing: 8
        TextLabel {
            text: root.tabState.hintText
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        ProminentButton {
            objectName: "chooseFolder"
            text: root.tabState.chooseFolderText
            font.pixelSize: Theme.calloutSize
            onClicked: root.tabState.pick(true)
        }
        SmallButton { objectName: "addFile"; text: root.tabState.addFileText; onClicked: root.tabState.pick(false) }
        SmallButton { objectName: "devConfigs"; text: root.tabState.devConfigsText; onClicked: root.tabState.addDeveloperConfigs() }
    }

    Card {
        visible: root.tabState.isEmpty
        radius: 10
        borderOpacity: 0
        Layout.fillWidth: true
        TextLabel { text: root.tabState.emptyText; color: Theme.secondary; font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap; width: parent.width }
    }

    ColumnLayout {
        visible: !root.tabState.isEmpty
        spacing: 6
        Layout.fillWidth: true

        Repeater {
            model: root.tabState.rows

            Card {
                id: row
                required property int index
                required property var modelData
                radius: 8
                fillOpacity: 0.04
                borderOpacity: 0
                leftPadding: 10; rightPadding: 10; topPadding: 8; bottomPadding: 8
                Layout.fillWidth: true

                RowLayout {
                    anchors.fill: parent
                    spacing: 8
                    SymbolImage { symbol: row.modelData.symbol; tint: Theme.accent; size: Theme.bodySize + 2 }
                    // The path takes the room it needs first; where a link leads gets what is left.
                    TextLabel {
                        text: row.modelData.path
                        color: Theme.primary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: Theme.bodySize
                        elide: Text.ElideMiddle
                        Layout.fillWidth: true
                        Layout.maximumWidth: Math.ceil(implicitWidth) + 1
                    }
                    TextLabel {
                        text: row.modelData.linkTarget
                        Layout.preferredWidth: 0
                        color: Theme.secondary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: Theme.calloutSize
                        elide: Text.ElideMiddle
                        Layout.fillWidth: true
                    }
                    PushButton {
                        text: root.tabState.removeText
                        kind: "plain"
                        font.pixelSize: Theme.calloutSize
                        destructive: true
                        onClicked: root.tabState.remove(row.index)
                    }
                }
            }
        }
    }

    TextLabel {
        objectName: "removedSourcesNotice"
        visible: text.length > 0
        text: root.tabState.removedSourcesNotice
        color: Theme.orange
        font.pixelSize: Theme.subheadlineSize
        wrapMode: Text.Wrap
        balanced: true
        Layout.fillWidth: true
    }

    RowLayout {
        spacing: 8
        TechnicalTextField {
            objectName: "manualPath"
            property bool takesReturn: true
            text: root.tabState.manualPathInput
            placeholderText: root.tabState.manualPathPlaceholder
            font.pixelSize: Theme.bodySize
            Layout.fillWidth: true
            onTextEdited: root.tabState.manualPathInput = text
            Keys.onReturnPressed: root.tabState.commitManualPath()
            Keys.onEnterPressed: root.tabState.commitManualPath()
        }
        PushButton {
            objectName: "addPath"
            text: root.tabState.addPathText
            enabled: root.tabState.canCommitManualPath
            onClicked: root.tabState.commitManualPath()
        }
    }
}
