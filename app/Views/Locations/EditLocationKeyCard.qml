import QtQuick
import QtQuick.Layouts
import Halvet

// The key card of the edit-location sheet: a stored master key cannot change here; the card
// shows its fingerprint and where it is kept, and offers the recovery-kit export. A master key
// the keyring lacks is entered here, typed or filled from the recovery kit.
Card {
    id: root

    required property EditLocationSheetState sheetState
    readonly property KeyDraft keyDraft: sheetState.key

    padding: 12
    borderOpacity: 0.08

    ColumnLayout {
        width: parent.width
        spacing: 8

        RowLayout {
            spacing: 12
            Layout.fillWidth: true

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

        RowLayout {
            visible: root.sheetState.entersMasterKey
            spacing: 8
            Layout.fillWidth: true

            SecureField {
                objectName: "masterKeyField"
                text: root.keyDraft.importPassphrase
                placeholderText: root.sheetState.texts.keyPlaceholder
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.calloutSize
                Layout.fillWidth: true
                onTextEdited: root.keyDraft.importPassphrase = text
            }
            SmallButton {
                objectName: "autofillButton"
                text: root.sheetState.texts.autofill
                onClicked: root.sheetState.chooseRecoveryKit()
            }
        }

        TextLabel {
            visible: root.sheetState.entersMasterKey && root.keyDraft.recoveryKitNotice.length > 0
            text: root.keyDraft.recoveryKitNotice
            color: Theme.green
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
