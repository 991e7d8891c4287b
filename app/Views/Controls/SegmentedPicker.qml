import QtQuick
import QtQuick.Layouts
import Halvet

// A segmented picker without a visible label: one segment per title, the chosen one filled. The
// segments share the width equally; the picker asks for enough that the longest title keeps
// 10 points to its segment's edges. A segment whose entry in `marks` is true carries a red dot: it
// holds something to correct.
Rectangle {
    id: root

    property var titles: []
    property var marks: []
    property int currentIndex: 0

    signal activated(int index)

    // The widest segment's own width (its title in semibold, as when it is chosen, and its padding).
    readonly property real widestSegment: {
        let widest = 0
        for (let index = 0; index < segments.count; ++index) {
            const segment = segments.itemAt(index)
            if (segment)
                widest = Math.max(widest, segment.implicitWidth)
        }
        return widest
    }

    implicitHeight: 26
    implicitWidth: Math.max(200, segments.count * widestSegment + (segments.count - 1) * 2 + 4)
    radius: 6
    color: Theme.alpha(Theme.primary, 0.06)
    border.width: 1
    border.color: Theme.alpha(Theme.primary, 0.1)

    RowLayout {
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2

        Repeater {
            id: segments
            model: root.titles

            BareButton {
                id: segment

                required property int index
                required property string modelData
                readonly property bool chosen: index === root.currentIndex
                readonly property bool marked: root.marks[index] === true

                objectName: "segment" + index
                focusPolicy: Qt.TabFocus // a click leaves the keyboard focus where it was
                leftPadding: 10
                rightPadding: 10
                implicitWidth: Math.ceil(chosenWidth.advanceWidth) + (marked ? mark.width + 5 : 0) + leftPadding + rightPadding
                Layout.preferredWidth: root.widestSegment
                Layout.fillWidth: true
                Layout.fillHeight: true
                onClicked: root.activated(index)

                TextMetrics {
                    id: chosenWidth
                    text: segment.modelData
                    font.pixelSize: Theme.calloutSize
                    font.weight: Theme.semiboldWeight
                }

                contentItem: Item {
                    implicitWidth: title.implicitWidth + (segment.marked ? mark.width + 5 : 0)
                    implicitHeight: title.implicitHeight

                    TextLabel {
                        id: title
                        // Centred in the segment, the dot and the title together.
                        x: Math.max(segment.marked ? mark.width + 5 : 0,
                                    (parent.width - implicitWidth + (segment.marked ? mark.width + 5 : 0)) / 2)
                        width: Math.min(implicitWidth, parent.width - (segment.marked ? mark.width + 5 : 0))
                        height: parent.height
                        text: segment.modelData
                        color: Theme.primary
                        font.pixelSize: Theme.calloutSize
                        font.weight: segment.chosen ? Theme.semiboldWeight : Font.Normal
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        id: mark
                        objectName: "segmentMark" + segment.index
                        visible: segment.marked
                        x: title.x - width - 5
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7
                        height: 7
                        radius: 3.5
                        color: Theme.red
                    }
                }
                background: Rectangle {
                    radius: 5
                    // The fill of a bordered button: lighter than the track in both appearances.
                    color: segment.chosen ? Theme.buttonFill : "transparent"
                    border.width: segment.chosen ? 1 : 0
                    border.color: Theme.alpha(Theme.primary, 0.1)
                }
            }
        }
    }
}
