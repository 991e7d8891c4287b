import QtQuick
import Halvet

// The frame of a card or panel: 14 points of inset, a fill of the primary colour at low opacity,
// a 1-point border inside the edge and rounded corners (12 for page-wide cards, 10 for small
// cards, 8 for rows and small groups).
Panel {
    id: root

    property real radius: 12
    property real fillOpacity: 0.03
    property real borderOpacity: 0.09

    padding: 14

    background: Rectangle {
        radius: root.radius
        color: Theme.alpha(Theme.primary, root.fillOpacity)
        border.width: 1
        border.color: Theme.alpha(Theme.primary, root.borderOpacity)
    }
}
