import QtQuick
import QtQuick.Layouts
import Halvet

// The connection card of the location sheets: the provider's name with the connection test,
// whose verdict shows beside the button that asked for it in a room of its own (the fields below
// never move when it comes or goes), and the provider's fields.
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
    // The row of the title, the verdict and the test's button.
    readonly property Item headerRow: header

    borderOpacity: 0.08

    ColumnLayout {
        width: parent.width
        spacing: 10

        // The test sits in the card's first row, in sight at a sheet's first size whatever the
        // provider's fields below need.
        RowLayout {
            id: header
            spacing: 8
            Layout.fillWidth: true
            TextLabel {
                text: root.title
                color: Theme.primary
                font.pixelSize: Theme.calloutSize
                font.weight: Theme.semiboldWeight
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 3
            }
            TestVerdictLabel {
                id: verdictLabel
                objectName: "testVerdict"
                message: root.verdict
                success: root.verdictIsSuccess
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 3
                onMessageChanged: if (message.length > 0) Qt.callLater(root.verdictShown, this)
            }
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
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 3
            }
            SmallButton {
                objectName: "testCancelButton"
                visible: root.testing
                text: root.cancelText
                Layout.alignment: Qt.AlignTop
                onClicked: root.cancelRequested()
            }
        }

        ProviderFormFieldsView {
            formState: root.formState
            Layout.fillWidth: true
        }
    }
}
