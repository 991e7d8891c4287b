import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvet

// One folder of the browsed snapshot (or the search results): Up, Home, the breadcrumb trail,
// the search row and the rows, with the restore bars at its foot. Only the visible rows get
// delegates.
ColumnLayout {
    id: root

    required property DirectoryPaneState paneState
    required property RestoreBarState barState
    required property SnapshotBrowserViewState browserState

    spacing: 0

    ColumnLayout {
        Layout.fillWidth: true
        Layout.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            PushButton {
                objectName: "up"
                implicitWidth: 30
                icon.source: Theme.symbolSource("chevron.up", Theme.primary)
                icon.width: Theme.calloutSize
                icon.height: Theme.calloutSize
                enabled: root.paneState.upEnabled
                onClicked: root.paneState.goUp()
            }
            PushButton {
                objectName: "home"
                implicitWidth: 30
                visible: root.paneState.showsHome
                icon.source: Theme.symbolSource("house", Theme.primary)
                icon.width: Theme.calloutSize
                icon.height: Theme.calloutSize
                onClicked: root.paneState.goHome()
            }
            Flickable {
                id: trailView
                Layout.fillWidth: true
                implicitHeight: trail.implicitHeight
                contentWidth: trail.implicitWidth
                clip: true
                flickableDirection: Flickable.HorizontalFlick

                Row {
                    id: trail
                    readonly property int lastIndex: crumbs.count - 1
                    spacing: 4

                    Repeater {
                        id: crumbs
                        model: root.paneState.breadcrumbs

                        Row {
                            id: crumb

                            required property var modelData
                            required property int index

                            spacing: 4
                            SymbolImage {
                                visible: crumb.modelData.separator
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "chevron.right"
                                tint: Theme.tertiary
                                size: Theme.subheadlineSize
                            }
                            PushButton {
                                id: crumbButton
                                kind: "plain"
                                padding: 2
                                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                                // The last part keeps to the space the trail leaves it, elided there.
                                width: crumb.index === trail.lastIndex
                                       ? Math.max(Math.min(implicitWidth, trailView.width - crumb.x - crumbButton.x), 40)
                                       : implicitWidth
                                text: crumb.modelData.title
                                font.pixelSize: Theme.calloutSize
                                font.weight: crumb.modelData.semibold ? Theme.semiboldWeight : Font.Normal
                                onClicked: root.paneState.openBreadcrumb(crumb.index)
                            }
                        }
                    }
                }
            }
            Spinner {
                visible: root.paneState.busy
                running: visible
                implicitWidth: 18
                implicitHeight: 18
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            TextEntry {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: root.paneState.searchPlaceholder
                text: root.paneState.searchQuery
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                font.pixelSize: Theme.bodySize
                onTextEdited: root.paneState.searchQuery = text
                onAccepted: root.paneState.submitSearch()
                onActiveFocusChanged: root.browserState.searchFieldFocused = activeFocus
            }
            PushButton {
                objectName: "search"
                text: root.paneState.searchText
                enabled: root.paneState.searchEnabled
                font.pixelSize: Theme.calloutSize
                onClicked: root.paneState.submitSearch()
            }
            PushButton {
                objectName: "clearSearch"
                visible: root.paneState.showsClear
                text: root.paneState.clearText
                font.pixelSize: Theme.calloutSize
                onClicked: root.paneState.clearSearch()
            }
        }
    }

    Divider {}

    ListView {
        id: list
        objectName: "nodeList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        reuseItems: true
        model: root.paneState.nodes
        topMargin: 4
        bottomMargin: 4
        keyNavigationEnabled: false // the screen's arrow keys move the selection
        // No row is the list's current one (whose delegate would take the keys): rows that come
        // in pieces would make the first row current.
        currentIndex: -1
        T.ScrollBar.vertical: OverlayScrollBar {}

        // A long list comes in a piece per frame: each frame makes a few rows' delegates.
        Connections {
            target: list.Window.window
            function onAfterAnimating() {
                root.paneState.nodes.frameLaidOut()
            }
        }

        // The selected row stays in sight, also when the keyboard moves it.
        Connections {
            target: root.paneState.nodes
            function onListReplaced() {
                list.positionViewAtBeginning()
            }
            function onSelectedRowChanged() {
                if (root.paneState.nodes.selectedRow >= 0)
                    list.positionViewAtIndex(root.paneState.nodes.selectedRow, ListView.Contain)
            }
        }

        delegate: ListRow {
            id: row

            required property int index
            required property string name
            required property string path
            required property bool isFolder
            required property bool canPreview
            required property string sizeText
            required property bool ticked
            required property bool isSelected

            width: ListView.view.width
            leftPadding: 14
            rightPadding: 14
            topPadding: 4
            bottomPadding: 4
            focusPolicy: Qt.NoFocus
            onClicked: {
                list.forceActiveFocus(Qt.MouseFocusReason)
                root.paneState.clickRow(row.index)
            }

            background: Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                radius: 6
                color: row.isSelected ? Theme.alpha(Theme.accent, 0.18) : (row.hovered ? Theme.alpha(Theme.primary, 0.05) : "transparent")
            }

            contentItem: RowLayout {
                spacing: 8

                SymbolButton {
                    objectName: "tick"
                    symbol: row.ticked ? "checkmark.square.fill" : "square"
                    tint: row.ticked ? Theme.accent : Theme.secondary
                    size: Theme.title3Size
                    HoverTip { text: root.barState.checkboxHelp; visible: parent.hovered }
                    onClicked: root.paneState.toggleRow(row.index)
                }
                SymbolImage {
                    symbol: row.isFolder ? "folder.fill" : "doc.text"
                    tint: row.isFolder ? Theme.accent : Theme.secondary
                    size: Theme.title3Size
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true

                    TextLabel {
                        text: row.name
                        color: Theme.primary
                        font.pixelSize: Theme.bodySize
                        font.weight: row.isFolder ? Theme.semiboldWeight : Font.Normal
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                    TextLabel {
                        visible: root.paneState.showsPaths
                        text: row.path
                        color: Theme.secondary
                        font.pixelSize: Theme.subheadlineSize
                        font.family: Theme.monospaceFamily
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                }
                TextLabel {
                    visible: !row.isFolder && row.sizeText.length > 0
                    text: row.sizeText
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                }
                PushButton {
                    objectName: "open"
                    visible: row.isFolder
                    text: root.paneState.openText
                    font.pixelSize: Theme.calloutSize
                    onClicked: root.paneState.openRow(row.index)
                }
                PushButton {
                    objectName: "previewRow"
                    visible: row.canPreview
                    implicitWidth: 30
                    icon.source: Theme.symbolSource("eye", Theme.primary)
                    icon.width: Theme.calloutSize
                    icon.height: Theme.calloutSize
                    HoverTip { text: root.paneState.previewHelp; visible: parent.hovered }
                    onClicked: root.paneState.previewRow(row.index)
                }
                ProminentButton {
                    text: root.paneState.restoreText
                    enabled: root.paneState.restoreEnabled
                    font.pixelSize: Theme.calloutSize
                    onClicked: root.paneState.restoreRow(row.index)
                }
            }
        }
    }

    RestoreBar {
        Layout.fillWidth: true
        barState: root.barState
    }
}
