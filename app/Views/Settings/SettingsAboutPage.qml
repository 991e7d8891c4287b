import QtQuick
import QtQuick.Layouts
import Halvet

// The about page: the application and the restic executable it drives, and the rows that open
// the licence, log and configuration-audit sheets.
ColumnLayout {
    id: root

    required property SettingsAboutPageState pageState
    property SoftwareUpdater updater: null

    spacing: 12

    SettingsGroup {
        title: root.pageState.applicationGroupTitle

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            Image {
                objectName: "applicationIcon"
                source: "qrc:/Halvet/Icons/app.halvet.Halvet.svg"
                sourceSize: Qt.size(96, 96)
                smooth: true
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
            }
            // The links and the update button beside the name while they fit; in a narrow
            // window they take a row of their own under it. A column as tall as the lines its
            // texts draw: a layout kept the height the tagline had before it wrapped.
            Column {
                spacing: 3
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                GridLayout {
                    id: appGrid
                    // Decided after the layout's pass that gave the width.
                    property bool roomy: true
                    readonly property real needed: nameRow.implicitWidth + appLinks.implicitWidth + columnSpacing
                    function updateRoomy() { roomy = width <= 0 || width >= needed }
                    onWidthChanged: Qt.callLater(updateRoomy)
                    onNeededChanged: Qt.callLater(updateRoomy)
                    width: parent.width
                    columns: 2
                    columnSpacing: 8
                    rowSpacing: 4
                    RowLayout {
                        id: nameRow
                        spacing: 8
                        Layout.row: 0
                        Layout.column: 0
                        Layout.fillWidth: true
                        TextLabel {
                            text: root.pageState.productName
                            color: Theme.primary
                            font.pixelSize: Theme.title3Size
                            font.weight: Theme.semiboldWeight
                        }
                        TextLabel {
                            objectName: "versionBadge"
                            text: root.pageState.versionBadge
                            color: Theme.secondary
                            font.pixelSize: Theme.subheadlineSize
                            font.family: Theme.monospaceFamily
                            leftPadding: 7
                            rightPadding: 7
                            topPadding: 2
                            bottomPadding: 2
                            background: Rectangle {
                                radius: 5
                                color: Theme.alpha(Theme.primary, 0.06)
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                    RowLayout {
                        id: appLinks
                        spacing: 8
                        Layout.row: appGrid.roomy ? 0 : 1
                        Layout.column: appGrid.roomy ? 1 : 0
                        Layout.columnSpan: appGrid.roomy ? 1 : 2
                        TextLink {
                            text: root.pageState.websiteText
                            onActivated: root.pageState.openWebsite()
                        }
                        SmallButton {
                            objectName: "checkUpdates"
                            visible: root.pageState.showsCheckUpdates && root.updater !== null
                            text: root.pageState.checkUpdatesText
                            enabled: root.updater ? root.updater.canCheckForUpdates : false
                            onClicked: if (root.updater) root.updater.checkForUpdates()
                        }
                    }
                }
                TextLabel {
                    text: root.pageState.tagline
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                    balanced: true
                    width: parent.width
                }
            }
        }
        Divider {}
        // A column as tall as the lines its texts draw (a layout kept the heights they had
        // before they wrapped).
        Column {
            objectName: "engineBlock"
            visible: root.pageState.hasBinaryInfo
            spacing: 4
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            // The links and Verify Binary beside restic's line while they fit, else under it.
            GridLayout {
                id: engineGrid
                // Decided after the layout's pass that gave the width.
                property bool roomy: true
                readonly property real needed: resticLine.implicitWidth + engineLinks.implicitWidth + columnSpacing
                function updateRoomy() { roomy = width <= 0 || width >= needed }
                onWidthChanged: Qt.callLater(updateRoomy)
                onNeededChanged: Qt.callLater(updateRoomy)
                width: parent.width
                columns: 2
                columnSpacing: 8
                rowSpacing: 4
                TextLabel {
                    id: resticLine
                    text: root.pageState.resticLine
                    color: Theme.primary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    Layout.row: 0
                    Layout.column: 0
                    Layout.columnSpan: engineGrid.roomy ? 1 : 2
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                }
                RowLayout {
                    id: engineLinks
                    spacing: 8
                    Layout.row: engineGrid.roomy ? 0 : 1
                    Layout.column: engineGrid.roomy ? 1 : 0
                    TextLink {
                        text: root.pageState.resticWebsiteText
                        onActivated: root.pageState.openResticWebsite()
                    }
                    TextLink {
                        text: root.pageState.resticSourceText
                        onActivated: root.pageState.openResticSource()
                    }
                    SmallButton {
                        objectName: "verifyBinary"
                        visible: root.pageState.showsVerify
                        text: root.pageState.verifyText
                        onClicked: root.pageState.verifyBinary()
                    }
                }
            }
            TextEdit {
                visible: root.pageState.showsSha256Line
                text: root.pageState.sha256Line
                readOnly: true
                selectByMouse: true
                color: Theme.secondary
                selectionColor: Theme.accent
                font.pixelSize: Theme.subheadlineSize
                font.family: Theme.monospaceFamily
                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere // the whole checksum on its own line where it fits
                width: parent.width
            }
            TextLabel {
                objectName: "checksumLine"
                visible: root.pageState.showsChecksumLine
                text: root.pageState.checksumLine
                color: root.pageState.checksumColor
                font.pixelSize: Theme.calloutSize
                elide: Text.ElideRight
                width: parent.width
            }
        }
    }

    SettingsGroup {
        title: root.pageState.acknowledgmentsGroupTitle

        Repeater {
            model: root.pageState.rows
            ColumnLayout {
                id: row
                required property var modelData
                required property int index
                spacing: 0
                Layout.fillWidth: true
                Divider { visible: row.index > 0 }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    Layout.topMargin: 10
                    Layout.bottomMargin: 10
                    ColumnLayout {
                        id: rowTexts
                        spacing: 2
                        Layout.fillWidth: true
                        TextLabel {
                            text: row.modelData.title
                            color: Theme.primary
                            font.pixelSize: Theme.bodySize
                            font.weight: Font.Medium
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                        TextLabel {
                            text: row.modelData.subtitle
                            color: Theme.secondary
                            font.pixelSize: Theme.calloutSize
                            wrapMode: Text.Wrap
                            balanced: true
                            Layout.fillWidth: true
                        }
                    }
                    SmallButton {
                        objectName: "open-" + row.modelData.sheet
                        // Centred on the texts as they end up wrapped; the layout's own centring
                        // keeps a stale place while wrapped texts settle their height.
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: Math.max(0, (rowTexts.height - implicitHeight) / 2)
                        text: row.modelData.button
                        onClicked: root.pageState.openSheet(row.modelData.sheet)
                    }
                }
            }
        }
    }
}
