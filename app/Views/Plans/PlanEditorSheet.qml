import QtQuick
import QtQuick.Layouts
import Halvet

// The plan editor: title, name and automatic scheduling, the four tabs, and Delete, Cancel and
// Save. It sits in the main window's sheet, 640 points wide and, where the window has room, as
// tall (a little less in the smallest window), the same for every tab: the longest tabs fit
// without scrolling.
ColumnLayout {
    id: root

    required property PlanEditorSheetState sheetState

    implicitWidth: 640
    spacing: 0

    // Return saves, unless the field being typed in takes Return itself.
    readonly property Item focusedItem: Window.activeFocusItem
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && root.sheetState.canSave && !(root.focusedItem && root.focusedItem.takesReturn === true)
        onActivated: root.sheetState.save()
    }

    Panel {
        padding: 18
        Layout.fillWidth: true
        background: null

        contentItem: ColumnLayout {
            spacing: 12

            RowLayout {
                SheetInitialFocusSuppressor { updateToken: root.sheetState.activeTabID; width: 0; height: 0 }
                TextLabel {
                    text: root.sheetState.title
                    color: Theme.primary
                    font.pixelSize: Theme.title3Size
                    font.weight: Theme.semiboldWeight
                }
                Item { Layout.fillWidth: true }
                SymbolButton { objectName: "close"; symbol: "xmark.circle.fill"; onClicked: root.sheetState.close() }
            }

            RowLayout {
                spacing: 10
                TechnicalTextField {
                    objectName: "planName"
                    text: root.sheetState.name
                    placeholderText: root.sheetState.namePlaceholder
                    font.family: Qt.application.font.family
                    Layout.fillWidth: true
                    onTextEdited: root.sheetState.name = text
                }
                Panel {
                    leftPadding: 10; rightPadding: 10; topPadding: 5; bottomPadding: 5
                    background: Rectangle { radius: 8; color: Theme.alpha(Theme.primary, 0.04) }
                    contentItem: RowLayout {
                        spacing: 8
                        TextLabel { text: root.sheetState.autoScheduleText; color: Theme.primary; font.pixelSize: Theme.calloutSize }
                        ToggleSwitch {
                            objectName: "planEnabled"
                            checked: root.sheetState.planEnabled
                            onToggled: root.sheetState.planEnabled = checked
                        }
                    }
                }
            }

            SegmentedPicker {
                objectName: "tabs"
                titles: root.sheetState.tabTitles
                marks: root.sheetState.tabMarks
                currentIndex: root.sheetState.activeTab
                Layout.fillWidth: true
                onActivated: (index) => root.sheetState.activeTab = index
            }
        }
    }

    Divider {}

    ScrollArea {
        id: scroll
        objectName: "tabContent"
        clip: true
        contentWidth: availableWidth
        contentHeight: tab.implicitHeight + 36
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 300

        Loader {
            id: tab
            x: 18
            y: 18
            width: scroll.availableWidth - 36
            sourceComponent: [sourcesTab, destinationsTab, exclusionsTab, policyTab][root.sheetState.activeTab]
        }
    }

    // The lines that come and go sit below the tabs' content, so that nothing moves with them:
    // the tab's content only shows a little less of itself.
    ColumnLayout {
        visible: root.sheetState.sheetError.length > 0 || root.sheetState.nestedRepositoryWarning.length > 0
        spacing: 8
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 10
        Layout.bottomMargin: 10

        // Why the last save or delete failed, above the buttons that asked for it.
        SheetErrorBanner {
            id: sheetError
            objectName: "sheetError"
            message: root.sheetState.sheetError
            Layout.fillWidth: true
        }
        TextLabel {
            id: nestedWarning
            objectName: "nestedRepositoryWarning"
            visible: text.length > 0
            text: root.sheetState.nestedRepositoryWarning
            color: Theme.orange
            font.pixelSize: Theme.subheadlineSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    Divider {}

    RowLayout {
        spacing: 8
        Layout.margins: 16

        PushButton {
            objectName: "deletePlan"
            visible: root.sheetState.isDeletePresent
            enabled: root.sheetState.canDelete
            text: root.sheetState.deleteText
            destructive: true
            onClicked: root.sheetState.requestDelete()
        }
        // Why Save is off, beside it whatever the tab.
        TextLabel {
            objectName: "saveBlockedReason"
            text: root.sheetState.saveBlockedReason
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignRight
            Layout.fillWidth: true
        }
        PushButton { objectName: "cancel"; text: root.sheetState.cancelText; onClicked: root.sheetState.close() }
        ProminentButton {
            objectName: "savePlan"
            text: root.sheetState.saveText
            enabled: root.sheetState.canSave
            onClicked: root.sheetState.save()
        }
    }

    DestructiveAlert {
        objectName: "deleteAlert"
        visible: root.sheetState.isConfirmingDeletePlan
        title: root.sheetState.deleteAlertTitle
        message: root.sheetState.deleteAlertMessage
        cancelText: root.sheetState.cancelText
        confirmText: root.sheetState.isDeletePresent ? root.sheetState.deleteAlertConfirmText : ""
        onClosed: root.sheetState.isConfirmingDeletePlan = false
        onConfirmed: root.sheetState.confirmDelete()
    }

    Component { id: sourcesTab; PlanEditorSourcesTab { tabState: root.sheetState.sources } }
    Component { id: destinationsTab; PlanEditorDestinationsTab { tabState: root.sheetState.destinations } }
    Component { id: exclusionsTab; PlanEditorExclusionsTab { tabState: root.sheetState.exclusions } }
    Component { id: policyTab; PlanEditorPolicyTab { tabState: root.sheetState.policy } }
}
