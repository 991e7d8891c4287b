import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvet

// The tray popover's content, 356 points wide: what runs, the plans, pause and navigation.
Panel {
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
            // The room the dot and the button leave, whatever the texts' lengths; a column as
            // tall as the lines its texts draw (a column layout kept the height of one line).
            Column {
                spacing: 2
                Layout.fillWidth: true
                Layout.preferredWidth: 0

                TextLabel {
                    objectName: "popoverHeadline"
                    text: root.viewState.headline
                    color: Theme.primary
                    font.pixelSize: Theme.bodySize
                    font.weight: Theme.semiboldWeight
                    // A failure's headline and the line naming what failed take a second line
                    // rather than lose their words beside the button.
                    wrapMode: Text.Wrap
                    balanced: true
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    width: parent.width
                }
                TextLabel {
                    objectName: "popoverSubtitle"
                    // What failed and how, each on a line of its own when both do not fit on one.
                    text: LineBalance.breakingAtSeparators(root.viewState.subtitle, font, width)
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                    balanced: true
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    width: parent.width
                }
            }
            PushButton {
                objectName: "popoverPrimary"
                text: root.viewState.primaryButtonText
                enabled: root.viewState.primaryButtonEnabled
                kind: root.viewState.primaryButtonCancels ? "bordered" : "prominent"
                font.pixelSize: Theme.subheadlineSize
                onClicked: root.viewState.triggerPrimaryButton()
            }
        }

        ProgressMeter {
            visible: root.viewState.showsProgress
            from: 0
            to: 1
            value: root.viewState.progress
            Layout.fillWidth: true
        }

        Divider {}

        ScrollArea {
            id: plans
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(planColumn.implicitHeight, 190)
            T.ScrollBar.horizontal.policy: T.ScrollBar.AlwaysOff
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

                            TextLabel {
                                text: plan.modelData.name
                                color: Theme.primary
                                font.pixelSize: Theme.bodySize
                                font.weight: Font.Medium
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Layout.fillWidth: true
                            }
                            TextLabel {
                                text: plan.modelData.scheduleStatus
                                color: Theme.secondary
                                font.pixelSize: Theme.subheadlineSize
                            }
                            PushButton {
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
                                TextLabel {
                                    text: destination.modelData.name
                                    color: Theme.secondary
                                    font.pixelSize: Theme.calloutSize
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    Layout.fillWidth: true
                                }
                                TextLabel {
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

            PushButton {
                visible: root.viewState.globallyPaused
                kind: "plain"
                text: root.viewState.resumeScheduleText
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                onClicked: root.viewState.resumeSchedule()
            }
            PushButton {
                visible: !root.viewState.globallyPaused
                text: root.viewState.pauseOneHourText
                font.pixelSize: Theme.subheadlineSize
                onClicked: root.viewState.pauseOneHour()
            }
            PushButton {
                visible: !root.viewState.globallyPaused
                text: root.viewState.pauseUntilMorningText
                font.pixelSize: Theme.subheadlineSize
                onClicked: root.viewState.pauseUntilMorning()
            }
            Item { Layout.fillWidth: true }
            PushButton {
                kind: "plain"
                text: root.viewState.settingsText
                font.pixelSize: Theme.calloutSize
                onClicked: root.viewState.openSettings()
            }
        }

        Divider {}

        RowLayout {
            Layout.fillWidth: true

            PushButton {
                objectName: "popoverRestoreFiles"
                kind: "plain"
                enabled: root.viewState.restoreFilesEnabled
                text: root.viewState.restoreFilesText
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                onClicked: root.viewState.restoreFiles()
            }
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "popoverOpenApp"
                kind: "plain"
                text: root.viewState.openAppText
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                onClicked: root.viewState.openApp()
            }
            PushButton {
                objectName: "popoverQuit"
                kind: "plain"
                text: root.viewState.quitText
                font.pixelSize: Theme.calloutSize
                destructive: true
                onClicked: root.viewState.quit()
            }
        }
    }
}
