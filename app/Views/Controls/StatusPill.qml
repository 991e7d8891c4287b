import QtQuick
import Halvet

// A short status text in a capsule tinted with its state colour. The tint is light enough that the
// text reads at 4.5:1 also in a card, whose own fill lies under it.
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
        color: Theme.alpha(root.tint, 0.1)
    }
}
