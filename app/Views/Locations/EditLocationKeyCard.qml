import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Halvet

// The key card of the edit-location sheet: the master key cannot change here; the card shows
// its fingerprint and where it is kept, and offers the recovery-kit export.
Card {
    id: root

    required property EditLocationSheetState sheetState

    padding: 12
    borderOpacity: 0.08

    RowLayout {
        width: parent.width
        spacing: 12

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            RowLayout {
                spacing: 6
                TextLabel {
                    text: root.sheetState.texts.keyTitle
                    color: Theme.primary
                    font.pixelSize: Theme.calloutSize
                    font.weight: Theme.semiboldWeight
                }
                HelpPopoverButton { topic: "master_key" }
            }
            TextLabel {
                objectName: "keyLine"
                text: root.sheetState.keyLine
                color: Theme.secondary
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.calloutSize
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
        }

        SmallButton {
            objectName: "exportKitButton"
            text: root.sheetState.texts.exportKit
            onClicked: root.sheetState.exportRecoveryKit()
        }
    }
}
