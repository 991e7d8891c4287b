import QtQuick
import QtQuick.Templates as T
import Halvet

// A busy indicator: a ring of dots in the secondary colour, fading around as it turns.
T.BusyIndicator {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 2

    contentItem: Item {
        id: ring

        implicitWidth: 24
        implicitHeight: 24
        opacity: control.running ? 1 : 0
        // The ring turns a dot at a time, eight steps a second: the dots stay in place and the
        // fade runs round them. A frame is drawn for each step only.
        property int step: 0
        rotation: step * 45

        Repeater {
            model: 8

            Rectangle {
                required property int index
                readonly property real dot: Math.max(2, ring.width / 6)
                x: ring.width / 2 - dot / 2 + (ring.width / 2 - dot / 2) * Math.sin(index * Math.PI / 4)
                y: ring.height / 2 - dot / 2 - (ring.height / 2 - dot / 2) * Math.cos(index * Math.PI / 4)
                width: dot
                height: dot
                radius: dot / 2
                color: Theme.secondary
                opacity: 0.25 + 0.75 * index / 7
            }
        }

        NumberAnimation on step {
            running: control.running && control.visible
            from: 0
            to: 8
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
