import QtQuick
import QtQuick.Layouts
import Halvet

// The wizard's four step pills: the current one on the accent colour, unreachable ones in the
// placeholder colour on no fill (their text still reads; fading the whole pill would not).
RowLayout {
    id: root

    required property OnboardingWizardState wizardState

    spacing: 8

    Repeater {
        model: root.wizardState.pills

        BareButton {
            id: pill

            required property var modelData

            objectName: "stepPill" + modelData.step
            enabled: modelData.reachable
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            leftPadding: 12
            rightPadding: 12
            topPadding: 9
            bottomPadding: 9
            onClicked: root.wizardState.selectPill(modelData.step)

            contentItem: TextLabel {
                text: pill.modelData.title
                color: pill.modelData.current ? Theme.accentForeground
                     : pill.modelData.reachable ? Theme.secondary : Theme.tertiary
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            background: Rectangle {
                radius: 10
                color: pill.modelData.current ? Theme.accentFill
                     : pill.modelData.reachable ? Theme.alpha(Theme.primary, 0.04) : "transparent"
                border.width: pill.modelData.current ? 0 : 1
                border.color: Theme.alpha(Theme.primary, 0.08)
            }
        }
    }
}
