import QtQuick

// A filled circle in a state colour; `ring`, when set, outlines it where the colour would not
// stand off what lies behind (a chosen row's fill).
Rectangle {
    property real diameter: 7
    property color ring: "transparent"

    readonly property real ringWidth: ring.a > 0 ? 1.5 : 0

    implicitWidth: diameter + 2 * ringWidth
    implicitHeight: implicitWidth
    width: implicitWidth
    height: implicitWidth
    radius: width / 2
    border.width: ringWidth
    border.color: ring
}
