import QtQuick
import QtQuick.Layouts
import Halvet

// The location page's last card: prune by a retention preset, clear stale locks, remove the
// location; and the prune and removal confirmations.
Card {
    id: root

    required property LocationMaintenanceCardState cardState

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            spacing: 12
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                TextLabel {
                    text: root.cardState.title
                    color: Theme.primary
                    font.pixelSize: Theme.bodySize
                    font.weight: Theme.semiboldWeight
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                TextLabel {
                    text: root.cardState.subtitle
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                    balanced: true
                    Layout.fillWidth: true
                }
            }

            RowLayout {
                spacing: 8
                Layout.alignment: Qt.AlignTop
                SmallButton {
                    objectName: "pruneMenu"
                    enabled: root.cardState.canPrune
                    onClicked: pruneMenu.popup(this, 0, height)
                    contentItem: RowLayout {
                        spacing: 3
                        TextLabel {
                            text: root.cardState.pruneMenuText
                            color: Theme.primary
                            font.pixelSize: Theme.calloutSize
                        }
                        SymbolImage {
                            symbol: "chevron.down"
                            tint: Theme.primary
                            size: Theme.captionSize
                        }
                    }
                }
                SmallButton {
                    objectName: "unlock"
                    text: root.cardState.unlockText
                    enabled: root.cardState.canUnlock
                    onClicked: root.cardState.unlock()
                }
                SmallButton {
                    objectName: "removeLocation"
                    text: root.cardState.removeText
                    destructive: true
                    onClicked: root.cardState.remove()
                }
            }
        }

        RowLayout {
            objectName: "pruneWorkingOut"
            visible: root.cardState.isWorkingOutPrune
            spacing: 6
            Layout.fillWidth: true
            Spinner {
                running: parent.visible
                implicitWidth: 16
                implicitHeight: 16
                padding: 0
            }
            TextLabel {
                text: root.cardState.pruneWorkingOutText
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        SmallButton {
            objectName: "cancelPrune"
            visible: root.cardState.offersCancelPrune
            text: root.cardState.cancelPruneText
            onClicked: root.cardState.cancelPrune()
        }

        TextLabel {
            objectName: "pruneWait"
            visible: text.length > 0
            text: root.cardState.pruneWaitText
            color: Theme.orange
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        TextLabel {
            objectName: "pruneBlockedReason"
            visible: text.length > 0
            text: root.cardState.pruneBlockedReason
            color: Theme.secondary
            font.pixelSize: Theme.captionSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        TextLabel {
            objectName: "retentionSummary"
            visible: text.length > 0
            text: root.cardState.retentionSummary
            color: Theme.green
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    PopupMenu {
        id: pruneMenu
        objectName: "pruneMenuPopup"

        Instantiator {
            model: root.cardState.pruneOptions
            delegate: PopupMenuItem {
                required property int index
                required property string modelData
                text: modelData
                onTriggered: root.cardState.choosePrunePreset(index)
            }
            onObjectAdded: (index, object) => pruneMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => pruneMenu.removeItem(object)
        }
    }

    DestructiveAlert {
        objectName: "pruneAlert"
        visible: root.cardState.showsPruneConfirmation
        title: root.cardState.pruneConfirmationTitle
        message: root.cardState.pruneConfirmationMessage
        warning: root.cardState.pruneConfirmationWarning
        cancelText: root.cardState.cancelText
        confirmText: root.cardState.pruneConfirmText
        onClosed: root.cardState.closePruneConfirmation()
        onConfirmed: root.cardState.confirmPrune()
    }

    DestructiveAlert {
        objectName: "removeAlert"
        visible: root.cardState.showsRemoveConfirmation
        title: root.cardState.removeConfirmationTitle
        message: root.cardState.removeConfirmationMessage
        cancelText: root.cardState.cancelText
        confirmText: root.cardState.removeConfirmText
        otherText: root.cardState.removeExportKitText
        onClosed: root.cardState.closeRemoveConfirmation()
        onConfirmed: root.cardState.confirmRemove()
        onOtherChosen: root.cardState.exportKitBeforeRemoval()
    }
}
