import QtQuick
import Halvet

// A short status text in a capsule tinted with its state colour.
TextLabel {
    id: root

    property color tint: Theme.secondary

    color: tint
    font.pixelSize: Theme.subheadlineSize
    font.weight: Font.Medium
    elide: Text.ElideRight
    maximumLineCount: 1
    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3

    background: Rectangle {
        radius: height / 2
        color: Theme.alpha(root.tint, 0.12)
    }
}
