import QtQuick
import QtQuick.Layouts
import Halvet

// The location page's header: the provider badge, the name with the status pill, then Edit
// Connection… and Browse & Restore →; under them the restic address, which has the width of
// both, so that a long address breaks after its host, not after its scheme.
RowLayout {
    id: root

    required property LocationDetailViewState pageState

    spacing: 14

    ProviderBadgeView {
        preset: root.pageState.presetRaw
        size: "large"
        Layout.alignment: Qt.AlignTop
    }

    // The name, the pill and the buttons on one row while they fit; in a narrower window the
    // buttons take a row of their own under the address, so that the name keeps its width.
    GridLayout {
        id: titleGrid

        // Decided after the layout's pass that gave the width: the new arrangement asks it
        // again then.
        property bool roomy: true
        readonly property real needed: name.implicitWidth + pill.implicitWidth + buttons.implicitWidth + 2 * columnSpacing
        function updateRoomy() { roomy = width <= 0 || width >= needed }
        onWidthChanged: Qt.callLater(updateRoomy)
        onNeededChanged: Qt.callLater(updateRoomy)

        columns: 3
        columnSpacing: 8
        rowSpacing: 4
        Layout.fillWidth: true
        Layout.preferredWidth: 0
        Layout.alignment: Qt.AlignTop

        TextLabel {
            id: name
            objectName: "locationName"
            text: root.pageState.name
            color: Theme.primary
            font.pixelSize: Theme.title2Size
            font.weight: Theme.semiboldWeight
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.row: 0
            Layout.column: 0
            Layout.minimumWidth: 40
            // The layout sizes in whole pixels, rounding down: the name's width rounded up
            // keeps the last fraction of its last letter.
            Layout.maximumWidth: Math.ceil(implicitWidth)
            Layout.fillWidth: true
        }
        StatusPill {
            id: pill
            objectName: "statusPill"
            text: root.pageState.statusText
            tint: root.pageState.statusTint
            leftPadding: 9
            rightPadding: 9
            Layout.row: 0
            Layout.column: 1
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            background: Rectangle {
                radius: height / 2
                color: Theme.alpha(root.pageState.statusTint, root.pageState.statusFillOpacity)
                border.width: root.pageState.statusBorderOpacity > 0 ? 1 : 0
                border.color: Theme.alpha(root.pageState.statusTint, root.pageState.statusBorderOpacity)
            }
        }
        // The rest of the name's row once the buttons moved under the address.
        Item {
            visible: !titleGrid.roomy
            Layout.row: 0
            Layout.column: 2
            Layout.fillWidth: true
        }
        RowLayout {
            id: buttons
            spacing: 8
            Layout.row: titleGrid.roomy ? 0 : 2
            Layout.column: titleGrid.roomy ? 2 : 0
            Layout.columnSpan: titleGrid.roomy ? 1 : 3
            Layout.alignment: titleGrid.roomy ? Qt.AlignRight | Qt.AlignVCenter : Qt.AlignLeft
            Layout.fillWidth: titleGrid.roomy
            Layout.topMargin: titleGrid.roomy ? 0 : 6
            Item { Layout.fillWidth: true; visible: titleGrid.roomy }
            PushButton {
                objectName: "editConnection"
                leftPadding: 12
                rightPadding: 12
                Layout.minimumWidth: implicitWidth
                text: root.pageState.editConnectionText
                onClicked: root.pageState.editConnection()
            }
            ProminentButton {
                objectName: "browseRestore"
                leftPadding: 12
                rightPadding: 12
                Layout.minimumWidth: implicitWidth
                text: root.pageState.browseRestoreText
                onClicked: root.pageState.browseAndRestore()
            }
        }
        TextEdit {
            objectName: "locationAddress"
            text: root.pageState.address
            readOnly: true
            selectByMouse: true
            color: Theme.secondary
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            Layout.row: 1
            Layout.column: 0
            Layout.columnSpan: 3
            Layout.fillWidth: true
        }
    }
}
