import QtQuick
import QtQuick.Layouts
import Halvet

// A passphrase of the user's own, in clear as the user must record it (as the add-location sheet
// shows it), with the draft kit export and the strength line.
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
        TechnicalTextField {
            objectName: "customKeyField"
            text: root.keyDraft.masterKey
            placeholderText: root.texts.customKeyPlaceholder
            Layout.fillWidth: true
            onTextEdited: root.keyDraft.masterKey = text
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
