import QtQuick
import QtQuick.Controls
import Halvet

AppWindow {
    id: window
    objectName: "main"
    width: 1120
    height: 700
    minimumWidth: 920
    minimumHeight: 590
    title: "Halvet"

    Label {
        anchors.centerIn: parent
        text: "Halvet"
        color: Theme.primary
        font.pixelSize: Theme.largeTitleSize
        font.bold: true
    }
}
