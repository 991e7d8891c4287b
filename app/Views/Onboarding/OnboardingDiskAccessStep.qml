import QtQuick
import QtQuick.Layouts
import Halvet

// Step 1: the file-access guide, then "Set up later" and Next, both to step 2.
ColumnLayout {
    id: root

    required property OnboardingWizardState wizardState
    readonly property var texts: wizardState.texts

    spacing: 14

    TextLabel {
        text: root.texts.step1Heading
        color: Theme.primary
        font.pixelSize: Theme.headlineSize
        font.weight: Theme.headlineWeight
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    FullDiskAccessGuideView {
        guideState: root.wizardState.fdaGuide
        asModalSheet: false
        Layout.fillWidth: true
    }

}
