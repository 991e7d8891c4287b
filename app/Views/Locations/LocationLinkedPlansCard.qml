import QtQuick
import QtQuick.Layouts
import Halvet

// The plans that back up to a location, and Browse Snapshots.
Card {
    id: root

    required property LocationDetailCardsState cardsState

    objectName: "linkedPlansCard"

    contentItem: RowLayout {
        spacing: 12
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            TextLabel { text: root.cardsState.linkedPlansTitle; color: Theme.primary; font.pixelSize: Theme.bodySize; font.weight: Theme.semiboldWeight }
            TextLabel {
                objectName: "linkedPlansLine"
                text: root.cardsState.linkedPlansLine
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        SmallButton {
            objectName: "browseSnapshots"
            text: root.cardsState.browseSnapshotsText
            onClicked: root.cardsState.browseSnapshots()
        }
    }
}
