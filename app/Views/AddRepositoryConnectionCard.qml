import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Halvet

// The connection card of the add-location sheet: the provider's name with the test verdict, the
// provider's fields and the connection test.
Card {
    id: root

    required property AddRepositorySheetState sheetState
    readonly property var texts: sheetState.texts

    borderOpacity: 0.08

    ColumnLayout {
        width: parent.width
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: root.texts.presetName
                color: Theme.primary
                font.pixelSize: Theme.calloutSize
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            TestVerdictLabel {
                message: root.sheetState.testStatusMessage
                success: root.sheetState.testSuccess
                Layout.maximumWidth: 380
            }
        }

        ProviderFormFieldsView {
            formState: root.sheetState.form
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 8
            SmallButton {
                objectName: "testButton"
                text: root.texts.test
                enabled: root.sheetState.testEnabled
                onClicked: root.sheetState.startConnectionTest()
            }
            BusyIndicator {
                visible: root.sheetState.isTesting
                running: visible
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
            SmallButton {
                visible: root.sheetState.isTesting
                text: root.texts.testCancel
                onClicked: root.sheetState.cancelConnectionTest()
            }
        }
    }
}
