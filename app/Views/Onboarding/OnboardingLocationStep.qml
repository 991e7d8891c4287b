import QtQuick
import QtQuick.Layouts
import Halvet

// Step 2: new or existing repository, the provider tiles, the provider form with the connection
// test, Back and Next.
ColumnLayout {
    id: root

    required property OnboardingWizardState wizardState
    readonly property OnboardingLocationStepState stepState: wizardState.location
    readonly property KeyDraft keyDraft: wizardState.key
    readonly property var texts: wizardState.texts

    spacing: 14

    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            TextLabel {
                text: root.texts.step2Title
                color: Theme.primary
                font.pixelSize: Theme.headlineSize
                font.weight: Theme.headlineWeight
            }
            TextLabel {
                text: root.texts.step2Subtitle
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        SmallButton {
            objectName: "autofillButton"
            visible: root.wizardState.modeIsImport
            text: root.texts.autofill
            onClicked: root.stepState.chooseRecoveryKit()
        }
        SegmentedPicker {
            objectName: "modePicker"
            titles: [root.texts.modeNew, root.texts.modeImport]
            currentIndex: root.wizardState.modeIsImport ? 1 : 0
            Layout.preferredWidth: Math.max(240, implicitWidth)
            onActivated: index => root.wizardState.modeIsImport = index === 1
        }
    }

    TextLabel {
        visible: root.wizardState.modeIsImport && root.keyDraft.recoveryKitNotice.length > 0
        text: root.keyDraft.recoveryKitNotice
        color: Theme.green
        font.pixelSize: Theme.calloutSize
        wrapMode: Text.Wrap
        padding: 10
        Layout.fillWidth: true
        background: Rectangle { radius: 8; color: Theme.alpha(Theme.green, 0.1) }
    }

    ProviderTileGrid {
        tiles: root.stepState.tiles
        Layout.fillWidth: true
        onPicked: preset => root.stepState.pickPreset(preset)
    }

    Card {
        borderOpacity: 0.08
        Layout.fillWidth: true

        ColumnLayout {
            width: parent.width
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                TextLabel {
                    text: root.texts.presetName
                    color: Theme.primary
                    font.pixelSize: Theme.calloutSize
                    font.weight: Theme.semiboldWeight
                    Layout.alignment: Qt.AlignTop
                }
                Item { Layout.fillWidth: true }
                // Its two lines' room is kept whether an outcome shows or not: the form below
                // stays where it is when one comes or goes.
                TestVerdictLabel {
                    objectName: "verificationLine"
                    message: root.stepState.verificationText
                    success: root.stepState.verificationIsGood
                    Layout.maximumWidth: 480
                    Layout.alignment: Qt.AlignTop
                }
            }

            ProviderFormFieldsView {
                formState: root.stepState.form
                Layout.fillWidth: true
            }

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                PushButton {
                    objectName: "testButton"
                    text: root.texts.test
                    enabled: root.stepState.testEnabled
                    onClicked: root.stepState.startConnectionTest()
                }
                Spinner {
                    visible: root.stepState.isTesting
                    running: visible
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                }
                SmallButton {
                    objectName: "testCancelButton"
                    visible: root.stepState.isTesting
                    text: root.texts.cancel
                    onClicked: root.stepState.cancelConnectionTest()
                }
            }
        }
    }
}
