import QtQuick
import QtQuick.Layouts
import Halvet

// Step 3: the new repository's key (generated, or a passphrase of the user's own) with the
// draft recovery kit, or the existing repository's passphrase; the confirmation; Back and Next.
ColumnLayout {
    id: root

    required property OnboardingWizardState wizardState
    readonly property OnboardingKeyStepState stepState: wizardState.keyStep
    readonly property KeyDraft keyDraft: wizardState.key
    readonly property var texts: wizardState.texts
    readonly property bool importing: wizardState.modeIsImport

    spacing: 14

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            RowLayout {
                spacing: 6
                TextLabel {
                    text: root.texts.step3Title
                    color: Theme.primary
                    font.pixelSize: Theme.headlineSize
                    font.weight: Theme.headlineWeight
                }
                HelpPopoverButton { topic: root.texts.step3HelpTopic }
            }
            TextLabel {
                text: root.texts.step3Subtitle
                color: Theme.secondary
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        SegmentedPicker {
            objectName: "keyKindPicker"
            visible: !root.importing
            titles: [root.texts.randomKey, root.texts.customKey]
            currentIndex: root.keyDraft.useRandomKey ? 0 : 1
            Layout.preferredWidth: Math.max(240, implicitWidth)
            onActivated: index => root.keyDraft.useRandomKey = index === 0
        }
    }

    Card {
        borderOpacity: 0.08
        Layout.fillWidth: true

        ColumnLayout {
            width: parent.width
            spacing: 10

            SecureField {
                objectName: "importPassphraseField"
                visible: root.importing
                text: root.keyDraft.importPassphrase
                placeholderText: root.texts.passphrasePlaceholder
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.calloutSize
                Layout.fillWidth: true
                onTextEdited: root.keyDraft.importPassphrase = text
            }

            OnboardingGeneratedKey {
                visible: !root.importing && root.keyDraft.useRandomKey
                wizardState: root.wizardState
                Layout.fillWidth: true
            }

            OnboardingCustomKey {
                visible: !root.importing && !root.keyDraft.useRandomKey
                wizardState: root.wizardState
                Layout.fillWidth: true
            }

            TextLabel {
                objectName: "exportNotice"
                visible: root.stepState.exportNotice.length > 0
                text: root.stepState.exportNotice
                color: Theme.green
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            TickBox {
                objectName: "keyConfirmedBox"
                text: root.texts.confirmation
                font.pixelSize: Theme.calloutSize
                checked: root.keyDraft.confirmed
                onToggled: root.keyDraft.confirmed = checked
            }
        }
    }

}
