import QtQuick
import QtQuick.Layouts
import Halvet

// The detail pane without a selected plan or location.
Item {
    id: root

    required property ContentViewState viewState

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 460)
        spacing: 10

        SymbolImage {
            symbol: "shield.lefthalf.filled"
            tint: Theme.secondary
            size: 44
            Layout.alignment: Qt.AlignHCenter
        }
        TextLabel {
            text: root.viewState.welcomeTitle
            color: Theme.primary
            font.pixelSize: Theme.title2Size
            font.weight: Theme.semiboldWeight
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        TextLabel {
            objectName: "welcomeDescription"
            text: LineBalance.keepingPathsWhole(root.viewState.welcomeDescription)
            color: Theme.secondary
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
            balanced: true
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        RowLayout {
            visible: root.viewState.offersSetup
            spacing: 10
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6

            ProminentButton {
                objectName: "openSetupWizard"
                text: root.viewState.openWizardText
                onClicked: root.viewState.openSetupWizard()
            }
            PushButton {
                objectName: "addLocation"
                text: root.viewState.addLocationText
                onClicked: root.viewState.addLocation()
            }
        }
    }
}
