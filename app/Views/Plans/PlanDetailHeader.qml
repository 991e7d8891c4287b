import QtQuick
import QtQuick.Layouts
import Halvet

// The plan page's header: name and schedule pill over the run summary, then Edit Plan… and the
// backup button.
RowLayout {
    id: root

    required property PlanDetailHeaderState headerState

    spacing: 14

    ColumnLayout {
        spacing: 6
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop

        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            TextLabel {
                text: root.headerState.name
                color: Theme.primary
                font.pixelSize: Theme.title2Size
                font.weight: Theme.semiboldWeight
                elide: Text.ElideRight
                Layout.minimumWidth: 40
            }
            BareButton {
                objectName: "schedulePill"
                onClicked: root.headerState.toggleSchedule()
                contentItem: StatusPill {
                    text: root.headerState.scheduleStatusText
                    tint: root.headerState.scheduleStatusColor
                    leftPadding: 10; rightPadding: 10
                    background: Rectangle { radius: height / 2; color: Theme.alpha(root.headerState.scheduleStatusColor, 0.14) }
                }
            }
            Item { Layout.fillWidth: true; Layout.preferredWidth: 0 }
        }
        TextLabel {
            text: root.headerState.summaryText
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }

    // The buttons, and under them why Back Up Now is off: the line keeps its room, so that
    // nothing moves when it comes or goes.
    ColumnLayout {
        spacing: 4
        Layout.alignment: Qt.AlignTop

        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignRight
            PushButton { objectName: "editPlan"; text: root.headerState.editPlanText; onClicked: root.headerState.editPlan() }
            PushButton {
                objectName: "cancelBackup"
                visible: root.headerState.showsCancel
                text: root.headerState.backupButtonText
                icon.source: Theme.symbolSource(root.headerState.backupButtonSymbol, Theme.red)
                icon.width: 11
                icon.height: 11
                icon.color: "transparent"
                destructive: true
                onClicked: root.headerState.triggerBackupButton()
            }
            ProminentButton {
                objectName: "backUpNow"
                visible: !root.headerState.showsCancel
                text: root.headerState.backupButtonText
                icon.source: Theme.symbolSource(root.headerState.backupButtonSymbol, Theme.accentForeground)
                icon.width: 11
                icon.height: 11
                icon.color: "transparent"
                enabled: root.headerState.canBackUpNow
                onClicked: root.headerState.triggerBackupButton()
            }
        }
        TextLabel {
            objectName: "backUpBlockedReason"
            text: root.headerState.backUpBlockedReason
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            horizontalAlignment: Text.AlignRight
            Layout.alignment: Qt.AlignRight
            Layout.preferredHeight: oneLine.implicitHeight
        }
        // The height of one line of the shown language.
        TextLabel {
            id: oneLine
            visible: false
            text: Theme.lineSample
            font.pixelSize: Theme.calloutSize
        }
    }
}
