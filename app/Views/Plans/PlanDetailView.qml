import QtQuick
import QtQuick.Layouts
import Halvet

// The detail page of a backup plan.
ScrollArea {
    id: root
    objectName: "planPage"

    required property PlanDetailViewState pageState
    readonly property PlanDetailBannersState banners: pageState.banners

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

        PlanDetailHeader { headerState: root.pageState.header; Layout.fillWidth: true }
        // The progress card and the banners are made only while they show: most of the time
        // none does.
        Loader {
            active: root.banners.showsProgressCard
            visible: active
            Layout.fillWidth: true
            sourceComponent: PlanDetailProgressCard { cardState: root.pageState.progress }
        }
        Loader {
            active: root.banners.showsDeferral
            visible: active
            Layout.fillWidth: true
            sourceComponent: PlanDetailBanner {
                objectName: "deferralBanner"
                symbol: root.banners.deferralSymbol
                symbolSize: Theme.title3Size + 4
                borderOpacity: 0.35
                rowSpacing: 12
                textSpacing: 3
                title: root.banners.deferralTitle
                detail: root.banners.deferralDetail
                SmallButton {
                    visible: root.banners.showsBackUpAnyway
                    text: root.banners.backUpAnywayText
                    onClicked: root.banners.backUpAnyway()
                }
            }
        }
        Loader {
            active: root.banners.showsFullDiskAccess
            visible: active
            Layout.fillWidth: true
            sourceComponent: PlanDetailBanner {
                objectName: "fullDiskAccessBanner"
                symbol: "exclamationmark.shield.fill"
                symbolSize: Theme.title3Size + 4
                borderOpacity: 0.35
                padding: 14
                rowSpacing: 12
                textSpacing: 3
                title: root.banners.fullDiskAccessTitle
                detail: root.banners.fullDiskAccessDetail
                SmallButton { text: root.banners.fullDiskAccessDismissText; onClicked: root.banners.dismissFullDiskAccess() }
                ProminentButton { text: root.banners.fullDiskAccessGrantText; font.pixelSize: Theme.calloutSize; onClicked: root.banners.openFullDiskAccessGuide() }
            }
        }
        Loader {
            active: root.banners.showsError
            visible: active
            Layout.fillWidth: true
            sourceComponent: PlanDetailBanner {
                objectName: "errorBanner"
                symbol: "exclamationmark.triangle.fill"
                tint: Theme.red
                title: root.banners.errorTitle
                detail: root.banners.errorDetail
                detailSelectable: true
                ProminentButton {
                    objectName: "recoverButton"
                    visible: root.banners.recoveryText.length > 0
                    text: root.banners.recoveryText
                    font.pixelSize: Theme.calloutSize
                    onClicked: root.banners.recover()
                }
                PushButton { text: root.banners.dismissText; kind: "plain"; onClicked: root.banners.dismissError() }
            }
        }
        Loader {
            active: root.banners.showsWarning
            visible: active
            Layout.fillWidth: true
            sourceComponent: PlanDetailBanner {
                objectName: "warningBanner"
                symbol: "exclamationmark.circle.fill"
                fillOpacity: 0.12
                title: root.banners.warningTitle
                detail: root.banners.warningDetail
                SmallButton { text: root.banners.exportLogsText; onClicked: root.banners.exportLogs() }
                PushButton { text: root.banners.dismissText; kind: "plain"; onClicked: root.banners.dismissWarning() }
            }
        }
        Loader {
            active: root.banners.showsInterrupted
            visible: active
            Layout.fillWidth: true
            sourceComponent: PlanDetailBanner {
                objectName: "interruptedBanner"
                symbol: "exclamationmark.circle.fill"
                fillOpacity: 0.12
                title: root.banners.interruptedTitle
                detail: root.banners.interruptedDetail
                PushButton { text: root.banners.dismissText; kind: "plain"; onClicked: root.banners.dismissInterrupted() }
            }
        }
        Loader {
            active: root.banners.showsSkippedRetention
            visible: active
            Layout.fillWidth: true
            sourceComponent: PlanDetailBanner {
                objectName: "skippedRetentionBanner"
                symbol: "exclamationmark.circle.fill"
                fillOpacity: 0.12
                title: root.banners.skippedRetentionTitle
                detail: root.banners.skippedRetentionDetail
                cause: root.banners.skippedRetentionCause
                detailSelectable: true
                SmallButton {
                    objectName: "skippedRetentionUnlockButton"
                    visible: root.banners.skippedRetentionUnlockText.length > 0
                    text: root.banners.skippedRetentionUnlockText
                    onClicked: root.banners.unlockForSkippedRetention()
                }
                PushButton { text: root.banners.dismissText; kind: "plain"; onClicked: root.banners.dismissSkippedRetention() }
            }
        }
        PlanDetailFlow { flowState: root.pageState.flow; Layout.fillWidth: true }
        PlanDetailPolicyStrip { stripState: root.pageState.policy }
        PlanDetailActivityLog { logState: root.pageState.activityLog }
    }
}
