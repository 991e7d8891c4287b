import QtQuick

// A filled circle in a state colour.
Rectangle {
    property real diameter: 7

    implicitWidth: diameter
    implicitHeight: diameter
    width: diameter
    height: diameter
    radius: diameter / 2
}
