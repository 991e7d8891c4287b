import QtQuick
import QtQuick.Layouts
import Halvet

// One plan or location of the sidebar, a plain button with its icon, title, subtitle and, for a
// location, its status dot. The row's colours come from the sidebar's state.
BareButton {
    id: root

    required property var row
    property bool isLocation: false

    objectName: "sidebarRow-" + row.id
    opacity: row.opacity
    leftPadding: 8
    rightPadding: 8
    topPadding: 7
    bottomPadding: 7
    hoverEnabled: true

    Component {
        id: planIcon

        Rectangle {
            implicitWidth: 28
            implicitHeight: 28
            radius: 7
            color: root.row.iconFill ?? "transparent"

            SymbolImage {
                anchors.centerIn: parent
                symbol: "shield.lefthalf.filled"
                tint: root.row.iconTint ?? Theme.accent
                size: Theme.calloutSize + 2
            }
        }
    }

    Component {
        id: locationBadge

        ProviderBadgeView {
            objectName: "providerBadge"
            preset: root.row.preset ?? "local"
            size: "small"
        }
    }

    background: Rectangle {
        radius: 10
        color: root.row.background
    }

    contentItem: RowLayout {
        spacing: 10

        // A plan's icon or a location's badge: only the one the row shows is made.
        Loader {
            sourceComponent: root.isLocation ? locationBadge : planIcon
        }

        // Plain texts, not TextLabel: a returning user's first frame makes every row, and one line
        // each, never balanced, needs nothing of the label but its plain-text format, set here.
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            Text {
                textFormat: Text.PlainText
                text: root.row.title
                color: root.row.foreground
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Text {
                textFormat: Text.PlainText
                text: root.row.subtitle
                color: root.row.subtitleColor
                font.pixelSize: Theme.subheadlineSize
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }

        // A plan whose backup runs turns a spinner at the row's end; the rows at rest make none.
        Loader {
            active: !root.isLocation && root.row.running === true
            visible: active
            sourceComponent: Spinner {
                objectName: "runningSpinner"
                color: root.row.subtitleColor
                padding: 0
                implicitWidth: 14
                implicitHeight: 14
            }
        }

        StatusDot {
            objectName: "statusDot"
            visible: root.isLocation
            diameter: 7
            color: root.row.dotColor ?? "transparent"
            ring: root.row.dotRing ?? "transparent"
        }
    }
}
