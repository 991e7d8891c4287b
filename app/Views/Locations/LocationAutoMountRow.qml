import QtQuick
import QtQuick.Layouts
import Halvet

// The switch of a location on a removable drive that backs its plans up when the drive is mounted.
Card {
    id: root

    required property LocationDetailCardsState cardsState

    objectName: "autoMountRow"

    contentItem: RowLayout {
        spacing: 12
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            TextLabel { text: root.cardsState.autoMountTitle; color: Theme.primary; font.pixelSize: Theme.bodySize; font.weight: Theme.semiboldWeight }
            TextLabel {
                text: root.cardsState.autoMountSubtitle
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        ToggleSwitch {
            objectName: "autoMountSwitch"
            checked: root.cardsState.autoBackupOnMount
            // The switch shows the stored value again until the save has been read back.
            onToggled: {
                root.cardsState.setAutoBackupOnMount(checked)
                checked = Qt.binding(() => root.cardsState.autoBackupOnMount)
            }
        }
    }
}
