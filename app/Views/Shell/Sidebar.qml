import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvet

// The main window's left column: the plans and the storage locations, and the footer with the
// settings and the engine.
Rectangle {
    id: root

    required property SidebarState sidebarState

    color: Theme.sidebarBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ScrollArea {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            T.ScrollBar.horizontal.policy: T.ScrollBar.AlwaysOff
            contentWidth: availableWidth

            ColumnLayout {
                width: scroll.availableWidth - 24
                x: 12
                y: 12
                spacing: 18

                SidebarSection {
                    title: root.sidebarState.plansTitle
                    objectName: "sidebarPlans"
                    actionText: root.sidebarState.newPlanText
                    actionEnabled: root.sidebarState.canAdd
                    actionBlockedReason: root.sidebarState.addBlockedReason
                    emptyText: root.sidebarState.noPlansText
                    rows: root.sidebarState.planRows
                    rowModel: root.sidebarState.planModel
                    onActionTriggered: root.sidebarState.newPlan()
                    onRowClicked: id => root.sidebarState.selectPlan(id)
                    Layout.fillWidth: true
                }
                SidebarSection {
                    title: root.sidebarState.locationsTitle
                    objectName: "sidebarLocations"
                    actionText: root.sidebarState.addLocationText
                    actionEnabled: root.sidebarState.canAdd
                    actionBlockedReason: root.sidebarState.addBlockedReason
                    emptyText: root.sidebarState.noLocationsText
                    rows: root.sidebarState.locationRows
                    rowModel: root.sidebarState.locationModel
                    locations: true
                    onActionTriggered: root.sidebarState.addLocation()
                    onRowClicked: id => root.sidebarState.selectLocation(id)
                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                }
            }
        }

        Divider {}

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10

            PushButton {
                objectName: "sidebarSettings"
                kind: "plain"
                text: root.sidebarState.settingsText
                icon.source: Theme.symbolSource("gearshape", Theme.primary)
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                onClicked: root.sidebarState.openSettings()
            }
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "sidebarEngine"
                kind: "plain"
                text: root.sidebarState.engineText
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.calloutSize
                foreground: Theme.secondary
                onClicked: root.sidebarState.openAbout()
            }
        }
    }
}
