import QtQuick
import QtQuick.Layouts
import Halvet

// The key section of the add-location sheet: the new repository's master key (generated or
// typed, with its strength) or the existing repository's passphrase with the recovery-kit
// autofill, and the confirmation that the key is kept safe.
Card {
    id: root

    required property AddRepositorySheetState sheetState
    readonly property KeyDraft keyDraft: sheetState.key
    readonly property var texts: sheetState.texts
    readonly property bool importing: sheetState.mode === "importExisting"
    readonly property Item confirmationBox: confirmation

    signal autofillRequested()

    borderOpacity: 0.08

    ColumnLayout {
        width: parent.width
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            TextLabel {
                text: root.texts.keyTitle
                color: Theme.primary
                font.pixelSize: Theme.calloutSize
                font.weight: Theme.semiboldWeight
            }
            HelpPopoverButton { topic: "master_key" }
            Item { Layout.fillWidth: true }
            SmallButton {
                objectName: "autofillButton"
                visible: root.importing
                text: root.texts.autofill
                onClicked: root.autofillRequested()
            }
            SegmentedPicker {
                objectName: "keyPicker"
                visible: !root.importing
                titles: [root.texts.randomKey, root.texts.customKey]
                currentIndex: root.keyDraft.useRandomKey ? 0 : 1
                Layout.preferredWidth: Math.max(210, implicitWidth)
                onActivated: index => root.keyDraft.useRandomKey = index === 0
            }
        }

        TextLabel {
            visible: root.importing && root.keyDraft.recoveryKitNotice.length > 0
            text: root.keyDraft.recoveryKitNotice
            color: Theme.green
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.Wrap
            balanced: true
            Layout.fillWidth: true
        }

        SecureField {
            objectName: "passphraseField"
            visible: root.importing
            text: root.keyDraft.importPassphrase
            placeholderText: root.texts.passphrasePlaceholder
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.calloutSize
            Layout.fillWidth: true
            onTextEdited: root.keyDraft.importPassphrase = text
        }

        GeneratedKeyBox {
            visible: !root.importing && root.keyDraft.useRandomKey
            sheetState: root.sheetState
            Layout.fillWidth: true
        }

        ColumnLayout {
            visible: !root.importing && !root.keyDraft.useRandomKey
            spacing: 6
            Layout.fillWidth: true
            TechnicalTextField {
                objectName: "customKeyField"
                text: root.keyDraft.masterKey
                placeholderText: root.texts.customKeyPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.keyDraft.masterKey = text
            }
            TextLabel {
                text: root.keyDraft.strengthText
                color: root.keyDraft.strengthIsHigh ? Theme.green : Theme.orange
                font.pixelSize: Theme.captionSize
                font.weight: Font.Medium
            }
        }

        TickBox {
            id: confirmation
            objectName: "keyConfirmedBox"
            text: root.texts.confirmation
            font.pixelSize: Theme.calloutSize
            checked: root.keyDraft.confirmed
            onToggled: root.keyDraft.confirmed = checked
        }
    }
}
