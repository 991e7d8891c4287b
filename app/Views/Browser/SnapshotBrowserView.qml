import QtQuick
import QtQuick.Layouts
import Halvet

// The restore surface: toolbar with the location picker, the error banner, and either the state
// that explains why no snapshots can be shown or the three panes.
FocusScope {
    id: root

    required property SnapshotBrowserViewState browserState
    required property SnapshotListPaneState listState
    required property DirectoryPaneState paneState
    required property RestoreBarState barState
    required property InspectorPaneState inspectorState

    // The screen's keys reach it whenever it or one of its panes holds the focus: its buttons and
    // pickers take no focus from a click, and a click on a list's row gives that list the focus.
    focus: true
    Keys.onSpacePressed: event => event.accepted = root.browserState.handleSpaceKey()
    Keys.onUpPressed: event => event.accepted = root.browserState.handleArrowKey(-1)
    Keys.onDownPressed: event => event.accepted = root.browserState.handleArrowKey(1)

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 10

            PushButton {
                objectName: "back"
                text: root.browserState.backText
                font.pixelSize: Theme.calloutSize
                onClicked: root.browserState.back()
            }
            TextLabel {
                text: root.browserState.titleText
                color: Theme.primary
                font.pixelSize: Theme.headlineSize
                font.weight: Theme.headlineWeight
                rightPadding: 4 // the synthetic bold of CJK fallback fonts draws wider than it measures
                Layout.minimumWidth: implicitWidth
            }
            DropDown {
                id: locationPicker
                objectName: "locationPicker"
                visible: root.browserState.showsPicker
                Layout.preferredWidth: 200
                model: root.browserState.pickerEntries
                textRole: "name"
                valueRole: "id"
                currentIndex: root.browserState.pickerIndex
                font.pixelSize: Theme.calloutSize
                onActivated: index => root.browserState.chooseLocation(index)
                // It changes only while its menu is open; a click lends it the keys until the menu closes.
                Keys.onUpPressed: event => event.accepted = !popup.visible
                Keys.onDownPressed: event => event.accepted = !popup.visible
                Connections {
                    target: locationPicker.popup
                    function onClosed() {
                        if (locationPicker.focusReason === Qt.MouseFocusReason)
                            locationPicker.focus = false
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }
        Divider {}

        Rectangle {
            objectName: "errorBanner"
            visible: root.browserState.showsErrorBanner
            Layout.fillWidth: true
            implicitHeight: bannerRow.implicitHeight + 20
            color: Theme.alpha(Theme.red, 0.09)

            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 10

                SymbolImage {
                    symbol: "exclamationmark.triangle.fill"
                    tint: Theme.red
                    size: Theme.bodySize
                }
                SelectableText {
                    text: root.browserState.errorMessage
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    Layout.fillWidth: true
                }
                PushButton {
                    kind: "plain"
                    text: root.browserState.dismissText
                    font.pixelSize: Theme.calloutSize
                    onClicked: root.browserState.dismissError()
                }
            }
        }
        Divider { visible: root.browserState.showsErrorBanner }

        // A state instead of the panes.
        Item {
            visible: root.browserState.content !== "panes"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "loading"
                visible: root.browserState.content === "loading"
                anchors.centerIn: parent
                spacing: 12
                Spinner {
                    running: parent.visible
                    Layout.alignment: Qt.AlignHCenter
                }
                TextLabel {
                    text: root.browserState.loadingText
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            ColumnLayout {
                objectName: "emptyState"
                visible: root.browserState.content !== "loading"
                anchors.centerIn: parent
                width: Math.min(parent.width - 80, 520)
                spacing: 10

                SymbolImage {
                    symbol: root.browserState.stateSymbol
                    tint: Theme.secondary
                    size: 40
                    Layout.alignment: Qt.AlignHCenter
                }
                TextLabel {
                    text: root.browserState.stateTitle
                    color: Theme.primary
                    font.pixelSize: Theme.title2Size
                    font.weight: Theme.semiboldWeight
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                TextLabel {
                    text: root.browserState.stateDescription
                    color: Theme.secondary
                    font.pixelSize: Theme.bodySize
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    balanced: true
                    Layout.fillWidth: true
                }
                RowLayout {
                    spacing: 12
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 6
                    ProminentButton {
                        objectName: "statePrimary"
                        text: root.browserState.primaryButtonText
                        font.pixelSize: Theme.calloutSize
                        onClicked: root.browserState.triggerPrimary()
                    }
                    PushButton {
                        objectName: "stateSecondary"
                        visible: text.length > 0
                        text: root.browserState.secondaryButtonText
                        font.pixelSize: Theme.calloutSize
                        onClicked: root.browserState.triggerSecondary()
                    }
                }
            }
        }

        // The panes.
        RowLayout {
            visible: root.browserState.content === "panes"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            SnapshotListPane {
                listState: root.listState
                Layout.preferredWidth: 240
                Layout.minimumWidth: 240
                Layout.maximumWidth: 240
                Layout.fillHeight: true
            }
            Rectangle {
                implicitWidth: 1
                color: Theme.separator
                Layout.fillHeight: true
            }
            DirectoryPane {
                paneState: root.paneState
                barState: root.barState
                browserState: root.browserState
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            Rectangle {
                implicitWidth: 1
                color: Theme.separator
                Layout.fillHeight: true
            }
            InspectorPane {
                inspectorState: root.inspectorState
                Layout.preferredWidth: 230 - 28
                Layout.minimumWidth: 230 - 28
                Layout.maximumWidth: 230 - 28
                Layout.fillHeight: true
                Layout.margins: 14
            }
        }
    }
}
