import QtQuick
import QtQuick.Layouts
import Halvet

// A passphrase of the user's own: masked unless shown, with the draft kit export and the
// strength line.
ColumnLayout {
    id: root

    required property OnboardingWizardState wizardState
    readonly property OnboardingKeyStepState stepState: wizardState.keyStep
    readonly property KeyDraft keyDraft: wizardState.key
    readonly property var texts: wizardState.texts

    spacing: 6

    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        SecureField {
            objectName: "customKeyField"
            text: root.keyDraft.masterKey
            placeholderText: root.texts.customKeyPlaceholder
            echoMode: root.keyDraft.customKeyRevealed ? TextInput.Normal : TextInput.Password
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.calloutSize
            Layout.fillWidth: true
            onTextEdited: root.keyDraft.masterKey = text
        }
        SmallButton {
            objectName: "revealKeyButton"
            text: root.keyDraft.customKeyRevealed ? root.texts.hideKey : root.texts.showKey
            onClicked: root.keyDraft.customKeyRevealed = !root.keyDraft.customKeyRevealed
        }
        SmallButton {
            objectName: "customExportKitButton"
            text: root.texts.export
            enabled: root.stepState.customExportEnabled
            onClicked: root.stepState.exportDraftRecoveryKitPDF()
        }
    }

    TextLabel {
        objectName: "strengthLine"
        text: root.keyDraft.strengthText
        color: root.keyDraft.strengthIsHigh ? Theme.green : Theme.orange
        font.pixelSize: Theme.captionSize
        font.weight: Font.Medium
    }
}
