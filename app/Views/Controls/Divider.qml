import QtQuick
import QtQuick.Layouts
import Halvet

// A one-point separator line across its layout.
Rectangle {
    implicitHeight: 1
    implicitWidth: 1
    color: Theme.separator
    Layout.fillWidth: true
}
