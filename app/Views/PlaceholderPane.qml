import QtQuick
import QtQuick.Controls
import Halvet

// Stands in for a screen that is not built yet: its title, centred.
Item {
    id: root

    property string title: ""

    Label {
        anchors.centerIn: parent
        text: root.title
        color: Theme.secondary
        font.pixelSize: Theme.title2Size
        font.weight: Font.DemiBold
    }
}
