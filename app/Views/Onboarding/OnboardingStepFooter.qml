import QtQuick
import QtQuick.Layouts
import Halvet

// The current step's way back and forward, pinned below the wizard's scrolling content so that
// the window's edge never cuts it. Only the current step's buttons exist.
Loader {
    id: root

    required property OnboardingWizardState wizardState
    readonly property var texts: wizardState.texts

    sourceComponent: wizardState.step === 1 ? diskAccessRow
                   : wizardState.step === 2 ? locationRow
                   : wizardState.step === 3 ? keyRow : planRow

    Component {
        id: diskAccessRow
        RowLayout {
            spacing: 8
            PushButton {
                objectName: "setUpLaterButton"
                kind: "plain"
                text: root.texts.setUpLater
                foreground: Theme.secondary
                onClicked: root.wizardState.continueFromDiskAccess()
            }
            Item { Layout.fillWidth: true }
            ProminentButton {
                objectName: "nextToLocationButton"
                text: root.texts.nextToLocation
                onClicked: root.wizardState.continueFromDiskAccess()
            }
        }
    }
    Component {
        id: locationRow
        RowLayout {
            spacing: 8
            PushButton {
                objectName: "locationBackButton"
                text: root.texts.back
                onClicked: root.wizardState.backFromLocation()
            }
            // Why the step's way forward is off, beside it.
            TextLabel {
                objectName: "nextBlockedReason"
                text: root.wizardState.nextBlockedReason
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignRight
                Layout.fillWidth: true
            }
            ProminentButton {
                objectName: "nextToKeyButton"
                text: root.texts.nextToKey
                enabled: root.wizardState.location.connectionValid
                onClicked: root.wizardState.continueFromLocation()
            }
        }
    }
    Component {
        id: keyRow
        RowLayout {
            spacing: 8
            PushButton {
                objectName: "keyBackButton"
                text: root.texts.back
                onClicked: root.wizardState.backFromKey()
            }
            // Why the step's way forward is off, beside it.
            TextLabel {
                objectName: "nextBlockedReason"
                text: root.wizardState.nextBlockedReason
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignRight
                Layout.fillWidth: true
            }
            ProminentButton {
                objectName: "nextToPlanButton"
                text: root.texts.nextToPlan
                enabled: root.wizardState.keyStep.isValid
                onClicked: root.wizardState.continueFromKey()
            }
        }
    }
    Component {
        id: planRow
        RowLayout {
            spacing: 8
            PushButton {
                objectName: "planBackButton"
                text: root.texts.back
                onClicked: root.wizardState.backFromPlan()
            }
            // Why the step's way forward is off, beside it.
            TextLabel {
                objectName: "nextBlockedReason"
                text: root.wizardState.nextBlockedReason
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignRight
                Layout.fillWidth: true
            }
            Spinner {
                visible: root.wizardState.isFinishing
                running: visible
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                Layout.rightMargin: 6
            }
            ProminentButton {
                objectName: "finishButton"
                text: root.texts.finish
                enabled: root.wizardState.finishEnabled
                onClicked: root.wizardState.finish()
            }
        }
    }
}
