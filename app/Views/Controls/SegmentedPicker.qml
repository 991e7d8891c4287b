import QtQuick
import QtQuick.Layouts
import Halvet

// A segmented picker without a visible label: one segment per title, the chosen one filled. A
// segment whose entry in `marks` is true carries a red dot: it holds something to correct.
Rectangle {
    id: root

    property var titles: []
    property var marks: []
    property int currentIndex: 0

    signal activated(int index)

    implicitHeight: 26
    implicitWidth: 200
    radius: 6
    color: Theme.alpha(Theme.primary, 0.06)
    border.width: 1
    border.color: Theme.alpha(Theme.primary, 0.1)

    RowLayout {
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2

        Repeater {
            model: root.titles

            BareButton {
                id: segment

                required property int index
                required property string modelData
                readonly property bool chosen: index === root.currentIndex

                objectName: "segment" + index
                focusPolicy: Qt.TabFocus // a click leaves the keyboard focus where it was
                Layout.fillWidth: true
                Layout.fillHeight: true
                onClicked: root.activated(index)

                readonly property bool marked: root.marks[index] === true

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
