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
        id: keyColumn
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

        // The recovery kit's note, in a room kept for it while the key is entered here: nothing
        // moves when it comes. Until it does, the room says quietly where the key is.
        TextLabel {
            id: note
            objectName: "recoveryKitNotice"
            readonly property bool filled: root.keyDraft.recoveryKitNotice.length > 0
            visible: root.sheetState.entersMasterKey
            text: filled ? root.keyDraft.recoveryKitNotice : root.sheetState.texts.autofillHint
            color: filled ? Theme.green : Theme.tertiary
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.Wrap
            balanced: true
            verticalAlignment: Text.AlignTop
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(noteRoom.implicitHeight, implicitHeight)
        }
        // The note as it would read, laid out as it would be: its height is the room kept.
        TextLabel {
            id: noteRoom
            visible: false
            width: keyColumn.width
            text: root.sheetState.recoveryKitNoteRoom
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.Wrap
            balanced: true
        }
    }
}
