import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Halvet

// The connection card of the location sheets: the provider's name, the provider's fields and
// the connection test row, whose verdict shows beside the button that asked for it.
Card {
    id: root

    required property ProviderFormFieldsViewState formState
    required property string title
    property string verdict: ""
    property bool verdictIsSuccess: false
    required property string testText
    required property string cancelText
    property bool testEnabled: false
    property bool testing: false

    signal testRequested()
    signal cancelRequested()
    // A verdict came to show (or grew): the sheet scrolls it into sight.
    signal verdictShown(Item verdict)

    borderOpacity: 0.08

    ColumnLayout {
        width: parent.width
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            TextLabel {
                text: root.title
                color: Theme.primary
                font.pixelSize: Theme.calloutSize
                font.weight: Theme.semiboldWeight
            }
        }

        ProviderFormFieldsView {
            formState: root.formState
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            SmallButton {
                objectName: "testButton"
                text: root.testText
                enabled: root.testEnabled
                Layout.alignment: Qt.AlignTop
                onClicked: root.testRequested()
            }
            Spinner {
                visible: root.testing
                running: visible
                padding: 0
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
            SmallButton {
                objectName: "testCancelButton"
                visible: root.testing
                text: root.cancelText
                Layout.alignment: Qt.AlignTop
                onClicked: root.cancelRequested()
            }
            TestVerdictLabel {
                objectName: "testVerdict"
                message: root.verdict
                success: root.verdictIsSuccess
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                onHeightChanged: if (visible) Qt.callLater(root.verdictShown, this)
                onVisibleChanged: if (visible) Qt.callLater(root.verdictShown, this)
            }
        }
    }
}
