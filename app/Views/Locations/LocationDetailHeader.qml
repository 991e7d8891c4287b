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

    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true
        Layout.preferredWidth: 0
        Layout.alignment: Qt.AlignTop

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            TextLabel {
                objectName: "locationName"
                text: root.pageState.name
                color: Theme.primary
                font.pixelSize: Theme.title2Size
                font.weight: Theme.semiboldWeight
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.minimumWidth: 40
                // The layout sizes in whole pixels, rounding down: the name's width rounded up
                // keeps the last fraction of its last letter.
                Layout.maximumWidth: Math.ceil(implicitWidth)
                Layout.fillWidth: true
            }
            StatusPill {
                objectName: "statusPill"
                text: root.pageState.statusText
                tint: root.pageState.statusTint
                leftPadding: 9
                rightPadding: 9
                background: Rectangle {
                    radius: height / 2
                    color: Theme.alpha(root.pageState.statusTint, root.pageState.statusFillOpacity)
                    border.width: root.pageState.statusBorderOpacity > 0 ? 1 : 0
                    border.color: Theme.alpha(root.pageState.statusTint, root.pageState.statusBorderOpacity)
                }
            }
            Item { Layout.fillWidth: true; Layout.preferredWidth: 0 }
            RowLayout {
                spacing: 8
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
            Layout.fillWidth: true
        }
    }
}
