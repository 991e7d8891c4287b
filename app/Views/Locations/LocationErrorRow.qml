import QtQuick
import QtQuick.Layouts
import Halvet

// The view model's error message across the location page, with Dismiss.
Panel {
    id: root

    property string message: ""
    property string dismissText: ""

    signal dismissed()

    padding: 12

    background: Rectangle {
        radius: 10
        color: Theme.alpha(Theme.red, 0.09)
    }

    contentItem: RowLayout {
        spacing: 10
        SymbolImage { symbol: "exclamationmark.triangle.fill"; tint: Theme.red; size: Theme.bodySize + 2 }
        SelectableText {
            text: root.message
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "dismissError"
            text: root.dismissText
            kind: "plain"
            onClicked: root.dismissed()
        }
    }
}
