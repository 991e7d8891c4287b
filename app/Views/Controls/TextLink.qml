import QtQuick
import Halvet

// A text that acts as a link: the accent colour, a pointing hand, `activated` on a click.
TextLabel {
    id: link

    signal activated()

    color: Theme.accent
    font.pixelSize: Theme.calloutSize
    font.weight: Font.Medium

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: link.activated()
    }
}
