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

    // While a master key is entered here, the room the recovery kit's note takes when it comes,
    // as far as the note does not take it yet: the sheet keeps it under the card, so that its
    // height (and its place in the window) stays when the note shows.
    readonly property real noteRoomLeft: sheetState.entersMasterKey
        ? Math.max(0, keyColumn.spacing + noteRoom.implicitHeight - (note.visible ? keyColumn.spacing + note.height : 0))
        : 0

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

        TextLabel {
            id: note
            objectName: "recoveryKitNotice"
            visible: root.sheetState.entersMasterKey && root.keyDraft.recoveryKitNotice.length > 0
            text: root.keyDraft.recoveryKitNotice
            color: Theme.green
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.Wrap
            balanced: true
            Layout.fillWidth: true
        }
        // The height of the note's two lines, whatever their script.
        TextLabel {
            id: noteRoom
            visible: false
            text: "Ag日\nAg日"
            font.pixelSize: Theme.calloutSize
        }
    }
}
