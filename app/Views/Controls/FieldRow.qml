import QtQuick
import QtQuick.Layouts
import Halvet

// A labelled row of a form: the label in the callout font and the secondary colour, the
// control below it.
ColumnLayout {
    id: root

    property string label: ""

    spacing: 4

    TextLabel {
        text: root.label
        color: Theme.secondary
        font.pixelSize: Theme.calloutSize
        elide: Text.ElideRight
        maximumLineCount: 1
        Layout.fillWidth: true
    }
}
