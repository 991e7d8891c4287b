import QtQuick
import QtQuick.Layouts
import Halvet

// The location page's three metric cards side by side: storage and last backup, the integrity
// check, the key and recovery kit.
RowLayout {
    id: root

    required property LocationDetailCardsState cardsState

    spacing: 12

    Card {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.minimumHeight: 118
        Layout.fillHeight: true
        contentItem: ColumnLayout {
            spacing: 6
            TextLabel { text: root.cardsState.storageTitle; color: Theme.secondary; font.pixelSize: Theme.subheadlineSize; font.weight: Font.Medium }
            TextLabel {
                objectName: "snapshotText"
                text: root.cardsState.snapshotText
                color: Theme.primary
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.title3Size
                font.weight: Theme.semiboldWeight
            }
            TextLabel {
                text: root.cardsState.lastBackupText
                color: Theme.green
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Item { Layout.fillHeight: true }
        }
    }

    Card {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.minimumHeight: 118
        Layout.fillHeight: true
        contentItem: ColumnLayout {
            spacing: 8
            RowLayout {
                spacing: 6
                TextLabel { text: root.cardsState.integrityTitle; color: Theme.secondary; font.pixelSize: Theme.subheadlineSize; font.weight: Font.Medium }
                HelpPopoverButton { topic: "integrity_check" }
            }
            RowLayout {
                visible: root.cardsState.isCheckingThisLocation
                spacing: 8
                Spinner { running: parent.visible; implicitWidth: 16; implicitHeight: 16; padding: 0 }
                TextLabel { text: root.cardsState.runningCheckText; color: Theme.primary; font.pixelSize: Theme.calloutSize; font.weight: Font.Medium }
            }
            SmallButton {
                objectName: "cancelCheck"
                visible: root.cardsState.isCheckingThisLocation
                text: root.cardsState.cancelCheckText
                onClicked: root.cardsState.cancelCheck()
            }
            TextLabel {
                objectName: "checkSummary"
                visible: !root.cardsState.isCheckingThisLocation
                text: root.cardsState.checkStatusSummary
                color: root.cardsState.checkStatusColor
                font.pixelSize: Theme.bodySize
                font.weight: Theme.semiboldWeight
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Flow {
                visible: !root.cardsState.isCheckingThisLocation
                spacing: 6
                Layout.fillWidth: true
                SmallButton {
                    objectName: "checkNow"
                    text: root.cardsState.checkNowText
                    enabled: root.cardsState.canCheckNow
                    onClicked: root.cardsState.checkNow()
                }
                SmallButton {
                    objectName: "autoCheck"
                    text: root.cardsState.autoCheckText
                    onClicked: root.cardsState.toggleAutoCheck()
                }
            }
            TextLabel {
                objectName: "checkNowBlockedReason"
                visible: text.length > 0
                text: root.cardsState.checkNowBlockedReason
                color: Theme.secondary
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
                balanced: true
                Layout.fillWidth: true
            }
            Item { Layout.fillHeight: true }
        }
    }

    Card {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.minimumHeight: 118
        Layout.fillHeight: true
        contentItem: ColumnLayout {
            spacing: 8
            RowLayout {
                spacing: 6
                TextLabel { text: root.cardsState.keyTitle; color: Theme.secondary; font.pixelSize: Theme.subheadlineSize; font.weight: Font.Medium }
                HelpPopoverButton { topic: "recovery_kit" }
            }
            TextLabel {
                text: root.cardsState.keyFingerprintText
                color: Theme.secondary
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.calloutSize
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            SmallButton {
                objectName: "exportKit"
                text: root.cardsState.exportKitText
                onClicked: root.cardsState.exportRecoveryKit()
            }
            Item { Layout.fillHeight: true }
        }
    }
}
