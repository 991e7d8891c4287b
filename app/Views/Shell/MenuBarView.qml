import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Halvet

// The tray popover's content, 356 points wide: what runs, the plans, pause and navigation.
Pane {
    id: root

    required property MenuBarViewState viewState

    width: 356
    padding: 15
    background: null

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            StatusDot {
                diameter: 9
                color: root.viewState.statusColor
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true

                Label {
                    objectName: "popoverHeadline"
                    text: root.viewState.headline
                    color: Theme.primary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "popoverSubtitle"
                    text: root.viewState.subtitle
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
            }
            Button {
                objectName: "popoverPrimary"
                text: root.viewState.primaryButtonText
                enabled: root.viewState.primaryButtonEnabled
                highlighted: !root.viewState.primaryButtonCancels
                palette.button: root.viewState.primaryButtonCancels ? Theme.controlColors.button : Theme.accent
                palette.buttonText: root.viewState.primaryButtonCancels ? Theme.controlColors.buttonText : "white"
                font.pixelSize: Theme.subheadlineSize
                onClicked: root.viewState.triggerPrimaryButton()
            }
        }

        ProgressBar {
            visible: root.viewState.showsProgress
            from: 0
            to: 1
            value: root.viewState.progress
            Layout.fillWidth: true
        }

        Divider {}

        ScrollView {
            id: plans
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(planColumn.implicitHeight, 190)
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            contentWidth: availableWidth

            ColumnLayout {
                id: planColumn
                width: plans.availableWidth
                spacing: 8

                Repeater {
                    model: root.viewState.planRows

                    ColumnLayout {
                        id: plan
                        required property var modelData
                        spacing: 4
                        Layout.fillWidth: true

                        RowLayout {
                            Layout.fillWidth: true

                            Label {
                                text: plan.modelData.name
                                color: Theme.primary
                                font.pixelSize: Theme.bodySize
                                font.weight: Font.Medium
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Layout.fillWidth: true
                            }
                            Label {
                                text: plan.modelData.scheduleStatus
                                color: Theme.secondary
                                font.pixelSize: Theme.subheadlineSize
                            }
                            Button {
                                visible: plan.modelData.showsRunButton
                                text: root.viewState.runText
                                font.pixelSize: Theme.subheadlineSize
                                onClicked: root.viewState.runPlan(plan.modelData.planID)
                            }
                        }

                        Repeater {
                            model: plan.modelData.destinations

                            RowLayout {
                                id: destination
                                required property var modelData
                                spacing: 6
                                Layout.fillWidth: true

                                StatusDot {
                                    diameter: 6
                                    color: destination.modelData.dotColor
                                }
                                Label {
                                    text: destination.modelData.name
                                    color: Theme.secondary
                                    font.pixelSize: Theme.calloutSize
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    Layout.fillWidth: true
                                }
                                Label {
                                    text: destination.modelData.statusText
                                    color: destination.modelData.statusColor
                                    font.pixelSize: Theme.calloutSize
                                }
                            }
                        }
                    }
                }
            }
        }

        Divider {}

        RowLayout {
            spacing: 6
            Layout.fillWidth: true

            Button {
                visible: root.viewState.globallyPaused
                flat: true
                text: root.viewState.resumeScheduleText
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                onClicked: root.viewState.resumeSchedule()
            }
            Button {
                visible: !root.viewState.globallyPaused
                text: root.viewState.pauseOneHourText
                font.pixelSize: Theme.subheadlineSize
                onClicked: root.viewState.pauseOneHour()
            }
            Button {
                visible: !root.viewState.globallyPaused
                text: root.viewState.pauseUntilMorningText
                font.pixelSize: Theme.subheadlineSize
                onClicked: root.viewState.pauseUntilMorning()
            }
            Item { Layout.fillWidth: true }
            Button {
                flat: true
                text: root.viewState.settingsText
                font.pixelSize: Theme.calloutSize
                onClicked: root.viewState.openSettings()
            }
        }

        Divider {}

        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: "popoverRestoreFiles"
                flat: true
                enabled: root.viewState.restoreFilesEnabled
                text: root.viewState.restoreFilesText
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                onClicked: root.viewState.restoreFiles()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "popoverOpenApp"
                flat: true
                text: root.viewState.openAppText
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                onClicked: root.viewState.openApp()
            }
            Button {
                objectName: "popoverQuit"
                flat: true
                text: root.viewState.quitText
                font.pixelSize: Theme.calloutSize
                palette.buttonText: Theme.red
                onClicked: root.viewState.quit()
            }
        }
    }
}
