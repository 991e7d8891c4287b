import QtQuick
import QtQuick.Layouts
import Halvet

// The detail page of a storage location.
ScrollArea {
    id: root

    required property LocationDetailViewState pageState
    readonly property LocationDetailCardsState cards: pageState.cards

    contentWidth: availableWidth
    contentHeight: page.implicitHeight + 44
    clip: true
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
            cause: root.pageState.bannerCause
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
        LocationAutoMountRow { cardsState: root.cards; visible: root.cards.showsAutoMountRow; Layout.fillWidth: true }
        LocationMetricCards { cardsState: root.cards; Layout.fillWidth: true }
        LocationLinkedPlansCard { cardsState: root.cards; Layout.fillWidth: true }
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
