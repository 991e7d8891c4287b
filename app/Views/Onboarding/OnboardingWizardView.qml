import QtQuick
import QtQuick.Layouts
import Halvet

// The first-run wizard: header, step pills, error banner and the current step, in a scroll view
// at most 880 points wide, and the step's way back and forward in a footer pinned below it.
Rectangle {
    id: root

    required property OnboardingWizardState wizardState
    // At launch the step comes in the frame after the first.
    property bool stepHeld: false
    readonly property var texts: wizardState.texts

    color: Theme.windowBackground

    ScrollArea {
        id: scroll
        objectName: "onboardingScroll"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footerDivider.top
        contentWidth: availableWidth
        contentHeight: content.implicitHeight + 56

        ColumnLayout {
            id: content
            width: Math.min(880, scroll.availableWidth - 56)
            x: Math.max(28, (scroll.availableWidth - width) / 2)
            y: 28
            spacing: 20

            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    SheetInitialFocusSuppressor {
                        updateToken: root.wizardState.focusToken
                        Layout.preferredWidth: 0
                        Layout.preferredHeight: 0
                    }
                    TextLabel {
                        text: root.texts.title
                        color: Theme.primary
                        font.pixelSize: Theme.title2Size
                        font.weight: Theme.semiboldWeight
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    TextLabel {
                        text: root.texts.subtitle
                        color: Theme.secondary
                        font.pixelSize: Theme.calloutSize
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                PushButton {
                    objectName: "backToMainButton"
                    visible: root.wizardState.showsBackToMain
                    text: root.texts.backToMain
                    onClicked: root.wizardState.backToMain()
                }
            }

            Divider {}

            OnboardingStepPills {
                wizardState: root.wizardState
                Layout.fillWidth: true
            }

            OnboardingErrorBanner {
                visible: root.wizardState.hasError
                message: root.wizardState.errorMessage
                dismissText: root.texts.dismiss
                Layout.fillWidth: true
                onDismissed: root.wizardState.dismissError()
            }

            // Each step is compiled when it is first shown.
            Loader {
                Layout.fillWidth: true

                readonly property int step: root.wizardState.step
                readonly property bool held: root.stepHeld

                onStepChanged: show()
                onHeldChanged: show()
                Component.onCompleted: show()

                function show() {
                    if (held) {
                        source = ""
                        return
                    }
                    const file = step === 1 ? "OnboardingDiskAccessStep.qml"
                               : step === 2 ? "OnboardingLocationStep.qml"
                               : step === 3 ? "OnboardingKeyStep.qml" : "OnboardingPlanStep.qml"
                    setSource(file, {wizardState: Qt.binding(() => root.wizardState)})
                }
            }
        }
    }

    Divider {
        id: footerDivider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        anchors.bottomMargin: 14
    }

    OnboardingStepFooter {
        id: footer
        objectName: "onboardingFooter"
        wizardState: root.wizardState
        width: content.width
        height: item ? item.implicitHeight : 0
        x: content.x
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
    }
}
