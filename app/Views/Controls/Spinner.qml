import QtQuick
import QtQuick.Templates as T
import Halvet

// A busy indicator: a ring of dots in the secondary colour, fading around as it turns.
T.BusyIndicator {
    id: control

    // The dots' colour; a spinner on a filled background (a selected row) takes its text colour.
    property color color: Theme.secondary

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 2

    // For a spinner beside figures that change about as often as it steps: it then steps in the
    // frames those changes draw anyway instead of in frames of its own. A change half a step or
    // more after the last step takes the next step now; an earlier one puts the next step off to
    // a step's time from now, when the next change is likely to come.
    function stepWithChange() {
        if (!stepper.running)
            return
        if (Date.now() - ring.steppedAt >= stepper.interval / 2)
            ring.advance()
        else
            stepper.restart()
    }

    contentItem: Item {
        id: ring

        implicitWidth: 24
        implicitHeight: 24
        opacity: control.running ? 1 : 0
        // The ring turns a dot at a time, eight steps a second: the dots stay in place and the
        // fade runs round them. A timer moves it, so the window wakes and draws a frame for each
        // step only (an animation would wake it for every frame the screen could show).
        property int step: 0
        property double steppedAt: 0
        rotation: step * 45

        function advance() {
            step = (step + 1) % 8
            steppedAt = Date.now()
            stepper.restart()
        }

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
                color: control.color
                opacity: 0.25 + 0.75 * index / 7
            }
        }

        Timer {
            id: stepper
            interval: 125
            repeat: true
            running: control.running && control.visible
            onTriggered: ring.advance()
        }
    }
}
