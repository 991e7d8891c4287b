import QtQuick
import QtQuick.Layouts
import Halvet

// The wizard's error banner: the warning symbol, the message (selectable) and Dismiss.
Rectangle {
    id: root

    property string message: ""
    property string dismissText: ""

    signal dismissed()

    radius: 10
    color: Theme.alpha(Theme.red, 0.1)
    implicitHeight: row.implicitHeight + 24

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        SymbolImage {
            symbol: "exclamationmark.triangle.fill"
            tint: Theme.red
        }
        SelectableText {
            objectName: "onboardingErrorText"
            text: root.message
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "dismissErrorButton"
            kind: "plain"
            text: root.dismissText
            onClicked: root.dismissed()
        }
    }
}
