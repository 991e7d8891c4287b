import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Halvet

// The detail page of a storage location.
ScrollView {
    id: root

    required property LocationDetailViewState pageState
    readonly property LocationDetailCardsState cards: pageState.cards

    contentWidth: availableWidth
    contentHeight: page.implicitHeight + 44
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AsNeeded
    background: Rectangle { color: Theme.windowBackground }

    ColumnLayout {
        id: page
        x: 22
        y: 22
        width: root.availableWidth - 44
        spacing: 18

        LocationDetailHeader { pageState: root.pageState; Layout.fillWidth: true }
        LocationErrorRow {
            objectName: "errorRow"
            visible: root.pageState.showsErrorMessage
            message: root.pageState.errorMessage
            dismissText: root.pageState.dismissText
            onDismissed: root.pageState.dismissError()
            Layout.fillWidth: true
        }
        PlanDetailBanner {
            objectName: "statusBanner"
            visible: root.pageState.bannerKind.length > 0
            symbol: root.pageState.bannerSymbol
            symbolSize: Theme.title3Size + 4
            tint: root.pageState.bannerTint
            fillOpacity: root.pageState.bannerFillOpacity
            borderOpacity: 0.35
            radius: 12
            padding: 14
            rowSpacing: 12
            title: root.pageState.bannerTitle
            detail: root.pageState.bannerDetail
            detailSelectable: root.pageState.bannerDetailSelectable
            SmallButton {
                objectName: "bannerButton"
                visible: root.pageState.bannerButtonText.length > 0 && !root.pageState.bannerButtonProminent
                text: root.pageState.bannerButtonText
                onClicked: root.pageState.triggerBannerButton()
            }
            ProminentButton {
                objectName: "bannerProminentButton"
                visible: root.pageState.bannerButtonText.length > 0 && root.pageState.bannerButtonProminent
                text: root.pageState.bannerButtonText
                font.pixelSize: Theme.calloutSize
                onClicked: root.pageState.triggerBannerButton()
            }
        }
        Card {
            objectName: "autoMountRow"
            visible: root.cards.showsAutoMountRow
            Layout.fillWidth: true
            contentItem: RowLayout {
                spacing: 12
                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    Label { text: root.cards.autoMountTitle; color: Theme.primary; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                    Label { text: root.cards.autoMountSubtitle; color: Theme.secondary; font.pixelSize: Theme.calloutSize; wrapMode: Text.Wrap; Layout.fillWidth: true }
                }
                Switch {
                    objectName: "autoMountSwitch"
                    checked: root.cards.autoBackupOnMount
                    // The switch shows the stored value again until the save has been read back.
                    onToggled: {
                        root.cards.setAutoBackupOnMount(checked)
                        checked = Qt.binding(() => root.cards.autoBackupOnMount)
                    }
                }
            }
        }
        LocationMetricCards { cardsState: root.cards; Layout.fillWidth: true }
        Card {
            objectName: "linkedPlansCard"
            Layout.fillWidth: true
            contentItem: RowLayout {
                spacing: 12
                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    Label { text: root.cards.linkedPlansTitle; color: Theme.primary; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                    Label {
                        objectName: "linkedPlansLine"
                        text: root.cards.linkedPlansLine
                        color: Theme.secondary
                        font.pixelSize: Theme.calloutSize
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                SmallButton { objectName: "browseSnapshots"; text: root.cards.browseSnapshotsText; onClicked: root.cards.browseSnapshots() }
            }
        }
        LocationMaintenanceCard { cardState: root.pageState.maintenance; Layout.fillWidth: true }
    }

    DestructiveAlert {
        objectName: "soleDestinationAlert"
        visible: root.pageState.showsSoleDestinationAlert
        destructive: false
        title: root.pageState.soleDestinationTitle
        message: root.pageState.soleDestinationMessage
        cancelText: root.pageState.cancelText
        confirmText: root.pageState.switchPlanTargetText
        onClosed: root.pageState.closeSoleDestinationAlert()
        onConfirmed: root.pageState.switchPlanTarget()
    }
}
