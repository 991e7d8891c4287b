import QtQuick
import QtQuick.Layouts
import Halvet

// The generated key: "Crockford Base32" with Regenerate, Copy and the draft kit export, over the
// key itself, selectable.
ColumnLayout {
    id: root

    required property OnboardingWizardState wizardState
    readonly property OnboardingKeyStepState stepState: wizardState.keyStep
    readonly property KeyDraft keyDraft: wizardState.key
    readonly property var texts: wizardState.texts

    spacing: 8

    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        TextLabel {
            text: "Crockford Base32"
            color: Theme.primary
            font.pixelSize: Theme.calloutSize
            font.weight: Theme.semiboldWeight
        }
        Item { Layout.fillWidth: true }
        SmallButton {
            objectName: "regenerateButton"
            text: root.texts.regenerate
            onClicked: root.keyDraft.regenerate()
        }
        SmallButton {
            objectName: "copyKeyButton"
            text: root.texts.copy
            onClicked: root.keyDraft.copyKey()
        }
        SmallButton {
            objectName: "exportKitButton"
            text: root.texts.export
            onClicked: root.stepState.exportDraftRecoveryKitPDF()
        }
    }

    Rectangle {
        radius: 8
        color: Theme.textBackground
        implicitHeight: keyText.implicitHeight
        Layout.fillWidth: true

        TextEdit {
            id: keyText
            objectName: "generatedKey"
            width: parent.width
            padding: 10
            readOnly: true
            selectByMouse: true
            text: root.keyDraft.masterKey
            color: Theme.primary
            selectionColor: Theme.controlColors.highlight
            selectedTextColor: Theme.controlColors.highlightedText
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.calloutSize
            wrapMode: TextEdit.WrapAnywhere
        }
    }
}
