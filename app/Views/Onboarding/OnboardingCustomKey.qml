import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Halvet

// A passphrase of the user's own: masked unless shown, with the draft kit export and the
// strength line.
ColumnLayout {
    id: root

    required property OnboardingWizardState wizardState
    readonly property var texts: wizardState.texts

    spacing: 6

    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        SecureField {
            objectName: "customKeyField"
            text: root.wizardState.masterKey
            placeholderText: root.texts.customKeyPlaceholder
            echoMode: root.wizardState.customKeyRevealed ? TextInput.Normal : TextInput.Password
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.calloutSize
            Layout.fillWidth: true
            onTextEdited: root.wizardState.masterKey = text
        }
        SmallButton {
            objectName: "revealKeyButton"
            text: root.wizardState.customKeyRevealed ? root.texts.hideKey : root.texts.showKey
            onClicked: root.wizardState.customKeyRevealed = !root.wizardState.customKeyRevealed
        }
        SmallButton {
            objectName: "customExportKitButton"
            text: root.texts.export
            enabled: root.wizardState.customExportEnabled
            onClicked: root.wizardState.exportDraftRecoveryKitPDF()
        }
    }

    Label {
        objectName: "strengthLine"
        text: root.wizardState.strengthText
        color: root.wizardState.strengthIsHigh ? Theme.green : Theme.orange
        font.pixelSize: Theme.captionSize
        font.weight: Font.Medium
    }
}
