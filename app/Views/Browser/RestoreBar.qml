import QtQuick
import QtQuick.Layouts
import Halvet

// The foot of the folder pane: a running restore's progress with Cancel, where the last
// restore put its files, and the conflict policy with the two restore buttons.
ColumnLayout {
    id: root

    required property RestoreBarState barState

    spacing: 0

    Divider { visible: root.barState.showsProgress }
    Rectangle {
        objectName: "restoreProgress"
        visible: root.barState.showsProgress
        Layout.fillWidth: true
        implicitHeight: progressRow.implicitHeight + 16
        color: Theme.alpha(Theme.accent, 0.08)

        RowLayout {
            id: progressRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10

            ProgressMeter {
                from: 0
                to: 1
                value: root.barState.progressValue
                Layout.maximumWidth: 220
                Layout.fillWidth: true
            }
            TextLabel {
                text: root.barState.progressText
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
            }
            Item { Layout.fillWidth: true }
            PushButton {
                text: root.barState.cancelText
                font.pixelSize: Theme.calloutSize
                onClicked: root.barState.cancel()
            }
        }
    }

    Divider { visible: root.barState.showsRestoredLocation }
    Rectangle {
        objectName: "restoredLocation"
        visible: root.barState.showsRestoredLocation
        Layout.fillWidth: true
        implicitHeight: restoredRow.implicitHeight + 16
        color: Theme.alpha(Theme.green, 0.08)

        RowLayout {
            id: restoredRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12

            SymbolImage {
                symbol: "checkmark.circle.fill"
                tint: Theme.green
                size: Theme.bodySize
            }
            TextLabel {
                text: root.barState.restoredLocationText
                color: Theme.primary
                font.pixelSize: Theme.captionSize
                font.family: Theme.monospaceFamily
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            PushButton {
                text: root.barState.revealText
                font.pixelSize: Theme.calloutSize
                onClicked: root.barState.reveal()
            }
        }
    }

    Divider {}
    // The policy and the buttons share one row where the pane is wide enough, else the buttons
    // go below the policy. The bar asks the pane for no width of its own: the pane's width decides
    // the rows, never the other way round (two columns would otherwise widen the pane until they
    // fit, pushing the inspector off the window).
    GridLayout {
        columns: policyRow.implicitWidth + buttonRow.implicitWidth + columnSpacing <= width ? 2 : 1
        columnSpacing: 10
        rowSpacing: 8
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        Layout.preferredWidth: 0
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 8
        Layout.bottomMargin: 8

        RowLayout {
            id: policyRow
            spacing: 10
            Layout.fillWidth: true

            TextLabel {
                text: root.barState.policyLabel
                color: Theme.primary
                font.pixelSize: Theme.calloutSize
            }
            DropDown {
                id: policyPicker
                objectName: "conflictPolicy"
                model: root.barState.policyNames
                currentIndex: root.barState.policyIndex
                font.pixelSize: Theme.calloutSize
                Layout.preferredWidth: Math.max(implicitWidth, 200)
                onActivated: index => root.barState.choosePolicy(index)
                // It changes only while its menu is open; a click lends it the keys until the menu closes.
                Keys.onUpPressed: event => event.accepted = !popup.visible
                Keys.onDownPressed: event => event.accepted = !popup.visible
                Connections {
                    target: policyPicker.popup
                    function onClosed() {
                        if (policyPicker.focusReason === Qt.MouseFocusReason)
                            policyPicker.focus = false
                    }
                }
            }
            // Over Restore Selected: how many of its ticks the list does not show.
            TextLabel {
                objectName: "tickedElsewhere"
                visible: text.length > 0 && root.barState.showsRestoreSelected
                text: root.barState.elsewhereText
                color: Theme.secondary
                font.pixelSize: Theme.captionSize
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }
        RowLayout {
            id: buttonRow
            spacing: 10
            Layout.fillWidth: true

            Item { Layout.fillWidth: true } // the buttons keep to the trailing edge

            ProminentButton {
                objectName: "restoreSelected"
                visible: root.barState.showsRestoreSelected
                enabled: root.barState.restoreEnabled
                text: root.barState.restoreSelectedText
                font.pixelSize: Theme.calloutSize
                onClicked: root.barState.restoreSelected()
            }
            PushButton {
                objectName: "restoreEntire"
                kind: "plain"
                enabled: root.barState.restoreEnabled
                opacity: enabled ? 1 : 0.45 // a flat button's text alone does not look disabled
                text: root.barState.restoreEntireText
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                onClicked: root.barState.restoreEntireSnapshot()
            }
        }
    }
}
