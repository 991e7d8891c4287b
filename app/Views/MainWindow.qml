import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: window
    objectName: "main"
    width: 1100
    height: 720
    minimumWidth: 860
    minimumHeight: 560
    visible: true
    title: "Halvet"

    Label {
        anchors.centerIn: parent
        text: "Halvet"
        font.pixelSize: 26
        font.bold: true
    }
}
